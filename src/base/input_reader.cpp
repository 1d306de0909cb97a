#include "base/input_reader.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/fatal.hpp"

namespace orm {

namespace {

// Blocks of this size are read from the file; the buffer grows beyond it
// only while one value is longer than what is left of a block.
constexpr std::size_t block_bytes = std::size_t{1} << 18;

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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The characters of a decimal number only (after D -> E): no hex digits, no
// inf/nan words, at least one digit.
bool plain_decimal(std::string_view t) {
  bool has_digit = false;
  for (const char c : t) {
    if (is_digit(c)) {
      has_digit = true;
    } else if (!(c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e')) {
      return false;
    }
  }
  return has_digit;
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace

bool parse_real_token(std::string_view written, double& value) {
  // A fixed buffer for ordinary values; a longer one only for long tokens.
  char small[64];
  std::string large;
  char* t = small;
  if (written.size() >= sizeof small) {
    large.assign(written);
    t = large.data();
  } else {
    std::memcpy(small, written.data(), written.size());
    small[written.size()] = '\0';
  }
  const std::size_t n = written.size();
  for (std::size_t i = 0; i < n; ++i)
    if (t[i] == 'd' || t[i] == 'D') t[i] = 'E';
  if (!plain_decimal(std::string_view(t, n))) return false;
  // One leading plus sign is part of the number (from_chars takes only a minus).
  const char* first = t;
  if (n > 1 && t[0] == '+' && t[1] != '+' && t[1] != '-') ++first;
  double v = 0.0;
  const auto [ptr, ec] = std::from_chars(first, t + n, v, std::chars_format::general);
  if (ec == std::errc() && ptr == t + n) {
    value = v;
    return true;
  }
  if (ec == std::errc::invalid_argument || (ec == std::errc() && ptr != t + n)) return false;
  // Beyond the range of a double (or below its smallest subnormal): the C
  // library's reading decides, as an infinity or as zero.
  char* end = nullptr;
  v = std::strtod(t, &end);
  if (end != t + n) return false;
  value = v;
  return true;
}

InputReader::InputReader(std::string path) : name_(std::move(path)) {
  file_ = std::fopen(name_.c_str(), "r");
  if (file_ == nullptr) fatal_stop(" " + name_ + ": cannot open the file (missing or unreadable)");
  buf_.resize(block_bytes);
}

InputReader::InputReader(std::string name, std::FILE* stream) : name_(std::move(name)), file_(stream) {
  if (file_ == nullptr) fatal_stop(" " + name_ + ": cannot open the file (missing or unreadable)");
  buf_.resize(block_bytes);
}

InputReader::~InputReader() {
  if (file_ != nullptr) std::fclose(file_);
}

void InputReader::fail(const std::string& problem) const {
  fatal_stop(" " + name_ + ", line " + std::to_string(line_no_) + ": " + problem);
}

void InputReader::fail_at_end(const std::string& expected) const {
  if (line_no_ == 0) fatal_stop(" " + name_ + ": the file is empty; expected " + expected);
  fail("unexpected end of file, expected " + expected);
}

void InputReader::read_failed(int error) const {
  // The line being read when the device failed: the open one, or the next.
  const long long line = line_open_ ? line_no_ : line_no_ + 1;
  fatal_stop(" " + name_ + ", line " + std::to_string(line) + ": read failed (" +
             (error != 0 ? std::strerror(error) : "unknown error") + ")");
}

// Moves the bytes from `keep` on to the front of the buffer (adjusting
// `keep` and the cursor), grows the buffer when they fill it, and appends
// what the file has next.
bool InputReader::fill(std::size_t& keep) {
  if (eof_) return false;
  if (keep > 0) {
    std::memmove(buf_.data(), buf_.data() + keep, end_ - keep);
    end_ -= keep;
    cur_ -= keep;
    keep = 0;
  }
  if (end_ + block_bytes / 2 > buf_.size()) buf_.resize(end_ + block_bytes);
  errno = 0;
  const std::size_t want = buf_.size() - end_;
  const std::size_t got = std::fread(buf_.data() + end_, 1, want, file_);
  // End of file and a failed read (a directory, a lost device) both give a short count.
  if (got < want) {
    if (std::ferror(file_)) read_failed(errno);
    eof_ = true;
  }
  // Bytes since the last line end: a line of text is never this long, but
  // a device or a binary file can be endless without one (/dev/zero), and a
  // line being skipped is otherwise read to its end however long it is.
  const void* nl = memrchr(buf_.data() + end_, '\n', got);
  line_run_bytes_ = nl == nullptr ? line_run_bytes_ + got
                                  : static_cast<std::size_t>(buf_.data() + end_ + got - static_cast<const char*>(nl) - 1);
  end_ += got;
  if (line_run_bytes_ > max_line_chars)
    fail("a line longer than " + std::to_string(max_line_chars) +
         " characters; likely cause: not a model file (binary data, or a device such as /dev/zero)");
  return got > 0;
}

bool InputReader::start_next_line() {
  // The rest of the open line is skipped as it is read, without being kept.
  while (line_open_) {
    const void* nl = std::memchr(buf_.data() + cur_, '\n', end_ - cur_);
    if (nl != nullptr) {
      cur_ = static_cast<std::size_t>(static_cast<const char*>(nl) - buf_.data()) + 1;
      line_open_ = false;
    } else {
      cur_ = end_;
      if (!fill(cur_)) line_open_ = false;
    }
  }
  if (cur_ == end_ && !fill(cur_)) return false;
  ++line_no_;
  line_open_ = true;
  // A byte-order mark some editors put before the first line is not text.
  if (line_no_ == 1) {
    while (end_ - cur_ < byte_order_mark.size() && fill(cur_)) {
    }
    if (std::string_view(buf_.data() + cur_, end_ - cur_).starts_with(byte_order_mark))
      cur_ += byte_order_mark.size();
  }
  return true;
}

void InputReader::skip_separators_in_line() {
  for (;;) {
    while (cur_ < end_ && is_separator(buf_[cur_])) ++cur_;
    if (cur_ < end_ || !fill(cur_)) return;
  }
}

std::string_view InputReader::scan_token() {
  std::size_t start = cur_;
  for (;;) {
    while (cur_ < end_ && buf_[cur_] != '\n' && !is_separator(buf_[cur_])) ++cur_;
    if (cur_ < end_) break;
    if (cur_ - start > max_value_chars)
      fail("a value longer than " + std::to_string(max_value_chars) +
           " characters; likely cause: not a model file, or values run together without separators");
    if (!fill(start)) break;
  }
  return std::string_view(buf_.data() + start, cur_ - start);
}

std::string_view InputReader::next_token(const char* what, long long index, const char* kind) {
  for (;;) {
    if (!in_group_) {
      if (!start_next_line()) fail_at_end(item_name(what, index) + " (" + kind + ")");
      in_group_ = true;
    }
    skip_separators_in_line();
    if (cur_ < end_ && buf_[cur_] != '\n') break;
    in_group_ = false;   // the line ran out: the group continues on the next line
  }
  const std::string_view token = scan_token();
  if (cur_ < end_ && buf_[cur_] != '\n') ++cur_;   // consume one separator
  return token;
}

std::string InputReader::read_title() {
  begin_group();
  if (!start_next_line()) fail_at_end("the title line");
  std::string title;
  while (title.size() < 78) {
    if (cur_ == end_ && !fill(cur_)) break;
    const char c = buf_[cur_];
    if (c == '\n') break;
    title.push_back(c);
    ++cur_;
  }
  if (!title.empty() && title.back() == '\r') title.pop_back();
  title.resize(78, ' ');
  return title;
}

void InputReader::skip_line(const char* what) {
  begin_group();
  if (!start_next_line()) fail_at_end(what);
}

void InputReader::begin_group() { in_group_ = false; }

bool InputReader::begin_optional_group() {
  in_group_ = false;
  while (start_next_line()) {
    skip_separators_in_line();
    if (cur_ == end_ || buf_[cur_] == '\n') continue;
    const char c = buf_[cur_];
    if (is_digit(c)) {
      in_group_ = true;
      return true;
    }
    if (!(c == '+' || c == '-' || c == '.')) return false;
    // A sign or a point starts the group only when the token is a number;
    // "--- end ---" or "... notes" is a remark.
    const std::string_view token = scan_token();
    double v = 0.0;
    if (!parse_real_token(token, v)) return false;
    cur_ = static_cast<std::size_t>(token.data() - buf_.data());   // the group starts at the token
    in_group_ = true;
    return true;
  }
  return false;
}

std::string InputReader::rest_of_line(std::size_t max_chars) {
  std::string text;
  if (!line_open_) return text;
  while (text.size() < max_chars) {
    if (cur_ == end_ && !fill(cur_)) break;
    const char c = buf_[cur_];
    if (c == '\n') break;
    text.push_back(c);
    ++cur_;
  }
  if (!text.empty() && text.back() == '\r') text.pop_back();
  in_group_ = false;
  return text;
}

void InputReader::fail_not_integer(const char* what, long long index, std::string_view token,
                                   const char* likely_cause) const {
  std::string problem = item_name(what, index) + " must be an integer, found \"" + shown_token(token) + "\"";
  if (likely_cause != nullptr) problem += likely_cause;
  fail(problem);
}

int InputReader::read_int_or_fail(const char* what, long long index, const char* likely_cause) {
  const std::string_view token = next_token(what, index, "an integer");
  const bool negative = token[0] == '-';
  const std::size_t i0 = (token[0] == '+' || negative) ? 1 : 0;
  if (i0 == token.size()) fail_not_integer(what, index, token, likely_cause);
  // Magnitudes are gathered in 64 bits and stop growing once past the 32-bit
  // range, so leading zeros and any number of digits read without overflow.
  const unsigned long long limit = negative ? 2147483648ULL : 2147483647ULL;
  unsigned long long v = 0;
  bool too_large = false;
  for (std::size_t k = i0; k < token.size(); ++k) {
    const char c = token[k];
    if (!is_digit(c)) fail_not_integer(what, index, token, likely_cause);
    if (!too_large) {
      v = v * 10 + static_cast<unsigned>(c - '0');
      too_large = v > limit;
    }
  }
  if (too_large)
    fail(item_name(what, index) + " is outside the 32-bit integer range, found \"" + shown_token(token) + "\"");
  return negative ? static_cast<int>(-static_cast<long long>(v)) : static_cast<int>(v);
}

int InputReader::read_int(const char* what, long long index) { return read_int_or_fail(what, index, nullptr); }

int InputReader::read_record_label(const char* what, long long index) {
  return read_int_or_fail(what, index,
                          "; likely cause: a missing heading line (Nodes, Elements or Field points) before"
                          " these records, or fewer values in a record before it");
}

double InputReader::read_real(const char* what, long long index) {
  const std::string_view written = next_token(what, index, "a real number");
  double v = 0.0;
  if (!parse_real_token(written, v))
    fail(item_name(what, index) + " must be a real number, found \"" + shown_token(written) + "\"");
  // An exponent past the double range would be read as Infinity.
  if (!std::isfinite(v))
    fail(item_name(what, index) + " is outside the range of a double, found \"" + shown_token(written) + "\"");
  return v;
}

LineCount InputReader::remaining_lines() {
  LineCount count;
  // The file's own position is the end of the buffered bytes: counting reads
  // on from there and returns to it.
  std::fpos_t here;
  if (std::fgetpos(file_, &here) != 0) read_failed(errno);
  bool in_current = line_open_;   // the rest of the open line is not counted
  bool line_started = false, line_has_text = false;
  auto count_bytes = [&](const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const char c = p[i];
      if (c == '\n') {
        if (!in_current) {
          ++count.lines;
          if (line_has_text) ++count.text_lines;
        }
        in_current = false;
        line_started = line_has_text = false;
      } else if (!in_current) {
        line_started = true;
        if (!is_separator(c)) line_has_text = true;
      }
    }
  };
  count_bytes(buf_.data() + cur_, end_ - cur_);
  if (!eof_) {
    std::vector<char> block(block_bytes);
    for (;;) {
      errno = 0;
      const std::size_t got = std::fread(block.data(), 1, block.size(), file_);
      count_bytes(block.data(), got);
      if (got < block.size()) break;
    }
    if (std::ferror(file_)) read_failed(errno);
    std::clearerr(file_);
    if (std::fsetpos(file_, &here) != 0) read_failed(errno);
  }
  // A last line without a line end counts.
  if (line_started) {
    ++count.lines;
    if (line_has_text) ++count.text_lines;
  }
  return count;
}

}  // namespace orm
