#pragma once
// The order of the whole computation: model, quadtree, the boundary system
// (operator plan and preconditioner), its solve, recovery, field points,
// element table, VTK file and body force.
#include <cstddef>
#include <cstdio>
#include <span>

#include "base/input_reader.hpp"
#include "base/report.hpp"
#include "base/work_block.hpp"
#include "precond/preconditioner.hpp"

namespace orm {

struct DriverFiles {
  const Report& report;          // output.dat and the console
  std::FILE* boundary;           // output_boundary.plt
  std::FILE* model_field;        // output_model_field.plt
  std::FILE* vtk;                // output_model_field.vtu
  std::FILE* grid = nullptr;     // output_field_grid.vti (left empty unless the field points form a lattice)
};

// What the run keeps outside the work block, in bytes, at its largest.
struct OutsideBlockMemory {
  std::size_t operator_plan = 0;    // roles, interaction lists, near-field store
  std::size_t preconditioner = 0;   // coarse data of the two-level preconditioner
  std::size_t field_evaluation = 0; // the field points' pressures, tree, lists and series
};

OutsideBlockMemory solve_driver(const WorkBlock& wb, InputReader& dat, std::span<double> field_xy, int nfield,
                                std::span<double> field_uv, const DriverFiles& files,
                                PreconditionerKind preconditioner = PreconditionerKind::two_level);

}  // namespace orm
