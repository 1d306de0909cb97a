#include "base/input_reader.hpp"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "base/fatal.hpp"

namespace orm {

namespace {

bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\r';
}

std::string item_name(const char* what, long long index) {
  std::string s = what;
  if (index > 0) {
    s += ' ';
    s += std::to_string(index);
  }
  return s;
}

}  // namespace

InputReader::InputReader(std::string path) : name_(std::move(path)) {
  file_ = std::fopen(name_.c_str(), "r");
  if (file_ == nullptr) fatal_stop(" " + name_ + ": cannot open the file (missing or unreadable)");
}

InputReader::~InputReader() {
  if (file_ != nullptr) std::fclose(file_);
}

void InputReader::fail(const std::string& problem) const {
  fatal_stop(" " + name_ + ", line " + std::to_string(line_no_) + ": " + problem);
}

bool InputReader::next_line() {
  line_.clear();
  pos_ = 0;
  int c = std::fgetc(file_);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line_.push_back(static_cast<char>(c));
    c = std::fgetc(file_);
  }
  ++line_no_;
  return true;
}

std::string InputReader::read_title() {
  begin_group();
  if (!next_line()) fail("unexpected end of file, expected the title line");
  std::string title = line_.substr(0, 78);
  if (!title.empty() && title.back() == '\r') title.pop_back();
  title.resize(78, ' ');
  return title;
}

void InputReader::skip_line(const char* what) {
  begin_group();
  if (!next_line()) fail(std::string("unexpected end of file, expected ") + what);
}

void InputReader::begin_group() { in_group_ = false; }

bool InputReader::begin_optional_group() {
  in_group_ = false;
  while (next_line()) {
    while (pos_ < line_.size() && is_separator(line_[pos_])) ++pos_;
    if (pos_ == line_.size()) continue;
    const char c = line_[pos_];
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
    in_group_ = true;
    return true;
  }
  return false;
}

std::string InputReader::next_token(const char* what, long long index, const char* kind) {
  for (;;) {
    if (!in_group_) {
      if (!next_line())
        fail("unexpected end of file, expected " + item_name(what, index) + " (" + kind + ")");
      in_group_ = true;
    }
    while (pos_ < line_.size() && is_separator(line_[pos_])) ++pos_;
    if (pos_ < line_.size()) break;
    in_group_ = false;   // the line ran out: the group continues on the next line
  }
  const std::size_t start = pos_;
  while (pos_ < line_.size() && !is_separator(line_[pos_])) ++pos_;
  std::string token = line_.substr(start, pos_ - start);
  if (pos_ < line_.size()) ++pos_;   // consume one separator
  return token;
}

int InputReader::read_int(const char* what, long long index) {
  const std::string token = next_token(what, index, "an integer");
  std::size_t i = (token[0] == '+' || token[0] == '-') ? 1 : 0;
  bool digits = i < token.size();
  for (std::size_t k = i; k < token.size(); ++k)
    if (token[k] < '0' || token[k] > '9') digits = false;
  if (!digits) fail(item_name(what, index) + " must be an integer, found \"" + token + "\"");
  errno = 0;
  const long long v = std::strtoll(token.c_str(), nullptr, 10);
  if (errno == ERANGE || v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
    fail(item_name(what, index) + " is outside the 32-bit integer range, found \"" + token + "\"");
  return static_cast<int>(v);
}

double InputReader::read_real(const char* what, long long index) {
  const std::string written = next_token(what, index, "a real number");
  // A real needs at least one digit; D is accepted as exponent letter.
  std::string token = written;
  bool has_digit = false;
  for (char& c : token) {
    if (c >= '0' && c <= '9') has_digit = true;
    if (c == 'd' || c == 'D') c = 'E';
  }
  // Only the characters of a decimal number: no hex, no inf/nan words.
  bool plain = has_digit;
  for (char c : token)
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e')) plain = false;
  char* end = nullptr;
  const double v = plain ? std::strtod(token.c_str(), &end) : 0.0;
  if (!plain || end == nullptr || *end != '\0')
    fail(item_name(what, index) + " must be a real number, found \"" + written + "\"");
  return v;
}

}  // namespace orm
