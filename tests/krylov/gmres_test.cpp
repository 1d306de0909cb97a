/*
 * Runs gmres_solve on small dense systems held in memory and checks the answers against LAPACK's
 * direct solution, along with iteration counts, log text and the order of callbacks. A system
 * built by near_identity reaches the solver as the context pointer of apply_dense and
 * precond_diagonal, and both append a letter to its calls string. That string is never cleared, so
 * the checks on it need a fresh system for each solve. run_gmres gathers what the solver returns
 * and prints into a SolveRun, which the tests then read.
 */
#include "krylov/gmres.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/random_vector.hpp"
#include "support/text_lines.hpp"

// Fortran routine: arguments go by pointer and matrices are column-major. It overwrites a with its
// LU factors and b with the solution.
extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
                       const int* ldb, int* info);

namespace orm {
namespace {

// A dense system that the solver sees only through its two operations.
struct DenseSystem {
  int n = 0;
  std::vector<double> a;       // column-major n x n
  std::vector<double> m_diag;  // M = diag(m_diag); all ones for no preconditioning
  std::string calls;           // 'A' per operator application, 'P' per preconditioner solve
};

// Writes y while still reading u, so the two spans must not overlap. Entry (i, j) sits at i + j*n,
// for example (2, 3) with n = 16 at 50.
void apply_dense(int n, std::span<const double> u, std::span<double> y, void* context) {
  DenseSystem& s = *static_cast<DenseSystem*>(context);
  s.calls += 'A';
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j) sum += s.a[i + static_cast<std::size_t>(j) * n] * u[j];
    y[i] = sum;
  }
}

// Divides entry by entry, so m_diag must hold no zero.
void precond_diagonal(int n, std::span<const double> r, std::span<double> z, void* context) {
  DenseSystem& s = *static_cast<DenseSystem*>(context);
  s.calls += 'P';
  for (int i = 0; i < n; ++i) z[i] = r[i] / s.m_diag[i];
}

// I + spread * R / sqrt(n), R uniform in (-1, 1): eigenvalues within about
// 0.58 * spread of 1; columns scaled by 10^(j mod 5 - 2) when asked, which
// right Jacobi preconditioning undoes.
DenseSystem near_identity(int n, double spread, unsigned seed, bool scaled_columns = false) {
  DenseSystem s;
  s.n = n;
  s.a.assign(static_cast<std::size_t>(n) * n, 0.0);
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) s.a[i + static_cast<std::size_t>(j) * n] = (i == j) + spread * dist(gen) / std::sqrt(n);
  // Scaling follows the random draws, so a seed gives the same underlying matrix with or without
  // it. The factors run 0.01, 0.1, 1, 10, 100 and start again at column 5.
  if (scaled_columns)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) s.a[i + static_cast<std::size_t>(j) * n] *= std::pow(10.0, j % 5 - 2);
  s.m_diag.assign(n, 1.0);
  return s;
}

// Copies the diagonal as it stands, so call it once the matrix has its final values. A column
// scaled by 100 has a diagonal near 100, and dividing by that brings the column back to about unit
// size.
void use_jacobi(DenseSystem& s) {
  for (int i = 0; i < s.n; ++i) s.m_diag[i] = s.a[i + static_cast<std::size_t>(i) * s.n];
}

using orm_test::lines_of;
using orm_test::random_vector;

// Works on copies of the matrix and of b because dgesv_ overwrites both; the system stays intact
// for the solve under test and its calls string gains nothing.
std::vector<double> dense_solution(const DenseSystem& s, std::vector<double> b) {
  std::vector<double> a = s.a;
  std::vector<int> ipiv(s.n);
  const int nrhs = 1;
  int info = 0;
  dgesv_(&s.n, &nrhs, a.data(), &s.n, ipiv.data(), b.data(), &s.n, &info);
  EXPECT_EQ(info, 0);
  return b;
}

double max_abs_diff(const std::vector<double>& u, const std::vector<double>& v) {
  double d = 0.0;
  for (std::size_t i = 0; i < u.size(); ++i) d = std::max(d, std::fabs(u[i] - v[i]));
  return d;
}

double max_abs(const std::vector<double>& u) {
  double d = 0.0;
  for (double e : u) d = std::max(d, std::fabs(e));
  return d;
}

class MemStream {
 public:
  MemStream() : stream_(open_memstream(&buf_, &len_)) {}
  // The stream is closed first because closing can still write to the buffer, which the caller of
  // open_memstream has to free.
  ~MemStream() {
    std::fclose(stream_);
    std::free(buf_);
  }
  MemStream(const MemStream&) = delete;
  MemStream& operator=(const MemStream&) = delete;
  std::FILE* stream() const { return stream_; }
  // The buffer pointer and length are current only after a flush or close, hence the flush before
  // reading them.
  std::string text() {
    std::fflush(stream_);
    return std::string(buf_, len_);
  }

 private:
  char* buf_ = nullptr;
  std::size_t len_ = 0;
  // Declared after buf_ and len_ so that it is initialised last; otherwise their initialisers
  // would overwrite whatever open_memstream had stored in them.
  std::FILE* stream_;
};

struct SolveRun {
  GmresResult result;
  std::vector<double> x;
  // Tolerance as the solver reports it back, which differs from the requested one when that was 0.
  double tol = 0.0;
  std::string log;
  std::string console;
};

// Calls the solver as the solve driver does: restart length and korth both
// kdim, no scaling, right preconditioning, 10 restarts, and a workspace of
// 1 + n(kdim+6) + kdim(kdim+3) reals unless `lsolvr` is given.
SolveRun run_gmres(DenseSystem& s, const std::vector<double>& b, int kdim, double tol,
                   std::vector<double> x0 = {}, long long lsolvr = -1) {
  const int n = s.n;
  if (x0.empty()) x0.assign(n, 0.0);
  // For n = 16 and kdim = 16 this gives 1 + 352 + 304 = 657. It uses kdim as passed, before the
  // solver adjusts it.
  if (lsolvr < 0) lsolvr = 1 + static_cast<long long>(n) * (kdim + 6) + static_cast<long long>(kdim) * (kdim + 3);
  // The nonzero fill means a solver that counted on zeroed workspace would not find it here.
  std::vector<double> rwork(lsolvr, -7.0);
  MemStream file, console;
  SolveRun run;
  run.x = std::move(x0);
  run.result = gmres_solve(n, b, run.x, {apply_dense, precond_diagonal, &s}, GmresOptions{kdim, kdim, 10, tol},
                           rwork, Report{file.stream(), console.stream()});
  run.tol = run.result.tol;
  run.log = file.text();
  run.console = console.text();
  return run;
}

// Iteration numbers of the log lines after the two header lines.
std::vector<int> logged_iterations(const std::string& log) {
  std::vector<int> its;
  const std::vector<std::string> lines = lines_of(log);
  for (std::size_t i = 2; i < lines.size(); ++i) its.push_back(std::stoi(lines[i].substr(0, 5)));
  return its;
}

TEST(GmresSolve, ConvergesToTheDenseSolution) {
  struct Case {
    const char* name;
    int n, kdim;
    bool scaled_jacobi;
  };
  const Case cases[] = {
      {"one cycle", 16, 16, false},
      {"restarts", 24, 3, false},
      {"restarts with Jacobi", 30, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DenseSystem s = near_identity(c.n, 0.5, 11u + c.n, c.scaled_jacobi);
    if (c.scaled_jacobi) use_jacobi(s);
    const std::vector<double> b = random_vector(c.n, 5u);
    const std::vector<double> x_ref = dense_solution(s, b);

    const SolveRun run = run_gmres(s, b, c.kdim, 1e-12);

    EXPECT_EQ(run.result.ierr, 0);
    EXPECT_LE(run.result.err, 1e-12);
    // The tolerance bounds the residual, not the error in x, so the error gets a hundred times
    // more room.
    EXPECT_LE(max_abs_diff(run.x, x_ref), 1e-10 * max_abs(x_ref));
    EXPECT_EQ(run.log, run.console);

    // Every cycle logs its starting estimate and one line per step, and
    // restarts repeat the iteration number k*m.
    const std::vector<int> its = logged_iterations(run.log);
    // A cycle logs one line more than its steps, so lines minus iterations gives the cycles. With
    // kdim 3 and 7 iterations the log reads 0 1 2 3, 3 4 5 6, 6 7: ten lines, three cycles, and a
    // last cycle of 7 - 2*3 = 1 step.
    const int cycles = static_cast<int>(its.size()) - run.result.iter;
    std::vector<int> expected;
    for (int k = 0; k < cycles; ++k) {
      const int steps = k + 1 < cycles ? c.kdim : run.result.iter - k * c.kdim;
      for (int l = 0; l <= steps; ++l) expected.push_back(k * c.kdim + l);
    }
    EXPECT_EQ(its, expected);
    if (c.kdim < c.n) {
      EXPECT_GT(cycles, 2);
    }

    // One true residual at the start, then one product per Arnoldi step:
    // restarts cost no operator application.
    ASSERT_GE(s.calls.size(), 2u);
    EXPECT_EQ(s.calls.substr(0, 2), "AP");
    EXPECT_EQ(std::count(s.calls.begin(), s.calls.end(), 'A'), 1 + run.result.iter);
    // Each step preconditions one basis vector, and each cycle preconditions once more to turn its
    // combined correction into an update of x.
    EXPECT_EQ(std::count(s.calls.begin(), s.calls.end(), 'P'), run.result.iter + cycles);
  }
}

TEST(GmresSolve, ContinuesFromANonzeroInitialGuess) {
  DenseSystem s = near_identity(12, 0.5, 3u);
  const std::vector<double> b = random_vector(12, 8u);
  const std::vector<double> x_ref = dense_solution(s, b);
  std::vector<double> x0 = x_ref;
  for (double& e : x0) e += 0.01;

  const SolveRun run = run_gmres(s, b, 4, 1e-12, x0);

  EXPECT_EQ(run.result.ierr, 0);
  EXPECT_LE(max_abs_diff(run.x, x_ref), 1e-10 * max_abs(x_ref));

  // The first estimate is the true initial residual || b - A x0 || / || b ||.
  std::vector<double> r(12);
  apply_dense(12, x0, r, &s);
  double rr = 0.0, bb = 0.0;
  for (int i = 0; i < 12; ++i) rr += (b[i] - r[i]) * (b[i] - r[i]), bb += b[i] * b[i];
  // Characters 5 to 21 of the first iteration line hold the first estimate. Its Fortran exponent
  // letter D must become E, since stod would stop at the D and lose the exponent.
  std::string first = lines_of(run.log).at(2).substr(5, 17);
  first[first.find('D')] = 'E';
  // Seven printed digits after a leading "0." round by at most 5e-8 on a mantissa of at least 0.1,
  // a relative 5e-7, which fits within 1e-6.
  EXPECT_NEAR(std::stod(first), std::sqrt(rr / bb), 1e-6 * std::sqrt(rr / bb));
}

// A system whose Krylov space of b closes after two steps: columns 1 and 2
// stay in span{e_1, e_2}, so the second orthogonalised vector is exactly zero.
TEST(GmresSolve, ExactInvariantSubspaceStopsWithoutDividingByZero) {
  DenseSystem s = near_identity(6, 0.5, 21u);
  const int n = s.n;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < n; ++i) s.a[i + j * n] = 0.0;
  // The leading block is [2 1; 1 3] and b = 3 e_1, so x starts with 1.8, -0.6 and is zero below.
  // These small integers keep the orthogonalisation free of rounding, which the exact comparisons
  // with 0.0 rely on.
  s.a[0] = 2.0, s.a[1] = 1.0, s.a[n] = 1.0, s.a[n + 1] = 3.0;
  std::vector<double> b(n, 0.0);
  b[0] = 3.0;

  const SolveRun run = run_gmres(s, b, 4, 0.0);

  EXPECT_EQ(run.result.ierr, 0);
  EXPECT_EQ(run.result.iter, 2);
  EXPECT_EQ(run.result.err, 0.0);
  // One A for the initial residual, PA for each of the two steps, and a last P for the update of
  // x.
  EXPECT_EQ(s.calls, "APAPAP");
  const std::vector<double> x_ref = dense_solution(s, b);
  EXPECT_LE(max_abs_diff(run.x, x_ref), 1e-14);
  for (int i = 2; i < n; ++i) EXPECT_EQ(run.x[i], 0.0) << i;
  const std::vector<std::string> lines = lines_of(run.log);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4], "    2    0.0000000D+00    0.0000000D+00");
}

TEST(GmresSolve, RestartLengthAboveNIsCutToN) {
  DenseSystem s = near_identity(5, 0.5, 4u);
  const std::vector<double> b = random_vector(5, 9u);

  const SolveRun run = run_gmres(s, b, 8, 1e-12);

  const std::vector<std::string> lines = lines_of(run.log);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], " Generalized Minimum Residual(  5  5) for N, ITOL =     5    0");
  EXPECT_EQ(run.result.ierr, 0);
  // Five steps span the whole space of five unknowns, so one full cycle is enough.
  EXPECT_LE(run.result.iter, 5);
  EXPECT_LE(max_abs_diff(run.x, dense_solution(s, b)), 1e-10);
}

TEST(GmresSolve, ShortWorkspaceReturnsAtOnce) {
  struct Case {
    const char* name;
    int kdim;
    long long lsolvr;
  };
  // kdim 0 becomes 10 inside the solver while the caller sized for 0.
  const Case cases[] = {{"kdim 0", 0, 1 + 8 * 6}, {"one real short", 3, 8 * 9 + 3 * 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DenseSystem s = near_identity(8, 0.5, 1u);
    const std::vector<double> b = random_vector(8, 2u);
    const std::vector<double> x0(8, 7.0);

    const SolveRun run = run_gmres(s, b, c.kdim, 1e-8, x0, c.lsolvr);

    EXPECT_EQ(run.result.ierr, -1);
    // On this return err carries the requested tolerance, not a measured residual.
    EXPECT_EQ(run.result.err, 1e-8);
    EXPECT_EQ(run.result.iter, 0);
    EXPECT_EQ(run.x, x0);
    EXPECT_EQ(run.log, "");
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(s.calls, "");
  }
}

TEST(GmresSolve, ZeroRightHandSideIsSolvedByZeroWithoutIterating) {
  // A fluid at rest: x = 0 exactly, whatever the initial guess; a residual of
  // 0 in the log, never 0/0.
  DenseSystem s = near_identity(6, 0.5, 2u);
  const std::vector<double> b(6, 0.0);

  const SolveRun run = run_gmres(s, b, 4, 1e-8, std::vector<double>(6, 3.0));

  EXPECT_EQ(run.result.ierr, 0);
  EXPECT_EQ(run.result.err, 0.0);
  EXPECT_EQ(run.result.iter, 0);
  EXPECT_EQ(run.x, b);
  // Not even the initial residual is computed, so the operator is never applied.
  EXPECT_EQ(s.calls, "");
  const std::vector<std::string> lines = lines_of(run.log);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "    0    0.0000000D+00    0.0000000D+00");
}

TEST(GmresSolve, NegativeToleranceNeverPasses) {
  DenseSystem s = near_identity(10, 0.5, 6u);
  const std::vector<double> b = random_vector(10, 3u);

  const SolveRun run = run_gmres(s, b, 3, -1.0);

  EXPECT_TRUE(run.result.ierr == 1 || run.result.ierr == 2) << run.result.ierr;
  if (run.result.ierr == 1) {
    // The first cycle plus 10 restarts make 11 cycles of 3 steps, 33 in all. Only ierr 1 implies
    // the full count; ierr 2 may come earlier.
    EXPECT_EQ(run.result.iter, 11 * 3);
  }
  EXPECT_LE(run.result.iter, 11 * 3);
  // A negative tolerance comes back unchanged, whereas 0 is replaced by a default.
  EXPECT_EQ(run.tol, -1.0);
}

TEST(GmresSolve, ZeroToleranceBecomesTheDefault) {
  DenseSystem s = near_identity(12, 0.5, 7u);
  const std::vector<double> b = random_vector(12, 4u);

  const SolveRun run = run_gmres(s, b, 12, 0.0);

  EXPECT_EQ(run.tol, 5.5500000000000003e-14);
  EXPECT_EQ(run.result.ierr, 0);
  EXPECT_LE(run.result.err, 5.5500000000000003e-14);
}

TEST(GmresLog, HeaderAndFirstLineOfASolveFromZero) {
  DenseSystem s = near_identity(12, 0.5, 7u);
  const SolveRun run = run_gmres(s, random_vector(12, 4u), 10, 1e-6);

  const std::vector<std::string> lines = lines_of(run.log);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], " Generalized Minimum Residual( 10 10) for N, ITOL =    12    0");
  EXPECT_EQ(lines[1], " ITER   Natural Err Est   Error Estimate");
  // Starting from x = 0 the residual is b itself, so the relative estimate is exactly 1, printed
  // with a mantissa below one.
  EXPECT_EQ(lines[2], "    0    0.1000000D+01    0.1000000D+01");
}

}  // namespace
}  // namespace orm
