// The multilevel preconditioner: nested levels, level operators that agree
// with the dense coarse matrix and with the fast operator on their spaces,
// exactness on the finest coarse space, and iteration counts that depend on
// the hierarchy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include <omp.h>
#include <unistd.h>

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
  o.levels.wall_members = 8;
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
  Multilevel ml = setup_multilevel(plan.v.model, plan.v.tree, plan.roles, plan.v.eq, SystemCouplings{}, small_levels());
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
      // The level's operator (close blocks and series) against the fast
      // one: to the accuracy its series are chosen for (1e-3, the inner
      // solves' tolerance).
      std::vector<double> y(c.size());
      apply_galerkin(cs, lv.op, lv.galerkin, c, y);
      const double diff = orm_test::relative_error(y, fast);
      std::printf("[ level %zu, dim %d ] A_l c against Z^T A Z c: %.2e\n", l, cs.ndof, diff);
      EXPECT_LT(diff, small_levels().hierarchy_matrix.accuracy) << "level " << l;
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
      build_coarse_levels(plan.v.model, plan.v.tree, plan.roles, {.wall_members = 8.0, .coarsening = 3.0, .top_dim = 12});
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
  // slow mode per body that GMRES must otherwise find one by one. A body
  // whole in one group block is solved with its mode there; cut into
  // pieces, only the pieces' normal columns carry it.
  const LoopModel m = channel_with_cylinders(6, 12, 120, 80);
  orm_test::TestControl control = channel_control(m, 30);
  control.beta = 1e-4;
  control.tol = 1e-8;
  MultilevelOptions with, without;
  with.levels.top_dim = without.levels.top_dim = 60;
  with.levels.whole_body = without.levels.whole_body = 8;
  with.levels.body_members = without.levels.body_members = 4;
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
  std::printf("[ 36 cylinders, beta 1e-4 ] with normal columns %d iterations, without %d\n", with_normal,
              without_normal);
  EXPECT_LT(with_normal + 3, without_normal);
}

}  // namespace
}  // namespace orm

namespace orm {
namespace {

// n cylinders of m elements (radius r) at fixed pseudo-random places in the
// box [-1, 1]^2 (walls of `walls` elements per side at rest), centres at
// least 5 r apart and 2.5 r from the walls, every cylinder moving with
// velocity (0, -0.3): a small cloud in a closed container.
LoopModel cloud_in_box(int n, int m, int walls, bool outflow = false) {
  LoopModel model;
  model.add_loop(orm_test::rectangle_points(walls, walls, -1.0, 1.0, -1.0, 1.0));
  const std::size_t wall_elements = model.elements.size();
  const double r = 0.25 / std::sqrt(static_cast<double>(n));
  std::vector<std::pair<double, double>> centres;
  std::uint64_t state = 12345;
  const auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) * 0x1.0p-53;
  };
  while (static_cast<int>(centres.size()) < n) {
    const double x = -1.0 + 2.5 * r + (2.0 - 5.0 * r) * next(), y = -1.0 + 2.5 * r + (2.0 - 5.0 * r) * next();
    bool clear = true;
    for (const auto& [cx, cy] : centres) clear = clear && std::hypot(x - cx, y - cy) >= 5.0 * r;
    if (clear) centres.push_back({x, y});
  }
  for (const auto& [cx, cy] : centres) model.add_loop(orm_test::circle_points(m, r, cx, cy, false));
  for (std::size_t i = 0; i < model.elements.size(); ++i) {
    orm_test::TestElement& e = model.elements[i];
    const bool open = outflow && i < wall_elements && model.nodes[e.a - 1].x == 1.0 && model.nodes[e.b - 1].x == 1.0;
    e.type_x = e.type_y = open ? 2.0 : 1.0;
    e.value_x = 0.0;
    e.value_y = i < wall_elements ? 0.0 : -0.3;
  }
  return model;
}

orm_test::TestControl cloud_control(const LoopModel& m, double beta) {
  orm_test::TestControl control = orm_test::generous_control(static_cast<int>(m.elements.size()), 10, 16, 16);
  control.beta = beta;
  control.kdim = 30;
  control.tol = 1e-6;
  return control;
}

TEST(Multilevel, ShortWallPiecesNextToBodiesSaveIterations) {
  // Bodies one wall element from coarse walls: pieces of wall as long as
  // 16 elements leave what a body does to the wall beside it to GMRES.
  const LoopModel m = cloud_in_box(60, 12, 25, true);
  const orm_test::TestControl control = cloud_control(m, 2e-4);
  MultilevelOptions adaptive, long_pieces;
  long_pieces.levels.wall_members = 16.0;
  const int short_its = multilevel_run(m, control, adaptive, 2).iterations;
  const int long_its = multilevel_run(m, control, long_pieces, 2).iterations;
  std::printf("[ 60 cylinders in a box ] wall pieces by distance %d iterations, of 16 elements %d\n", short_its,
              long_its);
  EXPECT_LT(short_its + 3, long_its);
}

TEST(Multilevel, CompletedPressureModeOfAClosedContainerMakesTheForcesReliable) {
  // Velocities prescribed all round: a constant pressure is an exact null
  // vector of the equations for any beta, which the expansions' error turns
  // into a tiny eigenvalue whose mode (not quite the normal density) the
  // solve then amplifies into the forces. Completed, the solve fixes the
  // pressure level (the mean normal traction over the boundary, weighted by
  // length, is zero) and the forces on the bodies change with the order of
  // the expansions only by its accuracy; left singular they change by 1e-3.
  const LoopModel m = cloud_in_box(60, 12, 25);
  orm_test::TestControl control = cloud_control(m, 2e-4);
  control.tol = 1e-10;
  struct Outcome {
    int iterations = 0;
    double mean_normal = 0.0, scale = 0.0;
    std::vector<double> force;
  };
  const auto run = [&](const NullModes* modes, int order) {
    control.nexp = control.nexpl = order;
    orm_test::ModelBlock mb = orm_test::make_model_block(m.nodes, m.elements, control);
    SystemOptions so;
    so.null_modes = modes;
    BoundarySystem sys = build_boundary_system(mb.wb, so);
    Outcome o;
    o.iterations = solve(sys, run_solve_options(sys, Report{nullptr, nullptr})).iter;
    const ModelView model = model_view(mb.wb);
    const TreeView tree = tree_view(mb.wb);
    o.force.assign(2 * 60, 0.0);
    for (int p = 1; p <= model.nelem; ++p) {
      const int e = tree.elem_order[p - 1];
      const cplx t = pair_at(mb.wb.t_bnd(), p), n = model.normal(e);
      const double len = std::abs(model.end_of(e) - model.start_of(e));
      o.mean_normal += (t.real() * n.real() + t.imag() * n.imag()) * len;
      o.scale += std::abs(t) * len;
      if (e > 100) {   // the cylinders, 12 elements each after the 100 wall elements
        o.force[static_cast<std::size_t>(2 * ((e - 101) / 12))] -= t.real() * len;
        o.force[static_cast<std::size_t>(2 * ((e - 101) / 12) + 1)] -= t.imag() * len;
      }
    }
    return o;
  };
  const NullModes none;
  const Outcome completed = run(nullptr, 16), completed24 = run(nullptr, 24);
  const Outcome left = run(&none, 16), left24 = run(&none, 24);
  const double completed_change = orm_test::relative_error(completed.force, completed24.force);
  const double left_change = orm_test::relative_error(left.force, left24.force);
  std::printf("[ 60 cylinders in a closed box ] pressure completed: %d iterations, forces %.1e apart from order 16 "
              "to 24; left singular: %d iterations, %.1e apart\n",
              completed.iterations, completed_change, left.iterations, left_change);
  EXPECT_LE(completed.iterations, left.iterations);
  EXPECT_LT(std::abs(completed.mean_normal), 1e-6 * completed.scale);
  EXPECT_LT(completed_change, 1e-6);
  EXPECT_GT(left_change, 100 * completed_change);
}

TEST(MultilevelDeathTest, BetaZeroBodiesWholeInABlockNeedTheirCompletion) {
  // With beta = 0 the normal traction of every closed body of prescribed
  // velocity is free: a body whole in one group block makes it singular
  // unless the system completes the mode, and the message says so.
  const LoopModel m = cloud_in_box(12, 8, 10);
  const orm_test::TestControl control = cloud_control(m, 0.0);
  orm_test::ModelBlock completed = orm_test::make_model_block(m.nodes, m.elements, control);
  BoundarySystem sys = build_boundary_system(completed.wb, SystemOptions{});
  const GmresResult r = solve(sys, run_solve_options(sys, Report{nullptr, nullptr}));
  EXPECT_EQ(r.ierr, 0);
  EXPECT_LT(r.iter, 20);
  const NullModes none;
  EXPECT_EXIT(
      {
        dup2(2, 1);
        orm_test::ModelBlock mb = orm_test::make_model_block(m.nodes, m.elements, control);
        SystemOptions so;
        so.null_modes = &none;
        build_boundary_system(mb.wb, so);
      },
      testing::ExitedWithCode(1),
      "is singular; it holds the whole of contour [0-9]+ .elements [0-9]+-[0-9]+., whose velocity is prescribed all round");
}

}  // namespace
}  // namespace orm
