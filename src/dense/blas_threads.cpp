#include "dense/blas_threads.hpp"

#include <dlfcn.h>

#include <initializer_list>

namespace orm {

void keep_blas_single_threaded() {
  using set_threads = void (*)(int);
  // Looked up by name so that the program links and runs with any BLAS.
  for (const char* name : {"openblas_set_num_threads", "bli_thread_set_num_threads"})
    if (void* f = dlsym(RTLD_DEFAULT, name)) reinterpret_cast<set_threads>(f)(1);
}

}  // namespace orm
