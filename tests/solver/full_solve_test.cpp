// The whole boundary solve on real models: right-hand side, restarted GMRES
// with the fast operator and both preconditioners (leaf blocks, two-level), compared with a
// dense LU solve of the same discretised system.
#include <ostream>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "dense/blas_lapack.hpp"
#include "operator/operator_models.hpp"
#include "solver/boundary_system.hpp"

namespace orm {
namespace {

using orm_test::LoopModel;

struct SolveCase {
  const char* name;
  double alpha, beta;
  bool mixed_codes;
  bool with_body;
  bool frames = false;   // the top wall and every other run of five body elements in their frames
};

void PrintTo(const SolveCase& c, std::ostream* os) { *os << c.name; }

// A rectangular channel (200 elements) holding a circular body (120 elements,
// clockwise so that its normals point out of the fluid). A closed contour
// with prescribed velocity carries a null vector of the velocity equation
// alone: the traction c*n on it makes no velocity outside it. So the
// conventional formulation (beta = 0) is checked on the channel without the
// body; the traction equation removes that null vector.
LoopModel channel_with_body(const SolveCase& c) {
  LoopModel m;
  m.add_loop(orm_test::rectangle_points(60, 40, 0.0, 1.5, 0.0, 1.0));
  if (c.with_body) m.add_loop(orm_test::circle_points(120, 0.2, 0.65, 0.45, false));
  if (c.mixed_codes) {
    orm_test::mix_codes(m, 7);
  } else {
    // Walls and body at rest or moving, ends loaded: a well-posed mixed problem.
    for (std::size_t i = 0; i < m.elements.size(); ++i) {
      orm_test::TestElement& e = m.elements[i];
      const bool end = i < 200 && (m.nodes[e.a - 1].x == m.nodes[e.b - 1].x);
      e.type_x = e.type_y = end ? 2.0 : 1.0;
      e.value_x = end ? (m.nodes[e.a - 1].x == 0.0 ? 1.0 : -1.0) : (i >= 200 ? 0.3 : 0.0);
      e.value_y = 0.0;
    }
  }
  return m;
}

class FullSolve : public testing::TestWithParam<SolveCase> {};

TEST_P(FullSolve, AgreesWithDenseSolveOfTheSameSystem) {
  const SolveCase c = GetParam();
  LoopModel m = channel_with_body(c);
  orm_test::TestControl control = orm_test::generous_control(static_cast<int>(m.elements.size()), 8, 20, 20);
  control.alpha = c.alpha;
  control.beta = c.beta;
  control.kdim = 30;
  int leaf_iterations = 0;
  for (const PreconditionerKind kind :
       {PreconditionerKind::leaf_blocks, PreconditionerKind::two_level, PreconditionerKind::multilevel}) {
    const char* label = kind == PreconditionerKind::leaf_blocks ? "leaf blocks"
                        : kind == PreconditionerKind::two_level ? "two-level"
                                                                : "multilevel";
    orm_test::ModelBlock mb = orm_test::make_model_block(m.nodes, m.elements, control);
    const WorkBlock& wb = mb.wb;
    const int n = 2 * wb.nelem();
    std::vector<std::uint8_t> frames;
    for (int e = 0; c.frames && e < wb.nelem(); ++e) frames.push_back((e >= 100 && e < 160) || (e >= 200 && e / 5 % 2));

    SystemOptions options;
    options.preconditioner = kind;
    options.frames = frames;
    // A top too small for the model, so that the multilevel kind runs its
    // hierarchy (inner solves, flexible GMRES) on this small model too.
    options.multilevel.levels.top_dim = 24;
    BoundarySystem sys = build_boundary_system(wb, options);
    std::FILE* log = std::tmpfile();
    const GmresResult r = solve(sys, run_solve_options(sys, Report{log, nullptr}));
    std::fclose(log);
    const double tol = wb.tol();
    const std::vector<double> b(wb.u_bnd().begin(), wb.u_bnd().end());
    EXPECT_EQ(r.ierr, 0) << label;
    EXPECT_LT(r.iter, 60) << label << ": the preconditioner should keep the iteration count modest";
    EXPECT_LE(r.err, tol) << label;
    // The coarse correction must not cost iterations, also where the type
    // codes mix velocity and traction unknowns from element to element.
    if (kind == PreconditionerKind::leaf_blocks) leaf_iterations = r.iter;
    else EXPECT_LE(r.iter, leaf_iterations) << label;

    // Dense reference: the same coefficients assembled element by element.
    std::vector<double> a = orm_test::dense_operator_of(wb, frames);
    std::vector<int> pivots(n);
    std::vector<double> x_dense = b;
    ASSERT_EQ(lapack::getrf(a, n, n, pivots), 0);
    ASSERT_EQ(lapack::getrs(a, n, n, pivots, x_dense), 0);
    const double err = orm_test::relative_error(wb.t_bnd(), x_dense);
    std::printf("[ %s, %s ] %d iterations, relative difference to the dense solve %.2e\n", c.name, label, r.iter,
                err);
    EXPECT_LT(err, 1e-5) << label;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, FullSolve,
                         testing::Values(SolveCase{"channel_conventional", 1.0, 0.0, false, false},
                                         SolveCase{"channel_with_body_dual", 1.0, 0.5, false, true},
                                         SolveCase{"mixed_codes_dual", 1.0, 0.3, true, true},
                                         SolveCase{"mixed_codes_in_frames_dual", 1.0, 0.3, true, true, true}),
                         [](const testing::TestParamInfo<SolveCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orm
