/*
 * Runs shell commands and the built program for tests and collects what they print. The run
 * functions build a command line that first changes to the wanted folder, and run_command executes
 * it through a pipe. TempDir supplies a folder that lasts as long as the object.
 */
#include "support/run_in_dir.hpp"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orm_test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "ormavel-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so path is taken from tmpl only after it succeeds.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path, ec);
}

void TempDir::write(const std::string& name, const std::string& text) const {
  // The temporary stream closes at the end of this statement, so the text is written out before a
  // program is run on it.
  std::ofstream(path + "/" + name, std::ios::binary) << text;
}

std::string TempDir::read(const std::string& name) const {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TempDir::exists(const std::string& name) const { return std::filesystem::exists(path + "/" + name); }

RunResult run_command(const std::string& cmd) {
  RunResult r;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) r.console.append(buf, got);
  // The pipe has been read to its end by now, so the child cannot be left blocked on a full one.
  const int status = pclose(p);
  r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

RunResult run_shell(const std::string& cwd, const std::string& command) {
  // The parentheses make 2>&1 cover each part of a compound command such as "a; b".
  return run_command("cd '" + cwd + "' && (" + command + ") 2>&1");
}

RunResult run_program_in(const TempDir& dir) {
  // Standard error goes to a file beside the folder, not into it.
  const std::string errors_path = dir.path + ".stderr";
  RunResult r = run_command("cd '" + dir.path + "' && '" ORMAVEL_EXECUTABLE "' 2>'" + errors_path + "'");
  std::ifstream in(errors_path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  r.errors = ss.str();
  std::error_code ec;
  // The text is already in r.errors, and a failed removal is ignored.
  std::filesystem::remove(errors_path, ec);
  return r;
}

std::string warnings_of(const std::string& errors) {
  std::istringstream in(errors);
  std::string kept;
  // Only lines that begin with the progress prefix are dropped; each kept line ends in a newline,
  // even if the last one had none.
  for (std::string line; std::getline(in, line);)
    if (line.rfind(" progress: ", 0) != 0) kept += line + "\n";
  return kept;
}

RunResult run_program_with(const std::string& cwd, const std::vector<std::string>& args) {
  std::string cmd = "cd '" + cwd + "' && '" ORMAVEL_EXECUTABLE "'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  return run_command(cmd + " 2>&1");
}

}  // namespace orm_test
