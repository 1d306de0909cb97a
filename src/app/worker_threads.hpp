#pragma once
// The OpenMP threads of a run are started once, at the beginning, before any
// large allocation: a machine that cannot give them their stacks then stops
// the run with the program's memory message instead of the runtime's own
// "Thread creation failed" later, and the parallel regions of the run reuse
// the same threads.
namespace orm {

// Starts the threads every parallel region of the run will use; a failure to
// create one is a fatal stop naming the number of threads and the remedy.
void start_worker_threads();

}  // namespace orm
