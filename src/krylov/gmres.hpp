#pragma once
// Restarted GMRES with right preconditioning, modified Gram-Schmidt with
// selective reorthogonalisation, Givens rotations and restart residuals from
// the basis recurrence. Generic: it sees the matrix and the preconditioner
// only through two operations and an opaque context.
#include <span>

#include "base/report.hpp"

namespace orm {

// out := Op(in) over n values; `context` is handed through unchanged.
using SolverOperation = void (*)(int n, std::span<const double> in, std::span<double> out, void* context);

// The matrix-vector product, the preconditioner solve and the context both
// receive unchanged.
struct GmresOperations {
  SolverOperation apply = nullptr;
  SolverOperation precond = nullptr;
  void* context = nullptr;
};

struct GmresResult {
  int iter = 0;      // Arnoldi steps over all cycles
  double err = 0.0;  // last relative residual estimate
  int ierr = 0;      // 0 converged, 1 restart limit, 2 stalled/breakdown, -1 workspace too short
};

// settings: entries 1..5 of the integer workspace (restart length, korth,
// scaling, preconditioning side, restart limit). tol may be replaced by the
// default when it is exactly 0. rwork is the whole real workspace.
GmresResult gmres_solve(int n, std::span<const double> b, std::span<double> x, const GmresOperations& ops,
                        std::span<const int> settings, double& tol, std::span<double> rwork, const Report& log);

}  // namespace orm
