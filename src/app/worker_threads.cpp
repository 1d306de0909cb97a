#include "app/worker_threads.hpp"

#include <pthread.h>

#include <cstring>
#include <string>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "base/fatal.hpp"

namespace orm {

namespace {

void* nothing_to_do(void*) { return nullptr; }

}  // namespace

void start_worker_threads() {
#ifdef _OPENMP
  const int nthread = omp_get_max_threads();
  if (nthread <= 1) return;
  // The OpenMP runtime ends the process with its own message when it cannot
  // create a thread. Threads with the default stack, as the runtime creates
  // them, are tried first: a failure here can still be reported our way.
  std::vector<pthread_t> probes(static_cast<std::size_t>(nthread - 1));
  int started = 0, error = 0;
  for (pthread_t& t : probes) {
    error = pthread_create(&t, nullptr, nothing_to_do, nullptr);
    if (error != 0) break;
    ++started;
  }
  for (int i = 0; i < started; ++i) pthread_join(probes[i], nullptr);
  if (error != 0)
    fatal_stop(" Memory allocation failed: cannot start " + std::to_string(nthread) + " threads (" +
               std::strerror(error) + "); set OMP_NUM_THREADS to fewer threads or free memory");
  // One empty region makes the runtime start its team, kept for the regions to come.
#pragma omp parallel
  {
  }
#endif
}

}  // namespace orm
