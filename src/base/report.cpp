#include "base/report.hpp"

namespace orm {

void put_line(std::FILE* stream, std::string_view line) {
  if (stream == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
}

void report_line(const Report& report, std::string_view line) {
  put_line(report.file, line);
  put_line(report.console, line);
}

void report_line_console_first(const Report& report, std::string_view line) {
  put_line(report.console, line);
  put_line(report.file, line);
}

void console_line(const Report& report, std::string_view line) {
  put_line(report.console, line);
}

}  // namespace orm
