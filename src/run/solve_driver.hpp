#pragma once
// The order of the whole computation: model, quadtree, right-hand side,
// GMRES with the fast operator and the leaf-block preconditioner, recovery,
// field points, element table and body force.
#include <cstdio>
#include <span>

#include "run/input_reader.hpp"
#include "run/report.hpp"
#include "run/work_block.hpp"

namespace orm {

struct DriverFiles {
  const Report& report;          // output.dat and the console
  std::FILE* boundary;           // output_boundary.plt
  std::FILE* model_field;        // output_model_field.plt
};

void solve_driver(const WorkBlock& wb, InputReader& dat, std::span<double> field_xy, int nfield,
                  std::span<double> field_uv, const DriverFiles& files);

}  // namespace orm
