// The multilevel preconditioner: nested levels, level operators that agree
// with the dense coarse matrix and with the fast operator on their spaces,
// exactness on the finest coarse space, and iteration counts that depend on
// the hierarchy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <omp.h>

#include "base/progress.hpp"
#include "base/views.hpp"
#include "krylov/gmres.hpp"
#include "solver/boundary_system.hpp"
#include "operator/apply_operator.hpp"
#include "operator/operator_models.hpp"
#include "coarse/coarse_top_matrix.hpp"
#include "precond/multilevel.hpp"

namespace orm {
namespace {

using orm_test::channel_control;
using orm_test::channel_with_cylinders;
using orm_test::LoopModel;

// A top too small for the bodies to keep groups of their own, so that even a
// small model has a hierarchy of levels (bodies gathered above the finest).
MultilevelOptions small_levels() {
  MultilevelOptions o;
  o.levels.first_members = 8;
  o.levels.top_dim = 20;
  o.levels.coarsening = 3.0;
  o.levels.hierarchy = true;
  o.hierarchy_with_beta = true;
  return o;
}

TEST(Multilevel, LevelsAreNestedAndTheirOperatorsAgreeWithTheFastOperator) {
  const LoopModel m = channel_with_cylinders(3, 16);
  orm_test::TestControl control = channel_control(m, 20);
  control.beta = 1e-3;   // small against the cylinders: they carry normal columns
  orm_test::ModelBlock mb = orm_test::make_model_block(m.nodes, m.elements, control);
  const WorkBlock& wb = mb.wb;
  const std::size_t n = 2 * static_cast<std::size_t>(wb.nelem());
  const OperatorPlan plan = orm_test::operator_plan(wb, std::size_t{1} << 40);
  Multilevel ml = setup_multilevel(plan.v.model, plan.v.tree, plan.roles, plan.v.eq, small_levels());
  ASSERT_GE(ml.levels.size(), 2u);
  ASSERT_TRUE(ml.active);
  // beta small and > 0: the nine cylinders of the finest level carry their
  // normal columns as well, which the checks below include.
  const std::vector<char>& normal = ml.levels.front().space.group_has_nrm;
  EXPECT_EQ(std::count(normal.begin(), normal.end(), 1), 9);
  for (std::size_t l = 0; l < ml.levels.size(); ++l) {
    MultilevelLevel& lv = ml.levels[l];
    const CoarseSpace& cs = lv.space;
    EXPECT_EQ(cs.group_start.back(), wb.nelem());
    const std::vector<double> c = orm_test::random_vector(static_cast<std::size_t>(cs.ndof), 7 + l);
    std::vector<double> zc(n), back(c.size()), a_zc(n), fast(c.size());
    // Z_l has orthonormal columns.
    coarse_prolong(cs, c, zc);
    coarse_restrict(cs, zc, back);
    EXPECT_LT(orm_test::relative_error(back, c), 1e-13) << "level " << l;
    // Z_{l+1} lies in the span of Z_l: Z_l Z_l^T (Z_{l+1} c') = Z_{l+1} c'.
    if (l + 1 < ml.levels.size()) {
      const CoarseSpace& up = ml.levels[l + 1].space;
      const std::vector<double> cu = orm_test::random_vector(static_cast<std::size_t>(up.ndof), 3 + l);
      std::vector<double> zu(n), proj(c.size()), again(n);
      coarse_prolong(up, cu, zu);
      coarse_restrict(cs, zu, proj);
      coarse_prolong(cs, proj, again);
      EXPECT_LT(orm_test::relative_error(again, zu), 1e-12) << "level " << l;
    }
    // Z_l^T A Z_l c through the fast operator.
    apply_operator(plan, zc, a_zc);
    coarse_restrict(cs, a_zc, fast);
    if (l + 1 < ml.levels.size()) {
      // The level's operator (close blocks and series) against the fast one
      // and against the dense coarse matrix of the same maps.
      std::vector<double> y(c.size());
      apply_galerkin(cs, lv.op, lv.galerkin, c, y);
      const double diff = orm_test::relative_error(y, fast);
      std::printf("[ level %zu, dim %d ] A_l c against Z^T A Z c: %.2e\n", l, cs.ndof, diff);
      EXPECT_LT(diff, 1e-4) << "level " << l;
    } else {
      // The top's matrix from the level below (its Galerkin blocks and
      // series) against the fast operator, and the same from the top's own
      // integrals, which it replaces.
      MultilevelLevel& below = ml.levels[l - 1];
      const CoarseMatrixOptions rule = small_levels().hierarchy_matrix;
      CoarseMatrixOptions pairs_only = rule;
      pairs_only.close_blocks = false;
      const CoarseOperator top_op = build_coarse_operator(cs, plan.v.model, plan.v.eq, pairs_only);
      const std::vector<double> from_below =
          top_matrix_from_level_below(below.space, below.op, below.galerkin, cs, top_op, below.to_coarser, rule);
      const std::vector<double> own = coarse_matrix(cs, build_coarse_operator(cs, plan.v.model, plan.v.eq, rule));
      const std::size_t nd = c.size();
      std::vector<double> eb(nd, 0.0), eo(nd, 0.0);
      for (std::size_t j = 0; j < nd; ++j)
        for (std::size_t i = 0; i < nd; ++i) {
          eb[i] += from_below[i + j * nd] * c[j];
          eo[i] += own[i + j * nd] * c[j];
        }
      const double diff = orm_test::relative_error(eb, fast), own_diff = orm_test::relative_error(eo, fast);
      std::printf("[ top, dim %d ] E c against Z^T A Z c: %.2e from the level below, %.2e from its own integrals (%.1e apart)\n",
                  cs.ndof, diff, own_diff, orm_test::relative_error(eb, eo));
      EXPECT_LT(diff, 1e-4);
      // With every pair of top groups close and every pair of groups below
      // that is not close there taken through the clusters, the top's
      // matrix is P^T A_f P to rounding, A_f as the inner solves apply it.
      CoarseMatrixOptions all_close = pairs_only;
      all_close.separation = 1e-3;
      const std::vector<double> exact = top_matrix_from_level_below(
          below.space, below.op, below.galerkin, cs, build_coarse_operator(cs, plan.v.model, plan.v.eq, all_close),
          below.to_coarser, all_close);
      std::vector<double> pc(static_cast<std::size_t>(below.space.ndof)), apc(pc.size()), ptapc(nd), ec(nd, 0.0);
      transfer_prolong(below.space, cs, below.to_coarser, c, pc);
      apply_galerkin(below.space, below.op, below.galerkin, pc, apc);
      transfer_restrict(below.space, cs, below.to_coarser, apc, ptapc);
      for (std::size_t j = 0; j < nd; ++j)
        for (std::size_t i = 0; i < nd; ++i) ec[i] += exact[i + j * nd] * c[j];
      EXPECT_LT(orm_test::relative_error(ec, ptapc), 1e-12);
    }
  }
}

TEST(Multilevel, LevelOperatorEqualsTheDenseCoarseMatrix) {
  const LoopModel m = channel_with_cylinders(2, 24);
  orm_test::ModelBlock mb = orm_test::make_model_block(m.nodes, m.elements, channel_control(m, 20));
  const OperatorPlan plan = orm_test::operator_plan(mb.wb);
  const std::vector<CoarseSpace> levels =
      build_coarse_levels(plan.v.model, plan.v.tree, plan.roles, {8.0, 3.0, 12, true, true});
  ASSERT_GE(levels.size(), 2u);
  const CoarseSpace& cs = levels.front();
  CoarseOperator op = build_coarse_operator(cs, plan.v.model, plan.v.eq, {});
  const CoarseGalerkin gk = galerkin_close_blocks(cs, op);
  const std::vector<double> e = coarse_matrix(cs, op);
  const std::size_t nd = static_cast<std::size_t>(cs.ndof);
  const std::vector<double> c = orm_test::random_vector(nd, 5);
  std::vector<double> y(nd), ec(nd, 0.0);
  apply_galerkin(cs, op, gk, c, y);
  for (std::size_t j = 0; j < nd; ++j)
    for (std::size_t i = 0; i < nd; ++i) ec[i] += e[i + j * nd] * c[j];
  EXPECT_LT(orm_test::relative_error(y, ec), 1e-12);
}

// Solution and iterations of the multilevel solve with `threads` threads,
// on a block of its own (the solve overwrites the prescribed values with the
// right-hand side).
struct MultilevelRun {
  int iterations = 0;
  std::vector<double> u, t;
};

MultilevelRun multilevel_run(const LoopModel& m, const orm_test::TestControl& control,
                             const MultilevelOptions& options, int threads) {
  orm_test::ModelBlock mb = orm_test::make_model_block(m.nodes, m.elements, control);
  const int before = omp_get_max_threads();
  omp_set_num_threads(threads);
  SystemOptions so;
  so.preconditioner = PreconditionerKind::multilevel;
  so.multilevel = options;
  BoundarySystem sys = build_boundary_system(mb.wb, so);
  const GmresResult r = solve(sys, run_solve_options(sys, Report{nullptr, nullptr}));
  omp_set_num_threads(before);
  EXPECT_EQ(r.ierr, 0);
  return {r.iter, {mb.wb.u_bnd().begin(), mb.wb.u_bnd().end()}, {mb.wb.t_bnd().begin(), mb.wb.t_bnd().end()}};
}

TEST(Multilevel, RemovingTheDeeperLevelFromTheTopCostsIterations) {
  // A cylinder (200 elements, moving) between the walls of a closed box of
  // 2400 elements, beta 0, tol 1e-8: the contour pieces of the deepest tree
  // level that fits the top, refined into their parts one level deeper
  // while they fit, against the same top without that deeper level.
  LoopModel m;
  m.add_loop(orm_test::rectangle_points(900, 300, -1.5, 1.5, -0.5, 0.5));
  const std::size_t walls = m.elements.size();
  m.add_loop(orm_test::circle_points(200, 0.25, 0.0, 0.0, false));
  for (std::size_t i = 0; i < m.elements.size(); ++i) {
    m.elements[i].type_x = m.elements[i].type_y = 1.0;
    m.elements[i].value_x = i < walls ? 0.0 : 1.0;
    m.elements[i].value_y = 0.0;
  }
  orm_test::TestControl control = orm_test::generous_control(static_cast<int>(m.elements.size()), 10, 20, 20);
  control.alpha = 1.0;
  control.beta = 0.0;
  control.kdim = 30;
  control.tol = 1e-8;
  MultilevelOptions with, without;
  with.levels.fill = true;
  without.levels.fill = false;
  const int with_level = multilevel_run(m, control, with, 2).iterations;
  const int without_level = multilevel_run(m, control, without, 2).iterations;
  std::printf("[ box of 2600 elements ] with the deeper level %d iterations, without it %d\n", with_level,
              without_level);
  EXPECT_LT(with_level + 3, without_level);
}

TEST(Multilevel, BodiesOfTheirOwnBelowTheTopSaveIterationsAndRepeatForAnyThreadCount) {
  // 36 cylinders in a channel with a top of 60 columns: the hierarchy gives
  // every cylinder its own three columns, solved by the inner Krylov cycle,
  // under the top that gathers them. Against the two-level preconditioner
  // whose coarse space is that top alone (the finest level removed).
  const LoopModel m = channel_with_cylinders(6, 12, 120, 80);
  orm_test::TestControl control = channel_control(m, 30);
  control.beta = 0.0;
  control.tol = 1e-8;
  MultilevelOptions o;
  o.levels.hierarchy = true;
  o.levels.top_dim = 60;
  const MultilevelRun one = multilevel_run(m, control, o, 1);

  SystemOptions top_alone;
  top_alone.preconditioner = PreconditionerKind::two_level;
  top_alone.two_level.max_coarse_dim = 60;
  orm_test::ModelBlock mb = orm_test::make_model_block(m.nodes, m.elements, control);
  BoundarySystem sys = build_boundary_system(mb.wb, top_alone);
  const GmresResult r = solve(sys, run_solve_options(sys, Report{nullptr, nullptr}));
  EXPECT_EQ(r.ierr, 0);
  std::printf("[ 36 cylinders ] bodies of their own: %d iterations, the top alone: %d\n", one.iterations, r.iter);
  EXPECT_LT(one.iterations + 5, r.iter);

  // The inner solves and the flexible outer one: the same bits for 1, 2, 3 threads.
  for (int threads : {2, 3}) {
    const MultilevelRun other = multilevel_run(m, control, o, threads);
    EXPECT_EQ(other.iterations, one.iterations) << threads;
    EXPECT_TRUE(other.u == one.u && other.t == one.t) << threads << " threads";
  }
}

TEST(Multilevel, NormalColumnsOfTheBodiesSaveIterationsWhenBetaIsPositive) {
  // 36 cylinders with the velocity prescribed and a small beta: the normal
  // density of every cylinder is an eigenvector of eigenvalue O(beta), one
  // slow mode per body that GMRES must otherwise find one by one.
  const LoopModel m = channel_with_cylinders(6, 12, 120, 80);
  orm_test::TestControl control = channel_control(m, 30);
  control.beta = 1e-3;
  control.tol = 1e-8;
  MultilevelOptions with, without;
  with.levels.top_dim = without.levels.top_dim = 60;
  without.normal_with_beta = false;
  // The inner solves are no phases of the run: the outer solve's one cycle is.
  ProgressSettings quiet;
  quiet.stream = std::tmpfile();
  enable_progress(quiet);
  const int with_normal = multilevel_run(m, control, with, 2).iterations;
  disable_progress();
  std::fclose(quiet.stream);
  int cycles = 0;
  for (const PhaseTime& phase : phase_times()) cycles += phase.name.starts_with("GMRES cycle") ? 1 : 0;
  EXPECT_EQ(cycles, 1);
  const int without_normal = multilevel_run(m, control, without, 2).iterations;
  std::printf("[ 36 cylinders, beta 1e-3 ] with normal columns %d iterations, without %d\n", with_normal,
              without_normal);
  EXPECT_LT(with_normal + 5, without_normal);
}

}  // namespace
}  // namespace orm
