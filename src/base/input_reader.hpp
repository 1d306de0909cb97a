#pragma once
// Reader of the two input files (input.cnd, input.dat).
//
// Every group of values is one free-format read that starts at the beginning
// of a new line. Values are separated by blanks, commas or line ends; a group
// continues over following lines when its line runs out; whatever follows the
// last value of a group on its line is ignored. Integer items must be written
// as integers; real items may carry a point, an exponent (letter E or D), or
// neither. Any failure (missing file, unreadable value, a real outside the
// range of a double, early end, a read error, a value longer than
// max_value_chars, a line longer than max_line_chars) stops the run with one
// message naming the file, the line and what was expected; the written token
// is shown escaped and cut (shown_token). A UTF-8 byte-order mark before the first line is skipped.
//
// The file is read in large blocks and scanned in place: only the value being
// read is ever held whole, so text that is skipped (the title beyond its 78
// columns, heading lines, remarks) costs no memory however long its line is.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace orm {

// Longest value (run of characters between separators) the reader accepts.
inline constexpr std::size_t max_value_chars = std::size_t{1} << 22;

// Longest line the reader reads, skipped text included: a file that goes on
// without a line end (binary data, /dev/zero) stops the run instead of being
// skipped forever.
inline constexpr std::size_t max_line_chars = std::size_t{1} << 23;

// Lines from the reading position to the end of the file: all of them, and
// those that can hold the start of a record (any character other than a
// separator: a blank line never starts a group).
struct LineCount {
  long long lines = 0;
  long long text_lines = 0;
};

class InputReader {
 public:
  // Opens `path`; a missing or unreadable file stops the run.
  explicit InputReader(std::string path);
  // Reads an already open stream (e.g. one in memory), named `name` in
  // messages; the reader closes it.
  InputReader(std::string name, std::FILE* stream);
  ~InputReader();
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  const std::string& name() const { return name_; }
  long long line_number() const { return line_no_; }

  // Fixed-layout title: the first 78 characters of the next line, padded
  // with blanks to 78.
  std::string read_title();

  // Skips one whole line (a heading), whatever it holds.
  void skip_line(const char* what);

  // Starts a new group: the next value is read from the start of a new line.
  void begin_group();

  // Starts an optional trailing group: true when a further line, after any
  // blank lines, begins with a number (a token that starts with a digit, or
  // that starts with a sign or a point and reads whole as a real number); the
  // group then starts there. False at the end of the file or when the next
  // line begins with anything else (a remark such as "--- end ---"), so
  // files written without the group read as before.
  bool begin_optional_group();

  // The text of the current line from the reading position, at most
  // max_chars characters without the line end: the line that
  // begin_optional_group did not take as a group (a heading or a remark).
  // Empty when no line is open (the end of the file). The line counts as
  // read.
  std::string rest_of_line(std::size_t max_chars = 200);

  // One value of the current group. `what` names the item in messages; when
  // `index` > 0 the message says "<what> <index>" (e.g. "x of node 12").
  int read_int(const char* what, long long index = 0);
  double read_real(const char* what, long long index = 0);

  // The leading label of a record (an integer, otherwise ignored): as
  // read_int, but a label that is not an integer is most often a heading line
  // that is missing (the records shifted by one line), and the message says so.
  int read_record_label(const char* what, long long index);

  // Lines from the end of the current line to the end of the file (a last
  // line without a line end counts); the position is left where it was.
  // Used to check that the file can hold the declared records before any
  // memory is committed for them.
  LineCount remaining_lines();

 private:
  bool fill(std::size_t& keep);          // more bytes after end_; false at end of file
  bool start_next_line();                // false at end of file
  void skip_separators_in_line();
  std::string_view scan_token();         // the token at the cursor, inside the line
  std::string_view next_token(const char* what, long long index, const char* kind);
  [[noreturn]] void read_failed(int error) const;
  [[noreturn]] void fail(const std::string& problem) const;
  [[noreturn]] void fail_at_end(const std::string& expected) const;
  [[noreturn]] void fail_not_integer(const char* what, long long index, std::string_view token,
                                     const char* likely_cause) const;
  int read_int_or_fail(const char* what, long long index, const char* likely_cause);

  std::string name_;
  std::FILE* file_ = nullptr;
  std::vector<char> buf_;        // bytes [0, end_) read from the file, the cursor at cur_
  std::size_t cur_ = 0, end_ = 0;
  bool eof_ = false;             // the file has no bytes beyond end_
  bool line_open_ = false;       // the cursor is inside line line_no_ (its line end not consumed)
  bool in_group_ = false;        // a group is open on the current line
  long long line_no_ = 0;
  std::size_t line_run_bytes_ = 0;   // bytes read since the last line end
};

// Reads a token as a real number the way the reader does (digits with an
// optional sign, point and E/D exponent); false unless it reads whole.
bool parse_real_token(std::string_view token, double& value);

}  // namespace orm
