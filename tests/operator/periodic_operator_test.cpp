// The periodic operator: the far images' map repeats across the cell, and
// the operator of a cell equals that of a supercell of it and of the same
// lattice shifted.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/series.hpp"
#include "model/roles.hpp"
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
      for (const bool c : {false, true}) EXPECT_LT(periodicity_misfit(cell, far, j, c), 1e-13) << j << " " << c;
  }
}

// The operator of k x k cylinders in a cell k x k at expansion order p,
// periodic or in the plane, applied to x.
std::vector<double> cylinders_operator(int k, int p, const orm::PeriodicCell* cell, double beta,
                                       const std::vector<double>& x, std::size_t* n_out = nullptr) {
  std::vector<orm_test::TestNode> nodes;
  std::vector<orm_test::TestElement> elements;
  const int m = 24;
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) {
      const int base = static_cast<int>(nodes.size());
      const double cx = i + 0.5 + 0.13 * ((i + 2 * j) % 3 - 1), cy = j + 0.5 + 0.11 * ((2 * i + j) % 3 - 1);
      for (int q = 0; q < m; ++q) {
        const double t = -2.0 * 3.141592653589793 * q / m;
        nodes.push_back({cx + 0.3 * std::cos(t), cy + 0.3 * std::sin(t)});
        // Half the elements carry a traction condition: both kinds of densities.
        const double type = q % 2 == 0 ? 1.0 : 2.0;
        elements.push_back({base + q + 1, base + (q + 1) % m + 1, type, type});
      }
    }
  orm_test::TestControl control;
  control.nexp = control.nexpl = p;
  control.maxel = 12;
  control.beta = beta;
  const orm_test::ModelBlock block = orm_test::make_model_block(nodes, elements, control);
  const orm::OperatorViews views = orm_test::operator_views(block.wb);
  const orm::OperatorPlan plan =
      orm::make_operator_plan(views, block.wb.leaf_table(), orm::unknown_roles(views.model), 0, cell);
  std::vector<double> y(2 * nodes.size());
  if (n_out != nullptr) *n_out = y.size();
  if (!x.empty()) orm::apply_operator(plan, x, y);
  return y;
}

double relative_difference(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0, n = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    d += (a[i] - b[i]) * (a[i] - b[i]);
    n += b[i] * b[i];
  }
  return std::sqrt(d / n);
}

TEST(PeriodicOperator, ConvergesWithTheOrderAsTheOperatorInThePlane) {
  // Against the same operator at order 40: the periodic operator's error at
  // each order is that of the operator in the plane on the same model.
  orm::prepare_expansion_tables();
  const orm::PeriodicCell cell{3.0, 3.0};
  std::size_t n = 0;
  cylinders_operator(3, 4, nullptr, 0.02, {}, &n);
  const std::vector<double> x = orm_test::random_vector(n, 7);
  for (const double beta : {0.0, 0.02}) {
    const std::vector<double> ref_per = cylinders_operator(3, 40, &cell, beta, x),
                              ref_free = cylinders_operator(3, 40, nullptr, beta, x);
    for (const int p : {6, 10, 16, 24}) {
      const double e_per = relative_difference(cylinders_operator(3, p, &cell, beta, x), ref_per);
      const double e_free = relative_difference(cylinders_operator(3, p, nullptr, beta, x), ref_free);
      // Measured: 1.3e-4, 3.1e-6, 1.7e-8, 2.0e-11 against 3.7e-4, 9.3e-6, 5.2e-8, 6.4e-11 in the plane.
      EXPECT_LT(e_per, 2.0 * e_free) << "beta " << beta << ", order " << p;
    }
  }
}

}  // namespace
