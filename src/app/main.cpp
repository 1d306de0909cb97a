/*
 * Turns the arguments into a printed answer, a fatal stop or a run in the chosen folder, and gives
 * memory exhaustion during that run its own stop.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "app/command_line.hpp"
#include "app/entry.hpp"
#include "base/fatal.hpp"
#include "dense/blas_threads.hpp"

int main(int argc, char** argv) {
  orm::keep_blas_single_threaded();
  const orm::CommandLine cl =
      orm::parse_command_line(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
  switch (cl.action) {
    case orm::CommandLine::Action::help:
    case orm::CommandLine::Action::version:
      std::fputs(cl.message.c_str(), stdout);
      return 0;
    case orm::CommandLine::Action::error:
      orm::fatal_stop(cl.message);
    case orm::CommandLine::Action::run:
      break;
  }
  // The folder changes before run_program, because the run opens input.cnd, its lock file and its
  // outputs by relative name.
  if (!cl.folder.empty() && chdir(cl.folder.c_str()) != 0)
    orm::fatal_stop(" " + cl.folder + ": cannot run in this folder (" + std::strerror(errno) + ")");
  try {
    return orm::run_program();
  } catch (const std::bad_alloc&) {
    orm::memory_exhausted_stop();
  }
}
