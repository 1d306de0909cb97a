#include "base/run_block.hpp"

#include <algorithm>
#include <limits>

#include "base/fatal.hpp"
#include "base/number_format.hpp"

namespace orm {

namespace {

// Sizes are formed in 64 bits and saturate instead of wrapping, so that no
// product of input values can overflow on its way to the range check.
long long saturating_product(long long a, long long b) {
  long long p = 0;
  if (__builtin_mul_overflow(a, b, &p)) return std::numeric_limits<long long>::max();
  return p;
}

long long saturating_sum(long long a, long long b) {
  long long s = 0;
  if (__builtin_add_overflow(a, b, &s)) return std::numeric_limits<long long>::max();
  return s;
}

int to_int_or_stop(long long v, const char* what) {
  if (v > std::numeric_limits<int>::max())
    fatal_stop(std::string(" input.cnd, input.dat: ") + what +
               " exceeds the 32-bit integer range; reduce the model or the capacities");
  return static_cast<int>(v);
}

}  // namespace

long long restart_length_in_use(int kdim, int nelem) {
  // The solver never takes more directions than there are unknowns.
  return std::min<long long>(kdim, 2LL * nelem);
}

void bound_capacities_by_model(ControlParameters& cp, int nelem) {
  // Every cell below the root holds at least one element, so a level has at
  // most nelem cells and the tree at most 1 + nlevmx * nelem; the leaves are
  // disjoint, so at most nelem of them; their blocks (2 n_L)^2 add up to at
  // most (2 nelem)^2. Capacities above that (and above the floor of 100 of
  // the defaults) would only commit memory no tree of this model can use.
  const long long n = nelem;
  const long long cells = std::max(100LL, saturating_sum(saturating_product(cp.nlevmx, n), 1));
  const long long leaves = std::max(100LL, n);
  const long long blocks = saturating_product(2 * n, 2 * n);
  cp.ncellmx = static_cast<int>(std::min<long long>(cp.ncellmx, cells));
  cp.nleafmx = static_cast<int>(std::min<long long>(cp.nleafmx, leaves));
  cp.nwksz = static_cast<int>(std::min<long long>(cp.nwksz, blocks));
}

DerivedSizes derive_sizes(const ControlParameters& cp, int nelem) {
  const long long n = nelem, m = restart_length_in_use(cp.kdim, nelem);
  DerivedSizes d;
  // 1 + N (m + 6) + m (m + 3) with N = 2 nelem, for the restart length m the
  // solver actually uses.
  const long long lsolvr =
      saturating_sum(saturating_sum(saturating_product(2 * n, m + 6), saturating_product(m, m + 3)), 1);
  d.lsolvr = to_int_or_stop(lsolvr, "the solver workspace lsolvr");
  d.lprec = to_int_or_stop(3LL * cp.nleafmx + 2 * n + 1, "the preconditioner table lprec");
  return d;
}

void store_run_scalars(const WorkBlock& wb, const ControlParameters& cp, const ModelHeader& mh,
                       const DerivedSizes& ds) {
  store_double_in_cell(wb.cell_of(k_visc), mh.visc);
  store_int_in_cell(wb.cell_of(k_nelem), mh.nelem);
  store_int_in_cell(wb.cell_of(k_maxel), cp.maxel);
  store_int_in_cell(wb.cell_of(k_nlevmx), cp.nlevmx);
  store_int_in_cell(wb.cell_of(k_nexp), cp.nexp);
  store_int_in_cell(wb.cell_of(k_nexpl), cp.nexpl);
  store_double_in_cell(wb.cell_of(k_tol), cp.tol);
  store_int_in_cell(wb.cell_of(k_ncellmx), cp.ncellmx);
  store_int_in_cell(wb.cell_of(k_nleafmx), cp.nleafmx);
  store_int_in_cell(wb.cell_of(k_kdim), cp.kdim);
  store_int_in_cell(wb.cell_of(k_lsolvi), ds.lsolvi);
  store_int_in_cell(wb.cell_of(k_lsolvr), ds.lsolvr);
  store_int_in_cell(wb.cell_of(k_nwksz), cp.nwksz);
  store_int_in_cell(wb.cell_of(k_lprec), ds.lprec);
  store_double_in_cell(wb.cell_of(k_alpha), mh.alpha);
  store_double_in_cell(wb.cell_of(k_beta), mh.beta);
}

std::size_t pointer_table_entries(int maxia) {
  // Only entries 1..44 are ever used: a larger maxia is accepted, but no more
  // than 44 entries are allocated; a smaller one fails in the layout.
  return static_cast<std::size_t>(std::clamp(maxia, 0, nblock_arrays));
}

std::string memory_size_line(long long ncells) {
  const double megabytes = static_cast<double>(ncells) * 16.0 / 1000000.0;
  return "  Memory size of the large block am  =" + format_f(megabytes, 12, 1) + " Mb";
}

namespace {

int lay_out(int maxia, std::span<int> ia, const ControlParameters& cp, const ModelHeader& mh, const DerivedSizes& ds) {
  return work_block_layout(maxia, ia,
                           {mh.nelem, cp.nexp, cp.nexpl, cp.ncellmx, cp.nlevmx, ds.lsolvi, ds.lsolvr, cp.nwksz,
                            ds.lprec});
}

}  // namespace

int run_block_cells(const ControlParameters& cp, const ModelHeader& mh, const DerivedSizes& ds) {
  std::vector<int> ia(nblock_arrays, 0);
  return lay_out(nblock_arrays, ia, cp, mh, ds);
}

RunBlock make_run_block(const ControlParameters& cp, const ModelHeader& mh, const DerivedSizes& ds,
                        const Report& report) {
  std::vector<int> ia(pointer_table_entries(cp.maxia), 0);
  const int ncells = lay_out(cp.maxia, ia, cp, mh, ds);
  report_line(report, memory_size_line(ncells));
  report_line(report, "");
  RunBlock rb{std::move(ia), WorkBlockStorage(ncells), WorkBlock(nullptr, {})};
  rb.wb = WorkBlock(rb.storage.cells.get(), rb.ia);
  store_run_scalars(rb.wb, cp, mh, ds);
  return rb;
}

}  // namespace orm
