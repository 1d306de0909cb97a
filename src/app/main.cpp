#include <new>

#include "app/entry.hpp"
#include "base/fatal.hpp"

int main() {
  try {
    return orm::run_program();
  } catch (const std::bad_alloc&) {
    orm::fatal_stop(" Memory allocation failed: the model or the capacities are too large for this machine");
  }
}
