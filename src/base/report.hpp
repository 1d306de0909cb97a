#pragma once
// The run report: most lines go both to output.dat and to the console, in an
// order fixed per line (file first for most, console first for a few).
#include <cstdio>
#include <string_view>

namespace orm {

struct Report {
  std::FILE* file = nullptr;     // output.dat
  std::FILE* console = stdout;   // standard output
};

// Writes `line` and a line end to one stream.
void put_line(std::FILE* stream, std::string_view line);

// The line to the report file, then to the console.
void report_line(const Report& report, std::string_view line);

// The line to the console, then to the report file.
void report_line_console_first(const Report& report, std::string_view line);

// The line to the console only.
void console_line(const Report& report, std::string_view line);

}  // namespace orm
