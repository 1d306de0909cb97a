#pragma once
// The command line: no argument runs in the current folder, one folder
// argument runs there, --help and --version answer and end.
#include <span>
#include <string>
#include <string_view>

namespace orm {

// The version shown in the banner line "Program:   Ormavel (V. 1.0.1; ...)".
inline constexpr std::string_view program_version = "1.0.1";

// What the arguments ask for. `message` is the text to print for help,
// version and errors; `folder` the folder to run in (empty: the current one).
struct CommandLine {
  enum class Action { run, help, version, error } action = Action::run;
  std::string folder;
  std::string message;
};

// Reads the arguments after the program name.
CommandLine parse_command_line(std::span<const char* const> args);

// The short usage printed by --help.
std::string usage_text();

}  // namespace orm
