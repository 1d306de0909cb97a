#include "app/worker_threads.hpp"

#include <pthread.h>
#include <sched.h>

#include <cstdlib>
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

#ifdef _OPENMP
// The processors the process may run on, when each thread of the team can
// have one of its own: exactly as many as threads (a run started under
// `taskset -c` on as many cores as OMP_NUM_THREADS) and no placement asked
// of the runtime (OMP_PROC_BIND, OMP_PLACES, GOMP_CPU_AFFINITY). Otherwise
// none, and the threads stay where the system puts them.
struct CpuSet {
  std::vector<int> cpus;
  int count = 0;
};

CpuSet cpus_given_to_each_thread(int nthread) {
  CpuSet given;
  for (const char* name : {"OMP_PROC_BIND", "OMP_PLACES", "GOMP_CPU_AFFINITY"})
    if (std::getenv(name) != nullptr) return given;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) != 0 || CPU_COUNT(&mask) != nthread) return given;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &mask)) given.cpus.push_back(cpu);
  given.count = static_cast<int>(given.cpus.size());
  return given;
}

// Binds the calling thread to one processor; a refusal leaves it unbound
// (the placement only saves time).
void bind_to_cpu(int cpu) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  (void)pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}
#endif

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
  const CpuSet given = cpus_given_to_each_thread(nthread);
#pragma omp parallel
  {
    const int me = omp_get_thread_num();
    if (me < given.count) bind_to_cpu(given.cpus[static_cast<std::size_t>(me)]);
  }
#endif
}

}  // namespace orm
