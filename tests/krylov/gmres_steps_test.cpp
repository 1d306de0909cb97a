#include "krylov/gmres.hpp"
#include "krylov/gmres_steps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

extern "C" void dgels_(const char* trans, const int* m, const int* n, const int* nrhs, double* a, const int* lda,
                       double* b, const int* ldb, double* work, const int* lwork, int* info, std::size_t trans_len);

namespace orm {
namespace {

std::vector<double> random_values(std::size_t count, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(count);
  for (double& e : v) e = dist(gen);
  return v;
}

double dot(std::span<const double> u, std::span<const double> v) {
  double s = 0.0;
  for (std::size_t i = 0; i < u.size(); ++i) s += u[i] * v[i];
  return s;
}

// min || beta e_1 - H y || over an (L+1) x L upper Hessenberg H, by the
// Givens reduction, against LAPACK's QR least squares.
TEST(GmresSteps, GivensReductionSolvesTheHessenbergLeastSquaresProblem) {
  for (const int L : {1, 3, 6}) {
    SCOPED_TRACE(L);
    const int ld = L + 1;
    std::vector<double> h = random_values(static_cast<std::size_t>(ld) * L, 40u + L);
    for (int k = 0; k < L; ++k)
      for (int i = k + 2; i < ld; ++i) h[i + k * ld] = 0.0;
    const std::vector<double> h_orig = h;
    std::vector<double> q(2 * L);
    const HessenbergFactor hf{h, q, L};
    const double beta = 2.5;

    double prod = 1.0;
    for (int k = 1; k <= L; ++k) {
      ASSERT_TRUE(givens_update(hf, k));
      prod *= hf.s(k);
      EXPECT_NEAR(hf.c(k) * hf.c(k) + hf.s(k) * hf.s(k), 1.0, 1e-15);
    }
    std::vector<double> g(ld, 0.0);
    g[0] = beta;
    hessenberg_solve(hf, L, g);

    std::vector<double> a = h_orig, rhs(ld, 0.0);
    rhs[0] = beta;
    const int nrhs = 1, lwork = 64;
    std::vector<double> work(lwork);
    int info = 0;
    dgels_("N", &ld, &L, &nrhs, a.data(), &ld, rhs.data(), &ld, work.data(), &lwork, &info, 1);
    ASSERT_EQ(info, 0);
    for (int i = 0; i < L; ++i) EXPECT_NEAR(g[i], rhs[i], 1e-12 * (1.0 + std::fabs(rhs[i]))) << i;

    // |beta * prod| is the norm of the least-squares residual.
    double res2 = 0.0;
    for (int i = 0; i < ld; ++i) {
      double r = (i == 0 ? beta : 0.0);
      for (int k = 0; k < L; ++k) r -= h_orig[i + k * ld] * g[k];
      res2 += r * r;
    }
    EXPECT_NEAR(std::fabs(beta * prod), std::sqrt(res2), 1e-12);
  }
}

// The rotation that annihilates t2 under t1: the larger of the two decides
// which ratio is formed, and so the signs of c, s and the new diagonal.
TEST(GmresSteps, GivensRotationOfOneColumn) {
  struct Case {
    double t1, t2, c, s, diag;
  };
  const Case cases[] = {
      {3.0, 0.0, 1.0, 0.0, 3.0},
      {0.0, 3.0, 0.0, -1.0, 3.0},
      {-3.0, 4.0, -0.6, -0.8, 5.0},
      {4.0, -3.0, 0.8, 0.6, 5.0},
      {-4.0, 3.0, 0.8, 0.6, -5.0},
  };
  for (const Case& k : cases) {
    std::vector<double> h = {k.t1, k.t2};
    std::vector<double> q(2);
    const HessenbergFactor hf{h, q, 1};
    EXPECT_TRUE(givens_update(hf, 1));
    EXPECT_DOUBLE_EQ(hf.c(1), k.c) << k.t1 << " " << k.t2;
    EXPECT_DOUBLE_EQ(hf.s(1), k.s) << k.t1 << " " << k.t2;
    EXPECT_DOUBLE_EQ(hf.at(1, 1), k.diag) << k.t1 << " " << k.t2;
  }
}

TEST(GmresSteps, GivensReportsAZeroDiagonal) {
  std::vector<double> h = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};  // 3 x 2
  std::vector<double> q(4);
  const HessenbergFactor hf{h, q, 2};
  EXPECT_FALSE(givens_update(hf, 1));
  EXPECT_EQ(hf.c(1), 1.0);
  EXPECT_EQ(hf.s(1), 0.0);
}

// A new vector that is almost in the span of the basis loses most of its
// length to cancellation. The second pass corrects the projections that
// still move H: here the small one on v_1, whose rounding error would
// otherwise be about 1% of what is left of w.
TEST(GmresSteps, NearlyDependentVectorIsReorthogonalised) {
  const int n = 7;
  std::vector<double> v = random_values(3 * n, 77u);
  const KrylovBasis basis{v, n};
  // Orthonormalise v_1, v_2 and a direction u orthogonal to both (v_3 slot).
  for (int i = 1; i <= 3; ++i) {
    const std::span<double> vi = basis.vec(i);
    for (int pass = 0; pass < 2; ++pass)
      for (int j = 1; j < i; ++j) {
        const double p = dot(basis.vec(j), vi);
        for (int k = 0; k < n; ++k) vi[k] -= p * basis.vec(j)[k];
      }
    const double nrm = std::sqrt(dot(vi, vi));
    for (double& e : vi) e /= nrm;
  }
  std::vector<double> w(n);
  for (int k = 0; k < n; ++k) w[k] = 1e-6 * v[k] + v[n + k] + 1e-14 * v[2 * n + k];
  std::vector<double> hcol(3, 0.0);

  const double snormw = orthogonalize_new_vector(basis, 1, 2, w, hcol);

  EXPECT_NEAR(hcol[0], 1e-6, 1e-15);
  EXPECT_NEAR(hcol[1], 1.0, 1e-15);
  EXPECT_NEAR(snormw, 1e-14, 1e-15);
  EXPECT_NEAR(snormw, std::sqrt(dot(w, w)), 1e-3 * snormw);
  EXPECT_LT(std::fabs(dot(basis.vec(1), w)), 1e-10 * snormw);
}

TEST(GmresSteps, WellSeparatedVectorIsOrthogonalisedInOnePass) {
  const int n = 5;
  std::vector<double> v(2 * n, 0.0);
  v[0] = 1.0;          // v_1 = e_1
  v[n + 1] = 1.0;      // v_2 = e_2
  std::vector<double> w = {2.0, -3.0, 4.0, 0.0, 0.0};
  std::vector<double> hcol(3, 0.0);
  const double snormw = orthogonalize_new_vector(KrylovBasis{v, n}, 1, 2, w, hcol);
  EXPECT_EQ(hcol[0], 2.0);
  EXPECT_EQ(hcol[1], -3.0);
  EXPECT_EQ(snormw, 4.0);
  EXPECT_EQ(w, (std::vector<double>{0.0, 0.0, 4.0, 0.0, 0.0}));
}

// After a full cycle without convergence, D from the basis recurrence is the
// true residual b - A x of the corrected solution.
TEST(GmresSteps, CycleResidualIsTheTrueResidual) {
  const int n = 8, m = 3;
  const std::vector<double> a = [&] {
    std::vector<double> a = random_values(n * n, 9u);
    for (double& e : a) e *= 0.3;
    for (int i = 0; i < n; ++i) a[i + i * n] += 1.0;
    return a;
  }();
  struct Context {
    const std::vector<double>* a;
    int n;
  } ctx{&a, n};
  const SolverOperation apply = [](int n, std::span<const double> u, std::span<double> y, void* c) {
    const auto& A = *static_cast<Context*>(c)->a;
    for (int i = 0; i < n; ++i) {
      y[i] = 0.0;
      for (int j = 0; j < n; ++j) y[i] += A[i + j * n] * u[j];
    }
  };
  const SolverOperation identity = [](int n, std::span<const double> r, std::span<double> z, void*) {
    for (int i = 0; i < n; ++i) z[i] = r[i];
  };

  std::vector<double> rwork(gmres_workspace_size(n, m));
  const GmresWorkspace ws = split_gmres_workspace(rwork, n, m);
  const std::vector<double> b = random_values(n, 10u);
  std::copy(b.begin(), b.end(), ws.r.begin());
  GmresMonitor mon;
  mon.n = n, mon.m = m, mon.korth = m, mon.tol = 1e-15;
  mon.bnrm = std::sqrt(dot(b, b));
  const Report quiet{nullptr, nullptr};
  mon.log = &quiet;

  const CycleOutcome out = gmres_cycle(ws, m, 0, GmresOperations{apply, identity, &ctx}, mon);

  ASSERT_EQ(out.flag, cycle_restart);
  EXPECT_EQ(out.steps, m);
  std::vector<double> az(n);
  apply(n, ws.z, az, &ctx);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(ws.d[i], b[i] - az[i], 1e-14) << i;
  // The cycle's last estimate is the norm of that residual.
  EXPECT_NEAR(mon.err * mon.bnrm, std::sqrt(dot(ws.d, ws.d)), 1e-14);
}

TEST(GmresSteps, WorkspaceSegmentsFollowOneAnother) {
  const int n = 4, m = 2;
  std::vector<double> rwork(gmres_workspace_size(n, m));
  EXPECT_EQ(rwork.size(), 1u + 4 * 8 + 2 * 5);
  const GmresWorkspace ws = split_gmres_workspace(rwork, n, m);
  const double* base = rwork.data();
  EXPECT_EQ(ws.basis.v.data() - base, 0);
  EXPECT_EQ(ws.r.data() - base, 12);           // V: n(m+1)
  EXPECT_EQ(ws.hess.h.data() - base, 17);      // R: n+1
  EXPECT_EQ(ws.hess.q.data() - base, 23);      // H: m(m+1)
  EXPECT_EQ(ws.d.data() - base, 27);           // Q: 2m
  EXPECT_EQ(ws.w.data() - base, 31);
  EXPECT_EQ(ws.xl.data() - base, 35);
  EXPECT_EQ(ws.z.data() - base, 39);
  EXPECT_EQ(ws.z.data() + ws.z.size(), base + rwork.size());
}

TEST(GmresLog, LineLayouts) {
  struct Case {
    std::string line, expected;
  };
  const Case cases[] = {
      {gmres_log_header1(10, 10, 200, 0), " Generalized Minimum Residual( 10 10) for N, ITOL =   200    0"},
      // Counts of large models widen their fields instead of showing asterisks.
      {gmres_log_header1(10, 10, 123456, 0), " Generalized Minimum Residual( 10 10) for N, ITOL = 123456    0"},
      {gmres_log_header1(1000, 1000, 2000000, 0),
       " Generalized Minimum Residual(10001000) for N, ITOL = 2000000    0"},
      {gmres_log_header2(), " ITER   Natural Err Est   Error Estimate"},
      {gmres_log_iteration(0, 1.0, 1.0), "    0    0.1000000D+01    0.1000000D+01"},
      {gmres_log_iteration(17, 0.0015, 0.0015), "   17    0.1500000D-02    0.1500000D-02"},
      {gmres_log_iteration(9999, 1.234567e-101, 1.234567e-101), " 9999    0.1234567-100    0.1234567-100"},
      {gmres_log_iteration(10000, 0.5, 0.5), " 10000    0.5000000D+00    0.5000000D+00"},
      {gmres_log_iteration(3, std::nan(""), std::nan("")), "    3              NaN              NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, c.expected);
}

}  // namespace
}  // namespace orm
