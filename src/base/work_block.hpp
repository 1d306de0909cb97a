#pragma once
// The work block `am`: one allocation of 16-byte cells that holds every large
// array of a run. Array k (1..44) starts at cell ia(k); the numbering, order
// and sizes are fixed because the solver's callbacks find their arrays by
// number and the memory report prints the cell count.
//
// `WorkBlock` is a non-owning view: one accessor per array returns a typed
// span over the array's cells, or a reference for a scalar array. Spans are
// indexed from 0; the values stored in them (node, element, cell numbers,
// tree positions, block offsets, pivots) keep their 1-based meaning.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "base/large_allocation.hpp"

namespace orm {

using cplx = std::complex<double>;

// One cell: room for one complex value.
struct alignas(16) Cell {
  double re;
  double im;
};
static_assert(sizeof(Cell) == 16);

// Number of the arrays and their numbers in the block.
inline constexpr int nblock_arrays = 44;
enum BlockArray : int {
  k_visc = 1, k_nelem, k_elem_mid, k_node_xy, k_elem_nodes, k_elem_normal, k_elem_bc,
  k_moments_z, k_moments_zbar, k_locals_z, k_locals_zbar,
  k_sq_xmax, k_sq_xmin, k_sq_ymax, k_sq_ymin,
  k_elem_order, k_cell_pos, k_level_start, k_cell_first, k_cell_count, k_cell_parent, k_nlevel,
  k_maxel, k_nlevmx, k_nexp, k_nexpl, k_tol, k_ncellmx, k_nleafmx, k_kdim,
  k_u_bnd, k_t_bnd, k_scale_b, k_scale_x, k_lsolvi, k_lsolvr, k_solv_iwork, k_solv_rwork,
  k_nwksz, k_lprec, k_prec_blocks, k_prec_index, k_alpha, k_beta
};
static_assert(k_beta == nblock_arrays);

// Cells taken by an array of `count` items of `bytes` bytes each:
// floor((count*bytes - 1)/16) + 1, truncating toward zero, so an empty array
// still takes one cell.
long long block_cells(long long count, int bytes);

// Places array k at cell `next`: checks k against maxia (the pointer table's
// capacity; a fatal stop with the "maxia is too small" message otherwise),
// sets ia(k) = next, advances next by the array's cells and returns the start
// cell. A block beyond the 32-bit cell range is a fatal stop as well.
int assign_block_array(int k, std::span<int> ia, int maxia, long long& next, long long count, int bytes);

// The model sizes and capacities that size the arrays of the block.
struct LayoutSizes {
  int nelem = 0, nexp = 0, nexpl = 0, ncellmx = 0, nlevmx = 0;
  int lsolvi = 0, lsolvr = 0, nwksz = 0, lprec = 0;
};

// Lays out the 44 arrays in order and returns the number of cells the block
// must have (one more than the arrays occupy).
int work_block_layout(int maxia, std::span<int> ia, const LayoutSizes& sizes);

// Owner of the single allocation (zero-filled, see large_allocation.hpp).
// A failed allocation is fatal.
struct WorkBlockStorage {
  explicit WorkBlockStorage(int ncells);
  LargeArray<Cell> cells;
  int ncells = 0;
};

// Scalar copies into a cell: an integer into its first 4 bytes, a double into
// its first 8.
void store_int_in_cell(Cell& cell, int value);
void store_double_in_cell(Cell& cell, double value);

class WorkBlock {
 public:
  WorkBlock(Cell* am, std::span<const int> ia) : am_(am), ia_(ia) {}

  Cell* am() const { return am_; }
  std::span<const int> ia() const { return ia_; }
  Cell& cell_of(int k) const { return am_[ia_[k - 1] - 1]; }

  // Scalars (arrays 1, 2, 12-15, 22-30, 35, 36, 39, 40, 43, 44).
  double& visc() const { return scalar<double>(k_visc); }
  int& nelem() const { return scalar<int>(k_nelem); }
  double& sq_xmax() const { return scalar<double>(k_sq_xmax); }
  double& sq_xmin() const { return scalar<double>(k_sq_xmin); }
  double& sq_ymax() const { return scalar<double>(k_sq_ymax); }
  double& sq_ymin() const { return scalar<double>(k_sq_ymin); }
  int& nlevel() const { return scalar<int>(k_nlevel); }
  int& maxel() const { return scalar<int>(k_maxel); }
  int& nlevmx() const { return scalar<int>(k_nlevmx); }
  int& nexp() const { return scalar<int>(k_nexp); }
  int& nexpl() const { return scalar<int>(k_nexpl); }
  double& tol() const { return scalar<double>(k_tol); }
  int& ncellmx() const { return scalar<int>(k_ncellmx); }
  int& nleafmx() const { return scalar<int>(k_nleafmx); }
  int& kdim() const { return scalar<int>(k_kdim); }
  int& lsolvi() const { return scalar<int>(k_lsolvi); }
  int& lsolvr() const { return scalar<int>(k_lsolvr); }
  int& nwksz() const { return scalar<int>(k_nwksz); }
  int& lprec() const { return scalar<int>(k_lprec); }
  double& alpha() const { return scalar<double>(k_alpha); }
  double& beta() const { return scalar<double>(k_beta); }

  // Per-element arrays (n = nelem).
  std::span<double> elem_mid() const { return array<double>(k_elem_mid, 2LL * nelem()); }
  std::span<double> node_xy() const { return array<double>(k_node_xy, 2LL * nelem()); }
  std::span<int> elem_nodes() const { return array<int>(k_elem_nodes, 2LL * nelem()); }
  std::span<double> elem_normal() const { return array<double>(k_elem_normal, 2LL * nelem()); }
  std::span<double> elem_bc() const { return array<double>(k_elem_bc, 4LL * nelem()); }
  std::span<int> elem_order() const { return array<int>(k_elem_order, nelem()); }
  std::span<double> u_bnd() const { return array<double>(k_u_bnd, 2LL * nelem()); }
  std::span<double> t_bnd() const { return array<double>(k_t_bnd, 2LL * nelem()); }
  std::span<double> scale_b() const { return array<double>(k_scale_b, 2LL * nelem()); }
  std::span<double> scale_x() const { return array<double>(k_scale_x, 2LL * nelem()); }

  // Expansions: (order+1) coefficients per cell, cell after cell.
  std::span<cplx> moments_z() const { return array<cplx>(k_moments_z, (nexp() + 1LL) * ncellmx()); }
  std::span<cplx> moments_zbar() const { return array<cplx>(k_moments_zbar, (nexp() + 1LL) * ncellmx()); }
  std::span<cplx> locals_z() const { return array<cplx>(k_locals_z, (nexpl() + 1LL) * ncellmx()); }
  std::span<cplx> locals_zbar() const { return array<cplx>(k_locals_zbar, (nexpl() + 1LL) * ncellmx()); }

  // Quadtree.
  std::span<int> cell_pos() const { return array<int>(k_cell_pos, ncellmx()); }
  std::span<int> level_start() const { return array<int>(k_level_start, nlevmx() + 2LL); }
  std::span<int> cell_first() const { return array<int>(k_cell_first, ncellmx()); }
  std::span<int> cell_count() const { return array<int>(k_cell_count, ncellmx()); }
  std::span<int> cell_parent() const { return array<int>(k_cell_parent, ncellmx()); }

  // Solver workspaces and preconditioner.
  std::span<int> solv_iwork() const { return array<int>(k_solv_iwork, lsolvi()); }
  std::span<double> solv_rwork() const { return array<double>(k_solv_rwork, lsolvr()); }
  std::span<double> prec_blocks() const { return array<double>(k_prec_blocks, nwksz() + 1LL); }
  std::span<int> prec_index() const { return array<int>(k_prec_index, lprec()); }
  // Front part of prec_index: nleaf, then (cell, block_offset, block_status) per leaf.
  std::span<int> leaf_table() const { return prec_index().first(1 + 3LL * nleafmx()); }

 private:
  template <class T>
  T* at(int k) const { return reinterpret_cast<T*>(&cell_of(k)); }
  template <class T>
  T& scalar(int k) const { return *at<T>(k); }
  template <class T>
  std::span<T> array(int k, long long count) const {
    return {at<T>(k), static_cast<std::size_t>(count < 0 ? 0 : count)};
  }

  Cell* am_;
  std::span<const int> ia_;
};

}  // namespace orm
