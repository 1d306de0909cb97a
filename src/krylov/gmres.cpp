/*
 * Drives restarted GMRES from argument checks to the final status. The solve clamps its settings,
 * cuts the caller's one real array into segments, computes the true residual once and then runs
 * cycles, adding each cycle's correction to x until one converges, stalls or the restart limit is
 * passed. The cycles share the workspace and a monitor, through which the stopping test logs each
 * estimate and leaves the last one for the result. The size check must come before the split,
 * which does no checking itself.
 */
#include "krylov/gmres.hpp"

#include <algorithm>

#include "base/number_format.hpp"
#include "base/progress.hpp"
#include "dense/blas_lapack.hpp"
#include "krylov/gmres_steps.hpp"

namespace orm {

long long gmres_workspace_size(int n, int m) {
  // Widened before multiplying, since n times m can exceed an int. The sum matches the split
  // exactly: n = 5, m = 2 gives 1 + 40 + 10 = 51, and the segments take 15 + 6 + 6 + 4 + 20.
  const long long nn = n, mm = m;
  return 1 + nn * (mm + 6) + mm * (mm + 3);
}

GmresWorkspace split_gmres_workspace(std::span<double> rwork, int n, int m) {
  const std::size_t nn = static_cast<std::size_t>(n), mm = static_cast<std::size_t>(m);
  std::size_t next = 0;
  // Each call starts where the previous one ended, so the order of the calls below is the layout.
  auto take = [&](std::size_t len) {
    const std::span<double> seg = rwork.subspan(next, len);
    next += len;
    return seg;
  };
  GmresWorkspace ws;
  ws.n = n;
  ws.m = m;
  ws.basis = {take(nn * (mm + 1)), n};
  // One value longer than n because the cycle reuses it for the steps + 1 values of the
  // least-squares right-hand side, and steps can reach n.
  ws.r = take(nn + 1);
  ws.hess.h = take(mm * (mm + 1));
  ws.hess.q = take(2 * mm);
  ws.hess.m = m;
  ws.d = take(nn);
  ws.w = take(nn);
  ws.xl = take(nn);
  ws.z = take(nn);
  return ws;
}

std::string gmres_log_header1(int m, int korth, int n, int itol) {
  std::string line = " Generalized Minimum Residual(";
  // Fields widen only for numbers that do not fit (large models).
  line += format_i_wide(m, 3);
  line += format_i_wide(korth, 3);
  line += ") for ";
  line += "N, ITOL = ";
  line += format_i_wide(n, 5);
  line += format_i_wide(itol, 5);
  return line;
}

std::string gmres_log_header2() {
  std::string line = " ITER";
  line += "   Natural Err Est";
  line += "   Error Estimate";
  return line;
}

std::string gmres_log_iteration(int it, double natural, double err) {
  std::string line = " ";
  line += format_i_wide(it, 4);
  line += ' ';
  line += format_d(natural, 16, 7);
  line += ' ';
  line += format_d(err, 16, 7);
  return line;
}

bool gmres_stop_test(GmresMonitor& mon, int it, double rnrm) {
  mon.err = rnrm / mon.bnrm;
  // Iteration 0 occurs only at the start of the first cycle. A later cycle starts at nrst * m,
  // repeating the number of the previous cycle's last step.
  if (it == 0) {
    report_line(*mon.log, gmres_log_header1(mon.m, mon.korth, mon.n, 0));
    report_line(*mon.log, gmres_log_header2());
  }
  report_line(*mon.log, gmres_log_iteration(it, rnrm / mon.bnrm, mon.err));
  // A NaN estimate compares false, so it never counts as converged.
  return mon.err <= mon.tol;
}

GmresResult gmres_solve(int n, std::span<const double> b, std::span<double> x, const GmresOperations& ops,
                        const GmresOptions& options, std::span<double> rwork, const Report& log,
                        std::span<double> preconditioned) {
  // Restart length m and orthogonalisation depth korth within [1, n].
  int m = options.restart;
  // The default comes before the clamp: with n = 6, a restart of 0 becomes 10, then 6.
  if (m == 0) m = 10;
  if (m > n) m = n;
  int korth = options.korth;
  if (korth == 0) korth = m;
  if (korth > m) korth = m;
  const int nrestart = options.max_restarts;

  // Default tolerance: 500 times the decimal unit round-off constant.
  const double tol = options.tol == 0.0 ? 500.0 * 1.11e-16 : options.tol;

  GmresResult result;
  result.iter = 0;
  result.tol = tol;
  int nrst = 0;

  // A negative restart length is not accepted; it is reported like a short workspace.
  const bool flexible = !preconditioned.empty();
  if (m < 0 || gmres_workspace_size(n, m) > static_cast<long long>(rwork.size()) ||
      (flexible && static_cast<long long>(n) * m > static_cast<long long>(preconditioned.size()))) {
    // Here err holds the tolerance, not a residual; x is untouched and nothing is logged.
    result.err = tol;
    result.ierr = -1;
    return result;
  }
  GmresWorkspace ws = split_gmres_workspace(rwork, n, m);
  if (flexible) ws.preconditioned = {preconditioned.first(static_cast<std::size_t>(n) * static_cast<std::size_t>(m)), n};
  const std::size_t nn = static_cast<std::size_t>(n);
  const std::span<double> r = ws.r.first(nn);

  GmresMonitor mon;
  mon.n = n;
  mon.m = m;
  mon.korth = korth;
  mon.tol = tol;
  mon.log = &log;
  // r only borrows b for its norm; the true residual overwrites it below.
  blas::copy(b.first(nn), r);
  mon.bnrm = blas::nrm2(r);

  // A fluid at rest (every prescribed value zero, or so small that the
  // right-hand side underflows): x = 0 solves the system exactly, and the
  // relative residual 0/0 is taken as 0 instead of iterating on it.
  if (mon.bnrm == 0.0) {
    std::fill(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(nn), 0.0);
    report_line(log, gmres_log_header1(m, korth, n, 0));
    report_line(log, gmres_log_header2());
    report_line(log, gmres_log_iteration(0, 0.0, 0.0));
    result.err = 0.0;
    result.ierr = 0;
    return result;
  }

  // The true residual, once; later cycles start from the recurrence residual.
  if (options.phases) enter_phase("GMRES cycle 1");
  ops.apply(n, x, r, ops.context);
  for (std::size_t k = 0; k < nn; ++k) r[k] = b[k] - r[k];

  for (;;) {
    // The first cycle is not counted as a restart, so a limit of 10 allows 11 cycles.
    if (nrst > nrestart) {
      result.ierr = 1;
      break;
    }
    if (nrst > 0) {
      if (options.phases) enter_phase("GMRES cycle " + std::to_string(nrst + 1));
      // Only a cycle that ended with the restart flag leads here, and it left the residual of the
      // updated x in d, which saves a matrix product.
      blas::copy(ws.d, r);
    }
    const CycleOutcome cycle = gmres_cycle(ws, korth, nrst, ops, mon);
    result.iter += cycle.steps;
    // Added before the flag is examined: a converged cycle's correction still has to reach x, and
    // a stalled one's is zero.
    for (std::size_t k = 0; k < nn; ++k) x[k] = x[k] + ws.z[k];
    if (cycle.flag == cycle_converged) {
      result.ierr = 0;
      break;
    }
    if (cycle.flag == cycle_stalled) {
      result.ierr = 2;
      break;
    }
    nrst = nrst + 1;
  }
  result.err = mon.err;
  return result;
}

}  // namespace orm
