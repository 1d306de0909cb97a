#pragma once
// The order of the whole computation: model, quadtree, right-hand side,
// GMRES with the fast operator and the leaf-block preconditioner, recovery,
// field points, element table, VTK file and body force.
#include <cstdio>
#include <span>

#include "base/input_reader.hpp"
#include "base/report.hpp"
#include "base/work_block.hpp"
#include "operator/apply_operator.hpp"
#include "precond/multilevel.hpp"
#include "precond/two_level.hpp"

namespace orm {

struct DriverFiles {
  const Report& report;          // output.dat and the console
  std::FILE* boundary;           // output_boundary.plt
  std::FILE* model_field;        // output_model_field.plt
  std::FILE* vtk;                // output_model_field.vtu
};

// The preconditioner of the solve: the leaf blocks alone (the earlier
// behaviour, chosen by a third group "0" in input.cnd), the leaf blocks with
// one coarse correction (1), or with the multilevel correction (2, the
// default).
enum class PreconditionerKind { leaf_blocks = 0, two_level = 1, multilevel = 2 };

// What the solver's two operations reach through their context: the work
// block, for the two-level preconditioner the coarse data, and the
// operator's plan (interaction lists and near-field store).
struct SolveContext {
  const WorkBlock* wb = nullptr;
  TwoLevel* two_level = nullptr;   // null: leaf blocks only (unless multilevel)
  OperatorPlan* plan = nullptr;    // null: lists made for each application, no store
  Multilevel* multilevel = nullptr;  // the multilevel correction (before two_level when set)
};

// The two operations handed to the solver; the context is a SolveContext.
void operator_callback(int n, std::span<const double> in, std::span<double> out, void* context);
void preconditioner_callback(int n, std::span<const double> in, std::span<double> out, void* context);

// The leaf-block solve as a linear map; the context is a WorkBlock.
void leaf_blocks_map(std::span<const double> in, std::span<double> out, void* context);

// Solver settings in entries 1..5 of the integer workspace: restart length
// and orthogonalisation depth kdim, no scaling, right preconditioning, at
// most 10 restarts.
void set_solver_options(std::span<int> iwork, int kdim);

void solve_driver(const WorkBlock& wb, InputReader& dat, std::span<double> field_xy, int nfield,
                  std::span<double> field_uv, const DriverFiles& files,
                  PreconditionerKind preconditioner = PreconditionerKind::multilevel);

}  // namespace orm
