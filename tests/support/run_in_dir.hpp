#pragma once
// Helpers for end-to-end tests: a fresh temporary folder, files written into
// it, the built program run there with its console captured.
#include <string>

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
};

// Runs the built executable in `dir` and returns its exit status and stdout.
RunResult run_program_in(const TempDir& dir);

}  // namespace orm_test
