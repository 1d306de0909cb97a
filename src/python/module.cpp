// ormavel._core: the program's reading, run and results for the Python
// package ormavel (src/python/ormavel), which holds the user's side (Model,
// Result, the errors and warnings).
//
// Every call runs with the interpreter's lock released, one at a time: a
// run's state outside its own frames (the fatal handler, the phases'
// clock, the folder lock, the working directory of ormavel.run, the
// OpenMP team) belongs to the process.
#include <omp.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <mutex>

#include "python/memory_run.hpp"
#include "python/model_arrays.hpp"
#include "python/result_arrays.hpp"

namespace py = pybind11;

namespace {

std::mutex one_call_at_a_time;
// The threads of the runs: the OpenMP runtime's at import (OMP_NUM_THREADS),
// or those set. A run reads it when it starts.
int runtime_threads = 1;
std::atomic<int> thread_count{1};

// Runs `body` without the interpreter's lock, after every other call has
// ended, on the threads asked for.
template <class Body>
auto released(Body&& body) {
  const py::gil_scoped_release gil;
  const std::lock_guard<std::mutex> lock(one_call_at_a_time);
  omp_set_num_threads(thread_count.load());
  return body();
}

py::dict read_folder(const std::string& folder) {
  orm::FolderModel f = released([&] { return orm::read_folder_model(folder); });
  if (f.error.empty()) return orm::model_dict(std::move(f.model));
  py::dict d;
  d["error"] = f.error;
  d["warnings"] = py::list();
  return d;
}

py::dict solve_model(const py::dict& model, const py::dict& controls) {
  // The arrays are copied into the run's records while the lock is held.
  orm::MemoryModel input = orm::memory_model(model, controls);
  orm::MemoryResults results = released([&] { return orm::run_in_memory(std::move(input)); });
  return orm::results_dict(std::move(results));
}

py::object run_folder(const std::string& folder) {
  const std::string line = released([&] { return orm::run_program_in(folder); });
  return line.empty() ? py::object(py::none()) : py::object(py::str(line));
}

int threads() { return thread_count.load(); }

void set_threads(int n) {
  if (n < 0) throw py::value_error("the number of threads must be at least 1 (0: OMP_NUM_THREADS)");
  thread_count.store(n > 0 ? n : runtime_threads);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The program's reading, run and results for the package ormavel.";
  runtime_threads = omp_get_max_threads();
  thread_count.store(runtime_threads);
  m.def("default_controls", &orm::default_controls, "The controls of a model made from arrays.");
  m.def("section_columns", &orm::section_columns, "The optional sections of a model and their columns.");
  m.def("read", &read_folder, py::arg("folder"), "The model of a folder as a dictionary (or its 'error').");
  m.def("solve", &solve_model, py::arg("model"), py::arg("controls"), "A model's run in memory as a dictionary.");
  m.def("run", &run_folder, py::arg("folder"), "The program in a folder; the stop's line, or None.");
  m.def("threads", &threads, "The threads a run uses.");
  m.def("set_threads", &set_threads, py::arg("n"), "The threads of the runs to come (0: OMP_NUM_THREADS).");
}
