#include <new>

#include "app/entry.hpp"
#include "base/fatal.hpp"
#include "solver/blas_threads.hpp"

int main() {
  orm::keep_blas_single_threaded();
  try {
    return orm::run_program();
  } catch (const std::bad_alloc&) {
    orm::fatal_stop(" Memory allocation failed: the model or the capacities are too large for this machine");
  }
}
