#pragma once
// output_summary.json: the results of a run in one file a script reads with
// json.load (written when the run ends normally, like the other data files):
// the program's version, the title, the sizes, how the solve went,
// the report's force, the contour table, the warnings, and (in "run") the
// threads, times and peak memory of this particular run. Non-finite numbers
// are written as null; everything but "run" is the same on every run of the
// same input.
//
// The driver and the entry fill a RunSummary as the run goes; a new result
// is a new member here and a new line in write_summary_file.
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "base/progress.hpp"
#include "model/contours.hpp"

namespace orm {

struct RunSummary {
  std::string title;
  int nelem = 0, nfield = 0;
  int tree_levels = 0, tree_leaves = 0, tree_cells = 0;
  int ncellmx = 0, nleafmx = 0, nwksz = 0;

  std::string preconditioner;
  int iterations = 0, error_indicator = 0;
  double final_residual = 0.0, tolerance = 0.0;

  double force_x = 0.0, force_y = 0.0;   // the report's: elements 601..nelem
  std::vector<Contour> contours;
  std::vector<ContourLoad> loads;
  std::vector<ContourMotion> motions;   // per contour with free bodies, else empty
  // A stepped run: its steps, the solves they took (more with cut steps),
  // their GMRES iterations in all, and the time reached.
  int steps = 0, step_solves = 0;
  long long step_iterations = 0;
  double end_time = 0.0;
  // A periodic cell (solver/periodic_solve.hpp): its sides, the pressure
  // gradient, the mean velocity over the cell, a channel's flow rate, a
  // doubly periodic cell's permeability (Kxx, Kxy, Kyx, Kyy) and the
  // iterations of each of its solves.
  struct Periodic {
    bool on = false;
    double lx = 0.0, ly = 0.0, gx = 0.0, gy = 0.0;
    double mean_u = 0.0, mean_v = 0.0, flow_rate = 0.0;
    bool has_permeability = false;
    double permeability[4] = {0, 0, 0, 0};
    std::vector<int> iterations;
    // With time steps: the lower left corner of the cell that holds the
    // free bodies' centroids (a body leaving it comes back in by a period).
    bool has_window = false;
    double window_x = 0.0, window_y = 0.0;
  } periodic;
  int field_points_outside_fluid = 0;
  // The field points in the fluid: how they were evaluated ("direct
  // summation" or "expansions"; empty without field points) and the ranges
  // of their pressure and speed (NaN, written null, when there is none).
  std::string field_evaluation;
  double pressure_min = 0.0, pressure_max = 0.0, speed_max = 0.0;
  std::vector<std::string> warnings;

  // Bytes of the run's large structures.
  std::size_t work_block_bytes = 0, operator_plan_bytes = 0, preconditioner_bytes = 0, model_records_bytes = 0,
              contour_bytes = 0, field_point_bytes = 0;

  // This run only.
  int threads = 0;
  std::vector<PhaseTime> phases;
  double cpu_seconds = 0.0, wall_seconds = 0.0;
  std::size_t peak_memory_bytes = 0;
};

// The JSON text of the summary (without a final line end).
std::string summary_json(const RunSummary& s);

// A JSON string literal: quotes, backslash and control characters escaped;
// bytes that are not valid UTF-8 (a title in another encoding) as \u00XX of
// the byte, so the file is always valid JSON.
std::string json_string(const std::string& text);

// A JSON number in the shortest round-trip form, or null when not finite.
std::string json_number(double value);

}  // namespace orm
