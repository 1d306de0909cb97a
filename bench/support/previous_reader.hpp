#pragma once
// The previous reader of the input files (one character at a time through
// the C stream, a std::string per line and per value), for side-by-side
// timings of the reader.
//
// As it read:
//
// Every group of values is one free-format read that starts at the beginning
// of a new line. Values are separated by blanks, commas or line ends; a group
// continues over following lines when its line runs out; whatever follows the
// last value of a group on its line is ignored. Integer items must be written
// as integers; real items may carry a point, an exponent (letter E or D), or
// neither. Any failure (missing file, unreadable value, a real outside the
// range of a double, early end, a read error) stops the run with one message
// naming the file, the line and what was expected; the written token is shown
// escaped and cut (shown_token). A UTF-8 byte-order mark before the first
// line is skipped.
#include <cstdio>
#include <string>

namespace orm::previous {

class PreviousReader {
 public:
  // Opens `path`; a missing or unreadable file stops the run.
  explicit PreviousReader(std::string path);
  // Reads an already open stream (e.g. one in memory), named `name` in
  // messages; the reader closes it.
  PreviousReader(std::string name, std::FILE* stream);
  ~PreviousReader();
  PreviousReader(const PreviousReader&) = delete;
  PreviousReader& operator=(const PreviousReader&) = delete;

  const std::string& name() const { return name_; }
  int line_number() const { return line_no_; }

  // Fixed-layout title: the first 78 characters of the next line, padded
  // with blanks to 78.
  std::string read_title();

  // Skips one whole line (a heading), whatever it holds.
  void skip_line(const char* what);

  // Starts a new group: the next value is read from the start of a new line.
  void begin_group();

  // Starts an optional trailing group: true when a further line, after any
  // blank lines, begins with a number (the group then starts there); false at
  // the end of the file or when the next line begins with anything else (a
  // remark), so files written without the group read as before.
  bool begin_optional_group();

  // One value of the current group. `what` names the item in messages; when
  // `index` > 0 the message says "<what> <index>" (e.g. "x of node 12").
  int read_int(const char* what, long long index = 0);
  double read_real(const char* what, long long index = 0);

  // Number of lines from the current position to the end of the file (a last
  // line without a line end counts); the position is left where it was.
  // Used to check that the file can hold the declared records before any
  // memory is committed for them.
  long long remaining_lines();

 private:
  bool next_line();                                      // false at end of file
  [[noreturn]] void read_failed(int error) const;
  std::string next_token(const char* what, long long index, const char* kind);
  [[noreturn]] void fail(const std::string& problem) const;

  std::string name_;
  std::FILE* file_ = nullptr;
  std::string line_;
  std::size_t pos_ = 0;
  bool in_group_ = false;   // a group is open on the current line
  int line_no_ = 0;
};

}  // namespace orm::previous
