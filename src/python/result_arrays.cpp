/*
 * Turns the outcome of a run into one Python dictionary, moving the large vectors into numpy
 * arrays instead of copying them. The entry point at the end fills in warnings, trajectory and
 * error first and stops there when the run failed; otherwise it adds the fields, the flags and the
 * per-contour table. The two table builders take their keys from the headers of the CSV files, so
 * keys and values are matched by position alone.
 */
#include "python/result_arrays.hpp"

#include <pybind11/stl.h>

#include <sstream>

#include "output/bodies_file.hpp"
#include "python/numpy_vectors.hpp"

namespace py = pybind11;

namespace orm {

namespace {

// Splits at commas without trimming, so "a,b" gives two names and an empty header gives none.
std::vector<std::string> header_names(const std::string& header) {
  std::vector<std::string> names;
  std::stringstream in(header);
  for (std::string name; std::getline(in, name, ',');) names.push_back(name);
  return names;
}

// The columns of output_bodies.csv in its header's order, one entry per
// contour: the doubles the file writes in their shortest form.
py::dict bodies_dict(const RunSummary& s) {
  // One flag chooses both the header and the four extra columns below, which keeps the names and
  // the add calls equal in number.
  const bool free = !s.motions.empty();
  const std::size_t n = s.contours.size();
  const py::ssize_t rows = static_cast<py::ssize_t>(n);
  const std::vector<std::string> names = header_names(bodies_file_header(free));
  py::dict d;
  std::size_t column = 0;
  // Each call takes the next header name, so the calls must stay in header order. The lambda's
  // return type sets the array's type: long long or double.
  const auto add = [&](auto of) {
    std::vector<decltype(of(std::size_t{0}))> v(n);
    for (std::size_t k = 0; k < n; ++k) v[k] = of(k);
    d[py::str(names[column++])] = numpy_of(std::move(v), {rows});
  };
  const auto c = [&](std::size_t k) -> const Contour& { return s.contours[k]; };
  const auto f = [&](std::size_t k) -> const ContourLoad& { return s.loads[k]; };
  add([](std::size_t k) { return static_cast<long long>(k) + 1; });
  add([&](std::size_t k) { return static_cast<long long>(c(k).first_element); });
  add([&](std::size_t k) { return static_cast<long long>(c(k).elements); });
  add([&](std::size_t k) { return c(k).closed ? 1LL : 0LL; });
  add([&](std::size_t k) { return f(k).fx; });
  add([&](std::size_t k) { return f(k).fy; });
  add([&](std::size_t k) { return f(k).torque; });
  add([&](std::size_t k) { return c(k).cx; });
  add([&](std::size_t k) { return c(k).cy; });
  add([&](std::size_t k) { return c(k).length; });
  if (free) {
    add([&](std::size_t k) { return s.motions[k].free ? 1LL : 0LL; });
    add([&](std::size_t k) { return s.motions[k].u; });
    add([&](std::size_t k) { return s.motions[k].v; });
    add([&](std::size_t k) { return s.motions[k].omega; });
  }
  return d;
}

// The free bodies of a trajectory: the rows of its first saved step.
std::size_t rows_per_step(const std::vector<TrajectoryRow>& rows) {
  // Counts the leading rows that share the first step number: steps 0, 0, 1, 1 give 2. Rows of one
  // step must therefore be adjacent.
  std::size_t n = 0;
  while (n < rows.size() && rows[n].step == rows.front().step) ++n;
  return n;
}

// The columns of output_trajectory.csv: step and time per saved step, the
// contour per free body, the rest (saved steps, free bodies).
py::dict trajectory_dict(const std::vector<TrajectoryRow>& rows, std::size_t bodies) {
  // Needs bodies above zero and a row count that is a multiple of it; the caller passes only
  // non-empty rows, whose count is at least 1.
  const std::size_t saved = rows.size() / bodies;
  std::vector<long long> step(saved), contour(bodies);
  std::vector<double> time(saved);
  std::vector<std::vector<double>> columns(6, std::vector<double>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TrajectoryRow& r = rows[i];
    // With 2 bodies, row 5 belongs to saved step 2 and body 1. The contour is rewritten at every
    // step, so bodies must keep their order.
    step[i / bodies] = r.step;
    time[i / bodies] = r.time;
    contour[i % bodies] = r.contour;
    const double v[6] = {r.cx, r.cy, r.angle, r.u, r.v, r.omega};
    for (std::size_t j = 0; j < 6; ++j) columns[j][i] = v[j];
  }
  const std::vector<std::string> names = header_names(trajectory_header());
  const py::ssize_t s = static_cast<py::ssize_t>(saved), b = static_cast<py::ssize_t>(bodies);
  py::dict d;
  d[py::str(names[0])] = numpy_of(std::move(step), {s});
  d[py::str(names[1])] = numpy_of(std::move(time), {s});
  d[py::str(names[2])] = numpy_of(std::move(contour), {b});
  // Rows run step by step, body fastest, which is already C order for shape (s, b).
  for (std::size_t j = 0; j < 6; ++j) d[py::str(names[3 + j])] = numpy_of(std::move(columns[j]), {s, b});
  return d;
}

}  // namespace

py::dict results_dict(MemoryResults&& r) {
  py::dict d;
  d["warnings"] = py::cast(r.summary.warnings);
  d["trajectory"] = r.trajectory.empty() ? py::object(py::none())
                                         : py::object(trajectory_dict(r.trajectory, rows_per_step(r.trajectory)));
  // A failed run keeps its warnings and trajectory but has no result keys, so callers must check
  // the error first.
  if (!r.error.empty()) {
    d["error"] = r.error;
    return d;
  }
  d["error"] = py::none();
  // Sizes are read before the moves below empty the vectors.
  const py::ssize_t n = static_cast<py::ssize_t>(r.velocity.size() / 2);
  const py::ssize_t nf = static_cast<py::ssize_t>(r.field_pressure.size());
  d["velocity"] = numpy_of(std::move(r.velocity), {n, 2});
  d["traction"] = numpy_of(std::move(r.traction), {n, 2});
  d["nodes"] = r.nodes.empty() ? py::object(py::none()) : py::object(numpy_of(std::move(r.nodes), {n, 2}));
  d["field_velocity"] = numpy_of(std::move(r.field_velocity), {nf, 2});
  d["field_pressure"] = numpy_of(std::move(r.field_pressure), {nf});
  d["field_vorticity"] = numpy_of(std::move(r.field_vorticity), {nf});
  // Every point of a checked model has its flag.
  py::array_t<bool> flags(nf);
  for (py::ssize_t k = 0; k < nf; ++k) {
    const std::size_t j = static_cast<std::size_t>(k);
    flags.mutable_data()[k] = j < r.field_inside.size() && r.field_inside[j] != 0;
  }
  d["field_inside"] = flags;
  d["bodies"] = bodies_dict(r.summary);
  d["summary"] = r.summary_json;
  return d;
}

}  // namespace orm
