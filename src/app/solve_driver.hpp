#pragma once
// The order of the whole computation once the model is in the block:
// quadtree, the boundary system (operator plan and preconditioner), its
// solve, recovery, field points, element table, VTK file, the contours'
// forces and the body force.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "base/report.hpp"
#include "base/work_block.hpp"
#include "app/time_stepping.hpp"
#include "model/free_bodies.hpp"
#include "model/periodic_cell.hpp"
#include "model/model_checks.hpp"
#include "field/field_points.hpp"
#include "model/contours.hpp"
#include "output/summary_file.hpp"
#include "precond/preconditioner.hpp"

namespace orm {

struct DriverFiles {
  const Report& report;          // output.dat and the console
  std::FILE* boundary;           // output_boundary.plt
  std::FILE* model_field;        // output_model_field.plt
  std::FILE* vtk;                // output_model_field.vtu
  std::FILE* grid = nullptr;     // output_field_grid.vti (left empty unless the field points form a lattice)
  std::FILE* bodies = nullptr;   // output_bodies.csv
  // A stepped run's: output_trajectory.csv, output_steps.pvd, and the
  // folder output_steps that takes the VTK file of every saved step (here
  // the path to write them into, committed with the rest).
  std::FILE* trajectory = nullptr;
  std::FILE* steps = nullptr;
  std::string steps_folder;
};

// What the run keeps outside the work block, in bytes, at its largest.
struct OutsideBlockMemory {
  std::size_t operator_plan = 0;    // roles, interaction lists, near-field store
  std::size_t preconditioner = 0;   // coarse data of the two-level preconditioner
  std::size_t field_evaluation = 0; // the field points' pressures and vorticities, tree, lists and series
};

// What the driver knows of the model besides the block: the contours and
// their nesting as the checks found them, the free bodies, the chosen
// preconditioner, and the elements' frames (ModelView::frames; empty: all in
// x and y).
struct DriverModel {
  const ModelCheck& check;
  const FreeBodies& free_bodies;
  PreconditionerKind preconditioner = default_preconditioner;
  TimeStepping stepping = {};
  // Receives the rows of a stepped run's saved steps as they are saved,
  // for a caller that keeps them in memory (the Python module); nullptr:
  // they go to the trajectory file alone.
  std::vector<TrajectoryRow>* trajectory = nullptr;
  std::span<const std::uint8_t> frames = {};
  // A periodic cell and the model's end shifts (ModelView::end_shift), or none.
  const PeriodicCell* periodic = nullptr;
  std::span<const double> end_shift = {};
};

// The model is in the block (read, its geometry computed and checked before
// the block was laid out); the field points carry their positions and fluid
// flags and receive their velocities and pressures. The results the summary
// reports are added to `summary`. Without files (no element table given:
// the Python module) nothing is written: the velocities and tractions stay
// in the block, the field values in `points`, the rest in `summary`.
OutsideBlockMemory solve_driver(const WorkBlock& wb, const DriverModel& dm, FieldPoints& points,
                                const DriverFiles& files, RunSummary& summary);

}  // namespace orm
