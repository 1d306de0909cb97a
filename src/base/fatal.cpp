#include "base/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace orm {

void fatal_stop(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(nullptr);
  std::exit(fatal_exit_status);
}

}  // namespace orm
