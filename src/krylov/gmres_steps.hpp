#pragma once
// The steps of one restarted GMRES solve, shared by the solve driver loop
// (gmres.cpp) and the cycle (gmres_cycle.cpp). Internal to the solver.
#include <cstddef>
#include <span>
#include <string>

#include "base/report.hpp"
#include "krylov/gmres_operations.hpp"

namespace orm {

// Basis vectors v_1 ... v_(m+1), n values each, stored one after another.
struct KrylovBasis {
  std::span<double> v;
  int n = 0;
  std::span<double> vec(int i) const {
    return v.subspan(static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(n), static_cast<std::size_t>(n));
  }
};

// The (m+1) x m Hessenberg matrix (column-major, leading dimension m+1) and
// the Givens pairs (c_k, s_k) that reduce it to triangular form.
struct HessenbergFactor {
  std::span<double> h;
  std::span<double> q;
  int m = 0;
  double& at(int i, int k) const {
    return h[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(m + 1)];
  }
  std::span<double> column(int k) const {
    return h.subspan(static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(m + 1), static_cast<std::size_t>(m + 1));
  }
  double& c(int k) const { return q[2 * static_cast<std::size_t>(k) - 2]; }
  double& s(int k) const { return q[2 * static_cast<std::size_t>(k) - 1]; }
};

// The real workspace, cut into its segments V, R, H, Q, D, W, XL, Z in this order.
struct GmresWorkspace {
  int n = 0;
  int m = 0;
  KrylovBasis basis;       // V: n(m+1)
  std::span<double> r;     // R: n+1, the cycle's starting residual, then g
  HessenbergFactor hess;   // H: m(m+1), Q: 2m
  std::span<double> d;     // D: n, residual at the end of a full cycle
  std::span<double> w;     // W: n, input of every preconditioner solve
  std::span<double> xl;    // XL: n, unused with right preconditioning
  std::span<double> z;     // Z: n, correction of the cycle
  // Flexible variant only (empty otherwise): the preconditioned vectors
  // M_l^-1 v_l of the cycle, n m values beside the workspace, from which the
  // correction is formed when the preconditioner changes from step to step.
  KrylovBasis preconditioned;
  bool flexible() const { return !preconditioned.v.empty(); }
};

// Requires rwork.size() >= gmres_workspace_size(n, m).
GmresWorkspace split_gmres_workspace(std::span<double> rwork, int n, int m);

// What the stopping test needs and what it leaves behind.
struct GmresMonitor {
  int n = 0;
  int m = 0;
  int korth = 0;
  double bnrm = 0.0;
  double tol = 0.0;
  double err = 0.0;   // last relative estimate
  const Report* log = nullptr;
};

// The two supplied operations and their context.
// err := rnrm / bnrm, logged (with the header at iteration 0); passes if err <= tol.
bool gmres_stop_test(GmresMonitor& mon, int it, double rnrm);

// The two header lines and one iteration line of the log.
std::string gmres_log_header1(int m, int korth, int n, int itol);
std::string gmres_log_header2();
std::string gmres_log_iteration(int it, double natural, double err);

// Modified Gram-Schmidt of w against v_i0 ... v_l with the selective
// reorthogonalisation test; hcol is column l of H (hcol[i-1] = H(i, l)).
// Returns snormw, the norm of the orthogonalised w.
double orthogonalize_new_vector(const KrylovBasis& basis, int i0, int l, std::span<double> w,
                                std::span<double> hcol);

// Applies rotations 1 ... k-1 to column k, forms rotation k and annihilates
// H(k+1, k). Returns false on breakdown (the new H(k, k) is exactly 0).
bool givens_update(const HessenbergFactor& hf, int k);

// Least-squares solution of the L-step problem: g (L+1 values) in, y_1 ... y_L
// out in g(1 ... L).
void hessenberg_solve(const HessenbergFactor& hf, int L, std::span<double> g);

// Residual after a full cycle of m steps from the basis recurrence, into d;
// v_(m+1) must not yet be normalised.
void cycle_residual(const KrylovBasis& basis, const HessenbergFactor& hf, int m, double snormw, double r0nrm,
                    double prod, std::span<double> d);

// Cycle flags.
enum CycleFlag : int { cycle_converged = 0, cycle_restart = 1, cycle_stalled = 2 };

struct CycleOutcome {
  int steps = 0;  // L, Arnoldi steps taken
  int flag = cycle_converged;
};

// One GMRES(m) cycle from the starting residual in ws.r; leaves the
// correction in ws.z (zero for a stalled cycle) and, on restart, the next
// starting residual in ws.d.
CycleOutcome gmres_cycle(const GmresWorkspace& ws, int korth, int nrst, const GmresOperations& ops,
                         GmresMonitor& mon);

}  // namespace orm
