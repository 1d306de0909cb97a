#include "base/work_block.hpp"

#include <cstring>
#include <limits>
#include <string>

#include "base/fatal.hpp"
#include "base/number_format.hpp"

namespace orm {

long long block_cells(long long count, int bytes) {
  // Truncating division, as in the layout rule: zero bytes -> (-1)/16 = 0 -> 1 cell.
  return (count * bytes - 1) / 16 + 1;
}

int assign_block_array(int k, std::span<int> ia, int maxia, long long& next, long long count, int bytes) {
  if (k > maxia)
    fatal_stop(FreeLine().text("!Specified # of variables maxia").integer(maxia).text("is too small").str());
  // Cell numbers are 32-bit integers; a block past that range cannot be
  // addressed. The count is checked before it is multiplied by the item
  // size, so no product of input values can wrap around.
  constexpr long long max_cells = std::numeric_limits<int>::max();
  if (count < 0 || count > max_cells * 16 / bytes || next + block_cells(count, bytes) > max_cells)
    fatal_stop(" The work block would exceed 2147483647 cells (array " + std::to_string(k) +
               "); reduce the model or the capacities");
  ia[k - 1] = static_cast<int>(next);
  const int start = static_cast<int>(next);
  next += block_cells(count, bytes);
  return start;
}

int work_block_layout(int maxia, std::span<int> ia, const LayoutSizes& sizes) {
  const long long n = sizes.nelem;
  const int nexp = sizes.nexp, nexpl = sizes.nexpl, ncellmx = sizes.ncellmx, nlevmx = sizes.nlevmx;
  const int lsolvi = sizes.lsolvi, lsolvr = sizes.lsolvr, nwksz = sizes.nwksz, lprec = sizes.lprec;
  constexpr int I = 4, R = 8, C = 16;
  const struct { long long count; int bytes; } arrays[nblock_arrays] = {
      {1, R},                                  // 1 visc
      {1, I},                                  // 2 nelem
      {2 * n, R},                              // 3 elem_mid
      {2 * n, R},                              // 4 node_xy
      {2 * n, I},                              // 5 elem_nodes
      {2 * n, R},                              // 6 elem_normal
      {4 * n, R},                              // 7 elem_bc
      {(nexp + 1LL) * ncellmx, C},             // 8 moments_z
      {(nexp + 1LL) * ncellmx, C},             // 9 moments_zbar
      {(nexpl + 1LL) * ncellmx, C},            // 10 locals_z
      {(nexpl + 1LL) * ncellmx, C},            // 11 locals_zbar
      {1, R}, {1, R}, {1, R}, {1, R},          // 12-15 square edges
      {n, I},                                  // 16 elem_order
      {ncellmx, I},                            // 17 cell_pos
      {nlevmx + 2LL, I},                       // 18 level_start
      {ncellmx, I},                            // 19 cell_first
      {ncellmx, I},                            // 20 cell_count
      {ncellmx, I},                            // 21 cell_parent
      {1, I},                                  // 22 nlevel
      {1, I}, {1, I}, {1, I}, {1, I},          // 23-26 maxel nlevmx nexp nexpl
      {1, R},                                  // 27 tol
      {1, I}, {1, I}, {1, I},                  // 28-30 ncellmx nleafmx kdim
      {2 * n, R}, {2 * n, R}, {2 * n, R}, {2 * n, R},   // 31-34 u_bnd t_bnd scale_b scale_x
      {1, I}, {1, I},                          // 35-36 lsolvi lsolvr
      {lsolvi, I},                             // 37 solv_iwork
      {lsolvr, R},                             // 38 solv_rwork
      {1, I}, {1, I},                          // 39-40 nwksz lprec
      {nwksz + 1LL, R},                        // 41 prec_blocks
      {lprec, I},                              // 42 prec_index
      {1, R}, {1, R},                          // 43-44 alpha beta
  };
  long long next = 1;
  for (int k = 1; k <= nblock_arrays; ++k)
    assign_block_array(k, ia, maxia, next, arrays[k - 1].count, arrays[k - 1].bytes);
  return static_cast<int>(next);
}

WorkBlockStorage::WorkBlockStorage(int n) : ncells(n) {
  if (n < 1) fatal_stop(" Allocation of the work block am failed (" + std::to_string(n) + " cells)");
  cells = allocate_large_array<Cell>(static_cast<std::size_t>(n));
  if (cells == nullptr) fatal_stop(" Allocation of the work block am failed (" + std::to_string(n) + " cells)");
}

void store_int_in_cell(Cell& cell, int value) { std::memcpy(&cell, &value, sizeof value); }

void store_double_in_cell(Cell& cell, double value) { std::memcpy(&cell, &value, sizeof value); }

}  // namespace orm
