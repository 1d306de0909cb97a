#include "precond/leaf_blocks.hpp"

#include <cstddef>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "base/number_format.hpp"
#include "dense/blas_lapack.hpp"

namespace orm {

namespace {

constexpr int status_filled = 1;    // the block holds the leaf's coefficients
constexpr int status_factored = 2;  // the block holds its LU factors
constexpr int info_bad_status = 30000;

// Element numbers of a leaf whose block has no LU factors: the first few, so
// that the message stays one readable line.
std::string singular_block_message(int leaf, std::span<const int> leaf_elements) {
  constexpr std::size_t shown = 8;
  std::string list;
  for (std::size_t k = 0; k < leaf_elements.size() && k < shown; ++k) {
    if (k > 0) list += ", ";
    list += std::to_string(leaf_elements[k]);
  }
  if (leaf_elements.size() > shown) list += ", ... (" + std::to_string(leaf_elements.size()) + " elements)";
  return " input.dat: the leaf block of elements " + list + " (leaf " + std::to_string(leaf) +
         ") is singular; likely cause: coincident or overlapping elements";
}

}  // namespace

int factor_solve_block(std::span<double> block, int ld, int order, std::span<double> rhs, int& status,
                       std::span<int> pivots) {
  int info = info_bad_status;
  if (status == status_filled) {
    info = lapack::getrf(block, ld, order, pivots);
    // A zero pivot leaves U singular: the solve would divide by zero, so the
    // block is refused rather than used.
    if (info != 0) return info;
    status = status_factored;
  } else if (status != status_factored) {
    return info;
  }
  return lapack::getrs(block, ld, order, pivots, rhs);
}

void precond_solve(int, std::span<const double> r, std::span<double> z, const WorkBlock& wb) {
  const std::span<int> prec_index = wb.prec_index();
  const std::span<double> prec_blocks = wb.prec_blocks();
  const std::span<const int> cell_first = wb.cell_first();
  const std::span<const int> cell_count = wb.cell_count();

  const int nleaf = prec_index[0];
  if (nleaf <= 0) return;

  // M is block-diagonal over the leaves: each leaf's segment of z is its
  // block's inverse applied to the same segment of r. The leaves touch
  // disjoint segments, blocks and pivots, so they are shared among the
  // threads; a failure is reported for the first failing leaf in table order.
  std::vector<int> leaf_info(static_cast<std::size_t>(nleaf), 0);
#pragma omp parallel for schedule(dynamic, 16)
  for (int leaf = 1; leaf <= nleaf; ++leaf) {
    const int c = prec_index[3 * leaf - 2];
    const int f = cell_first[c - 1];
    const std::size_t m_l = 2 * static_cast<std::size_t>(cell_count[c - 1]);
    const std::size_t seg = 2 * static_cast<std::size_t>(f) - 2;  // DOF 2f-1, 0-based

    blas::copy(r.subspan(seg, m_l), z.subspan(seg, m_l));

    const std::size_t block_offset = static_cast<std::size_t>(prec_index[3 * leaf - 1]);
    int& block_status = prec_index[3 * leaf];
    // The pivots of DOF k sit at position 3*nleaf + 1 + k, behind the leaf triples.
    const std::size_t pivot_pos = 3 * static_cast<std::size_t>(nleaf) + 2 * static_cast<std::size_t>(f);
    const int order = static_cast<int>(m_l);
    leaf_info[leaf - 1] = factor_solve_block(prec_blocks.subspan(block_offset - 1, m_l * m_l), order, order,
                                             z.subspan(seg, m_l), block_status, prec_index.subspan(pivot_pos - 1, m_l));
    if (leaf_info[leaf - 1] == 0) block_status = status_factored;
  }
  for (int leaf = 1; leaf <= nleaf; ++leaf) {
    const int info = leaf_info[leaf - 1];
    if (info == 0) continue;
    // A block still waiting for its factors had a zero pivot: two of the
    // leaf's elements give the same equations.
    if (prec_index[3 * leaf] == status_filled) {
      const int c = prec_index[3 * leaf - 2];
      const std::size_t f = static_cast<std::size_t>(cell_first[c - 1]);
      fatal_stop(singular_block_message(leaf, wb.elem_order().subspan(f - 1, static_cast<std::size_t>(cell_count[c - 1]))));
    }
    fatal_stop(FreeLine().text(" dluax error, icon =").integer(info).str());
  }
}

}  // namespace orm
