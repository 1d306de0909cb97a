#pragma once
// The order of the whole computation once the model is in the block:
// quadtree, the boundary system (operator plan and preconditioner), its
// solve, recovery, field points, element table, VTK file, the contours'
// forces and the body force.
#include <cstddef>
#include <cstdio>

#include "base/report.hpp"
#include "base/work_block.hpp"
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
};

// What the run keeps outside the work block, in bytes, at its largest.
struct OutsideBlockMemory {
  std::size_t operator_plan = 0;    // roles, interaction lists, near-field store
  std::size_t preconditioner = 0;   // coarse data of the two-level preconditioner
  std::size_t field_evaluation = 0; // the field points' pressures, tree, lists and series
};

// The model is in the block (read, its geometry computed and checked before
// the block was laid out), with the contours the checks found; the field
// points carry their positions and fluid flags and receive their velocities
// and pressures. The results the summary reports are added to `summary`.
OutsideBlockMemory solve_driver(const WorkBlock& wb, const Contours& contours, FieldPoints& points,
                                const DriverFiles& files, RunSummary& summary,
                                PreconditionerKind preconditioner = default_preconditioner);

}  // namespace orm
