#pragma once
// Restarted GMRES with right preconditioning, modified Gram-Schmidt with
// selective reorthogonalisation, Givens rotations and restart residuals from
// the basis recurrence. Generic: it sees the matrix and the preconditioner
// only through two operations and an opaque context.
//
// Y. Saad, M.H. Schultz (1986), "GMRES: a generalized minimal residual
// algorithm for solving nonsymmetric linear systems", SIAM J. Sci. Stat.
// Comput. 7, 856-869 (the method, Givens rotations, restarts);
// Y. Saad (1993), "A flexible inner-outer preconditioned GMRES algorithm",
// SIAM J. Sci. Comput. 14, 461-469 (the flexible variant);
// J.W. Daniel, W.B. Gragg, L. Kaufman, G.W. Stewart (1976),
// "Reorthogonalization and stable algorithms for updating the Gram-Schmidt
// QR factorization", Math. Comp. 30, 772-795 (selective reorthogonalisation).
#include <span>

#include "base/report.hpp"
#include "krylov/gmres_operations.hpp"

namespace orm {

// The settings of one solve.
struct GmresOptions {
  int restart = 0;         // restart length m: 0 means 10, a value above n means n
  int korth = 0;           // earlier basis vectors a new one is orthogonalised against: 0 or above m means m
  int max_restarts = 10;   // cycles after the first
  double tol = 0.0;        // relative residual to reach: 0 means 500 x 1.11e-16
  bool phases = true;      // the cycles are phases of the run (progress, summary); not for inner solves
};

struct GmresResult {
  int iter = 0;      // Arnoldi steps over all cycles
  double err = 0.0;  // last relative residual estimate
  int ierr = 0;      // 0 converged, 1 restart limit, 2 stalled/breakdown, -1 workspace too short
  double tol = 0.0;  // the tolerance in force (the default where 0 was asked)
};

// Reals of the workspace of a solve of n unknowns with restart length m:
// 1 + n(m+6) + m(m+3).
long long gmres_workspace_size(int n, int m);

// Solves A x = b with the preconditioner applied on the right and no
// scaling, from the initial guess in x. rwork is the whole real workspace
// (1 + n(m+6) + m(m+3) reals; shorter, or a negative restart length, gives
// ierr -1 at once). The iteration log goes to `log`.
//
// Flexible GMRES when `preconditioned` is not empty (at least n m reals, m
// the restart length in force): every preconditioned vector z_l = M_l^-1 v_l
// is kept and the correction is Z y instead of M^-1 V y, so the
// preconditioner may change from step to step (an inner iterative solve).
// The Arnoldi relation A Z_m = V_(m+1) H holds as before, so the residual
// estimates, restart residuals and log are those of the plain method.
GmresResult gmres_solve(int n, std::span<const double> b, std::span<double> x, const GmresOperations& ops,
                        const GmresOptions& options, std::span<double> rwork, const Report& log,
                        std::span<double> preconditioned = {});

}  // namespace orm
