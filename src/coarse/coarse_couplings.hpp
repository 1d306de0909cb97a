#pragma once
// The system's couplings (operator/couplings.hpp) on a coarse level: every
// rank-one term s v w^T of the fine operator becomes s (Z^T v)(Z^T w)^T on
// the level's columns Z, so that each level's Galerkin operator Z^T A Z
// carries them as the fine operator does. Z^T v of a term on one body has
// entries only at that body's groups: the terms stay sparse. On a coarser
// level nested in the finer one (Z_c = Z_f P) the vectors are P^T (Z_f^T v).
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
  bool empty() const { return terms.empty(); }
  std::size_t bytes() const;
};

// The couplings on the finest coarse space.
CoarseCouplings coarse_couplings(const CoarseSpace& cs, const SystemCouplings& fine, int nelem);

// The same couplings on the next coarser level.
CoarseCouplings coarser_couplings(const CoarseSpace& fine, const CoarseSpace& coarse, const CoarseTransfer& t,
                                  const CoarseCouplings& c);

// y += C c over the level's columns.
void apply_coarse_couplings(const CoarseCouplings& c, std::span<const double> x, std::span<double> y);

// The dense n x n matrix (column-major) += C.
void add_coarse_couplings(const CoarseCouplings& c, std::span<double> dense, int n);

// A block over some of the level's columns: local[col] is the column's index
// in the block (-1 outside it). Adds the terms that lie wholly in the block
// (both vectors), the ones a block solve can take exactly.
void add_coarse_couplings_to_block(const CoarseCouplings& c, std::span<const int> local, std::span<double> block,
                                   int order);

}  // namespace orm
