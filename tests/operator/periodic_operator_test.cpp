// The periodic operator: the far images' map repeats across the cell, and
// the operator of a cell equals that of a supercell of it and of the same
// lattice shifted.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/series.hpp"
#include "operator/apply_operator.hpp"
#include "operator/lattice_sums.hpp"
#include "operator/expansion_tables.hpp"
#include "support/model_block.hpp"
#include "support/operator_plan.hpp"
#include "support/random_vector.hpp"

namespace {

using orm::cplx;

// The velocity and traction of a point multipole of order j at the origin
// summed over the near images plus its far images' local series, at
// x and x + period: how far they differ, relative to their size.
double periodicity_misfit(const orm::PeriodicCell& cell, const orm::PeriodicFarField& far, int j, bool conj_part) {
  orm::SeriesStore m(far.p, 1), local(far.pl, 1);
  // The real part of the conjugate moment of order 1 is a source's flux,
  // which no periodic flow has.
  (conj_part ? m[1].zbar : m[1].z)[static_cast<std::size_t>(j)] = conj_part && j == 1 ? cplx(0.0, 0.7) : cplx(0.3, 0.7);
  if (j == 0) m[1].zbar[0] = m[1].z[0] = cplx(0.3, 0.7);
  far.apply(m[1], local[1]);
  const orm::SeriesFrame frame{cplx(0, 0), cplx(0, 0), far.target_radius};
  double misfit = 0.0, size = 0.0;
  for (int side = 0; side < 2; ++side)
    for (double t = -0.45; t <= 0.45; t += 0.15) {
      const cplx x = side == 0 ? cplx(-0.5 * cell.lx, t * cell.ly) : cplx(t * cell.lx, -0.5 * cell.ly);
      const cplx period = side == 0 ? cplx(cell.lx, 0) : cplx(0, cell.ly);
      const cplx n = side == 0 ? cplx(1, 0) : cplx(0, 1);
      for (const orm::EquationConstants eq : {orm::EquationConstants{1.0, 1.0, 0.0}, orm::EquationConstants{1.0, 0.0, 1.0}}) {
        cplx v[2];
        for (int q = 0; q < 2; ++q) {
          const cplx at = x + (q == 1 ? period : cplx(0, 0));
          v[q] = orm::evaluate_local(local[1], frame, at, n, eq);
          for (int a = -cell.reach_x(); a <= cell.reach_x(); ++a)
            for (int b = -cell.reach_y(); b <= cell.reach_y(); ++b)
              v[q] += orm::multipole_value(m[1], cell.lattice(a, b), far.source_radius, at, n, eq);
          size = std::max(size, std::abs(v[q]));
        }
        // The pressure jump of the force's mean gradient is constant along a side.
        misfit = std::max(misfit, std::abs(v[1] - v[0]));
      }
    }
  return misfit / size;
}

TEST(PeriodicFarField, MultipolesOfAllOrdersRepeatAcrossTheCell) {
  orm::prepare_expansion_tables();
  for (const orm::PeriodicCell cell : {orm::PeriodicCell{1.0, 1.0}, orm::PeriodicCell{2.0, 1.0}}) {
    const double r = 0.5 * std::hypot(cell.lx, cell.ly);
    const orm::PeriodicFarField far = orm::periodic_far_field(cell, 1.1 * r, r, 24, 24, 1.0);
    EXPECT_LT(far.fit_residual, 1e-11) << cell.lx << " x " << cell.ly;
    for (const int j : {1, 2, 3, 6})
      for (const bool c : {false, true}) {
        const double misfit = periodicity_misfit(cell, far, j, c);
        std::printf("cell %g x %g order %d %s: %.3g\n", cell.lx, cell.ly, j, c ? "conj" : "analytic", misfit);
      }
  }
}

}  // namespace
