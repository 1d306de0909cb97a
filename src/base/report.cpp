#include "base/report.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/fatal.hpp"
#include "base/progress.hpp"

namespace orm {

namespace {

// The few streams a run writes, with their names for the messages.
struct NamedStream {
  std::FILE* stream = nullptr;
  std::string name;
};
std::array<NamedStream, 16> named_streams;

std::string name_of(std::FILE* stream) {
  if (stream == stdout) return "the console";
  for (const NamedStream& s : named_streams)
    if (s.stream == stream) return s.name;
  return "an output file";
}

void forget(std::FILE* stream) {
  for (NamedStream& s : named_streams)
    if (s.stream == stream) s = NamedStream{};
}

[[noreturn]] void write_failed(const std::string& name, int error) {
  std::string message = " ";
  message += name;
  message += ": write failed (";
  message += error != 0 ? std::strerror(error) : "unknown error";
  message += ")";
  fatal_stop(message);
}

[[noreturn]] void write_failed(std::FILE* stream, int error) { write_failed(name_of(stream), error); }

}  // namespace

void name_output_stream(std::FILE* stream, std::string_view name) {
  forget(stream);
  for (NamedStream& s : named_streams) {
    if (s.stream == nullptr) {
      s.stream = stream;
      s.name = std::string(name);
      return;
    }
  }
}

std::FILE* open_output_file(const char* name) {
  // Never through a link: a link of this name (planted in a shared folder)
  // is removed and a file of our own created in its place.
  errno = 0;
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && errno == ELOOP && unlink(name) == 0)
    fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  std::FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (f == nullptr) {
    const int error = errno;
    if (fd >= 0) close(fd);
    fatal_stop(std::string(" ") + name + ": cannot create the file (" +
               (error != 0 ? std::strerror(error) : "unknown error") + ")");
  }
  name_output_stream(f, name);
  return f;
}

void close_output_file(std::FILE* stream) {
  if (stream == nullptr) return;
  errno = 0;
  // Buffered lines reach the file only here: a full disk often shows first now.
  if (std::fflush(stream) != 0 || std::ferror(stream)) write_failed(stream, errno);
  const std::string name = name_of(stream);
  forget(stream);
  errno = 0;
  if (std::fclose(stream) != 0) write_failed(name, errno);
}

void close_output_streams() {
  for (NamedStream& s : named_streams) {
    if (s.stream != nullptr && s.stream != stdout && s.stream != stderr) std::fclose(s.stream);
    s = NamedStream{};
  }
}

void flush_console() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) write_failed(stdout, errno);
}

void put_line(std::FILE* stream, std::string_view line) {
  if (stream == nullptr) return;
  if (stream == stdout) clear_progress_line();   // a progress line on the same terminal
  errno = 0;
  const bool written = std::fwrite(line.data(), 1, line.size(), stream) == line.size() &&
                       std::fputc('\n', stream) != EOF;
  if (!written || std::ferror(stream)) write_failed(stream, errno);
}

namespace {

// The report file is short; each of its lines is passed on at once, so that
// a full disk stops the run at the line that could not be stored.
void put_report_file_line(std::FILE* file, std::string_view line) {
  put_line(file, line);
  if (file == nullptr) return;
  errno = 0;
  if (std::fflush(file) != 0) write_failed(file, errno);
}

}  // namespace

void report_line(const Report& report, std::string_view line) {
  put_report_file_line(report.file, line);
  put_line(report.console, line);
}

void report_line_console_first(const Report& report, std::string_view line) {
  put_line(report.console, line);
  put_report_file_line(report.file, line);
}

void console_line(const Report& report, std::string_view line) {
  put_line(report.console, line);
}

}  // namespace orm
