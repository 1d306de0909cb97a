#pragma once
// The OpenMP threads of a run are started once, at the beginning, before any
// large allocation: a machine that cannot give them their stacks then stops
// the run with the program's memory message instead of the runtime's own
// "Thread creation failed" later, and the parallel regions of the run reuse
// the same threads.
//
// When the process may run on exactly as many processors as it has threads
// (started under `taskset -c`) and the runtime was asked for no placement,
// each thread is bound to one of them. Unbound, the system moves the threads
// between the processors given and at times puts two on one while the other
// serves a third process: every parallel region then waits for the thread
// that shares. On a 10^4-element run on two threads of a loaded machine the
// binding saved 5 to 10 % of the wall-clock time, as OMP_PROC_BIND=close
// does. (The main thread is bound with its team; the progress watcher,
// started before, keeps every processor given and sleeps almost always.)
namespace orm {

// Starts the threads every parallel region of the run will use; a failure to
// create one is a fatal stop naming the number of threads and the remedy.
void start_worker_threads();

}  // namespace orm
