#pragma once
// Helpers for end-to-end tests: a fresh temporary folder, files written into
// it, the built program run there with its console captured.
#include <string>
#include <vector>

namespace orm_test {

struct TempDir {
  TempDir();
  ~TempDir();
  std::string path;
  void write(const std::string& name, const std::string& text) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
};

struct RunResult {
  int exit_status = -1;
  std::string console;
  std::string errors;   // standard error, where run_program_in keeps it apart
};

// Runs a shell command line and returns its exit status and standard output.
RunResult run_command(const std::string& cmd);

// Runs a shell command in `cwd` with its console (stdout and stderr) captured.
RunResult run_shell(const std::string& cwd, const std::string& command);

// Runs the built executable in `dir` and returns its exit status, its
// standard output (console) and its standard error (errors: warnings and
// progress).
RunResult run_program_in(const TempDir& dir);

// Standard error without the progress lines of long phases (which a loaded
// machine makes appear in any run): the warnings alone.
std::string warnings_of(const std::string& errors);

// Runs the built executable with `args` from the folder `cwd` and returns its
// exit status and its console (stdout and stderr together).
RunResult run_program_with(const std::string& cwd, const std::vector<std::string>& args);

}  // namespace orm_test
