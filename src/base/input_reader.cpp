#include "base/input_reader.hpp"

#include <stdio_ext.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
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
  // Only the run's own thread reads the input: the stream needs no lock, which
  // would otherwise be taken for every character once another thread (the
  // progress watcher) exists.
  __fsetlocking(file_, FSETLOCKING_BYCALLER);
}

InputReader::InputReader(std::string name, std::FILE* stream) : name_(std::move(name)), file_(stream) {
  if (file_ == nullptr) fatal_stop(" " + name_ + ": cannot open the file (missing or unreadable)");
}

InputReader::~InputReader() {
  if (file_ != nullptr) std::fclose(file_);
}

void InputReader::fail(const std::string& problem) const {
  fatal_stop(" " + name_ + ", line " + std::to_string(line_no_) + ": " + problem);
}

void InputReader::read_failed(int error) const {
  fatal_stop(" " + name_ + ", line " + std::to_string(line_no_ + 1) + ": read failed (" +
             (error != 0 ? std::strerror(error) : "unknown error") + ")");
}

bool InputReader::next_line() {
  line_.clear();
  pos_ = 0;
  errno = 0;
  int c = std::fgetc(file_);
  // End of file and a failed read (a directory, a lost device) both give EOF.
  if (c == EOF && std::ferror(file_)) read_failed(errno);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line_.push_back(static_cast<char>(c));
    c = std::fgetc(file_);
  }
  if (c == EOF && std::ferror(file_)) read_failed(errno);
  // A byte-order mark some editors put before the first line is not text.
  if (line_no_ == 0 && line_.starts_with("\xEF\xBB\xBF")) line_.erase(0, 3);
  ++line_no_;
  return true;
}

long long InputReader::remaining_lines() {
  std::fpos_t here;
  if (std::fgetpos(file_, &here) != 0) read_failed(errno);
  long long lines = 0;
  int last = '\n';
  char buf[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(buf, 1, sizeof buf, file_);
    for (std::size_t i = 0; i < got; ++i)
      if (buf[i] == '\n') ++lines;
    if (got > 0) last = buf[got - 1];
    if (got < sizeof buf) break;
  }
  if (std::ferror(file_)) read_failed(errno);
  if (last != '\n') ++lines;
  std::clearerr(file_);
  if (std::fsetpos(file_, &here) != 0) read_failed(errno);
  return lines;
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
  if (!digits) fail(item_name(what, index) + " must be an integer, found \"" + shown_token(token) + "\"");
  errno = 0;
  const long long v = std::strtoll(token.c_str(), nullptr, 10);
  if (errno == ERANGE || v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
    fail(item_name(what, index) + " is outside the 32-bit integer range, found \"" + shown_token(token) + "\"");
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
    fail(item_name(what, index) + " must be a real number, found \"" + shown_token(written) + "\"");
  // An exponent past the double range would be read as Infinity.
  if (!std::isfinite(v))
    fail(item_name(what, index) + " is outside the range of a double, found \"" + shown_token(written) + "\"");
  return v;
}

}  // namespace orm
