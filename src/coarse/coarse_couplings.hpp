#pragma once
// The system's couplings (operator/couplings.hpp) on a coarse level: every
// rank-one term s v w^T of the fine operator becomes s (Z^T v)(Z^T w)^T on
// the level's columns Z, so that each level's Galerkin operator Z^T A Z
// carries them as the fine operator does. Z^T v of a term on one body has
// entries only at that body's groups: the terms stay sparse. On a coarser
// level nested in the finer one (Z_c = Z_f P) the vectors are P^T (Z_f^T v).
//
// The border of free bodies: a level's unknowns are its columns followed by
// the rigid motions of its movers, three each (U, V, W = Omega R). On the
// finest level the movers are the free bodies; on a coarser one, every
// coarse group holding free bodies is one mover whose motion moves them
// all rigidly about its centre:
//   U_m = U_M - W_M (y_m - y_M)/R_M,  V_m = V_M + W_M (x_m - x_M)/R_M,
//   W_m = W_M R_m / R_M,
// a prolongation P_e nested like the columns' (so the bodies of a coarse
// group settle together on the coarse level, and the coarse equations of
// its motion are the sums of their force and torque balances). The border
// column of extra j is a_j = Z^T B_j and its row b_j = Z^T C_j; on the next
// level a_J = sum_j P_e(j, J) P^T a_j, likewise b_J.
#include <cstddef>
#include <span>
#include <vector>

#include "coarse/coarse_space.hpp"
#include "coarse/coarse_transfer.hpp"
#include "operator/couplings.hpp"

namespace orm {

// A sparse vector over a level's columns (increasing).
struct ColumnVector {
  std::vector<int> col;
  std::vector<double> value;
};

struct CoarseRankOne {
  double s = 0.0;
  ColumnVector a, b;   // s a b^T
};

struct CoarseCouplings {
  std::vector<CoarseRankOne> terms;
  // The border: per extra unknown (ndof + j in the level's vector) its
  // column and its row over the columns; per mover its centre and radius.
  std::vector<ColumnVector> border_column, border_row;
  std::vector<cplx> mover_centre;
  std::vector<double> mover_radius;
  std::vector<int> mover_pos;        // a tree position of each mover's elements
  // Per mover of the finer level: its mover here (the extras' transfer;
  // empty on the finest level).
  std::vector<int> mover_of_finer;
  int nextra() const { return static_cast<int>(border_column.size()); }
  bool empty() const { return terms.empty() && border_column.empty(); }
  std::size_t bytes() const;
};

// The couplings on the finest coarse space.
CoarseCouplings coarse_couplings(const CoarseSpace& cs, const SystemCouplings& fine, int nelem);


// The same couplings on the next coarser level (its movers: every coarse
// group holding movers of the finer level, found by a mover's position).
CoarseCouplings coarser_couplings(const CoarseSpace& fine, const CoarseSpace& coarse, const CoarseTransfer& t,
                                  const CoarseCouplings& c);

// y += C c over the level's columns, and the border: x and y are the level's
// whole vectors (ndof columns, then the extras); y's extras are set.
void apply_coarse_couplings(const CoarseCouplings& c, int ndof, std::span<const double> x, std::span<double> y);

// The dense n x n matrix (column-major; n = ndof + extras) += C and the border.
void add_coarse_couplings(const CoarseCouplings& c, int ndof, std::span<double> dense, int n);

// The extras' transfer between a finer level (fine) and this one (coarse):
// xf += P_e xc and gc := P_e^T hf over the extra blocks.
void prolong_extras(const CoarseCouplings& fine, const CoarseCouplings& coarse, std::span<const double> xc,
                    std::span<double> xf);
void restrict_extras(const CoarseCouplings& fine, const CoarseCouplings& coarse, std::span<const double> hf,
                     std::span<double> gc);

// A block over some of the level's unknowns (columns, then extras at ndof +
// j): local[i] is unknown i's index in the block (-1 outside it). Adds the
// terms that lie wholly in the block (both vectors) and the border entries
// of the extras in it, the ones a block solve can take exactly.
void add_coarse_couplings_to_block(const CoarseCouplings& c, int ndof, std::span<const int> local,
                                   std::span<double> block, int order);

}  // namespace orm
