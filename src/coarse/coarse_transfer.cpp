/*
 * Builds the sparse map between two nested coarse spaces and applies it in both directions. The
 * build matches the two groupings through the tree positions of their members, sums one dense
 * block per fine group, then lists the fine groups under each coarse group. Restriction walks
 * those lists and prolongation walks the parent array, both reading the same blocks, so the two
 * stay exact transposes of each other.
 */
#include "coarse/coarse_transfer.hpp"

#include <cstddef>

namespace orm {

namespace {

constexpr std::size_t block_size = static_cast<std::size_t>(coarse_max_modes) * coarse_max_modes;

}  // namespace

std::size_t CoarseTransfer::bytes() const {
  return sizeof(int) * (parent.size() + child_start.size() + child.size()) + sizeof(double) * block.size();
}

CoarseTransfer build_coarse_transfer(const CoarseSpace& fine, const CoarseSpace& coarse) {
  CoarseTransfer t;
  // Per tree position: its coarse group and its index among the coarse members.
  const std::size_t n = fine.member_pos.size();
  // Tree positions in member_pos count from 1, hence the -1 at each lookup into these arrays.
  std::vector<int> coarse_group(n, 0), coarse_member(n, 0);
  for (int G = 0; G < coarse.ngroup; ++G)
    for (int k = coarse.group_start[G]; k < coarse.group_start[G + 1]; ++k) {
      coarse_group[coarse.member_pos[k] - 1] = G;
      coarse_member[coarse.member_pos[k] - 1] = k;
    }
  t.parent.assign(static_cast<std::size_t>(fine.ngroup), 0);
  t.block.assign(static_cast<std::size_t>(fine.ngroup) * block_size, 0.0);
#pragma omp parallel for schedule(static)
  for (int g = 0; g < fine.ngroup; ++g) {
    // The first member settles the parent for the whole group, which holds only because the spaces
    // are nested; a fine group must therefore have at least one member.
    const int G = coarse_group[fine.member_pos[fine.group_start[g]] - 1];
    t.parent[g] = G;
    double* blk = t.block.data() + static_cast<std::size_t>(g) * block_size;
    for (int k = fine.group_start[g]; k < fine.group_start[g + 1]; ++k) {
      // The same element generally sits at a different member index in each space, so k cannot be
      // used for the coarse density.
      const int kc = coarse_member[fine.member_pos[k] - 1];
      for (int a = 0; a < coarse_modes(fine, g); ++a) {
        // Both columns turn alike at a member in its frame: the global densities give the same product.
        const cplx d = coarse_global_density(fine, g, a, k);
        for (int b = 0; b < coarse_modes(coarse, G); ++b) {
          const cplx e = coarse_global_density(coarse, G, b, kc);
          // The real part of d times conj(e), that is, the dot product of the two densities as
          // plane vectors.
          blk[a + b * coarse_max_modes] += d.real() * e.real() + d.imag() * e.imag();
        }
      }
    }
  }
  // Children of every coarse group, ascending (a counting sort).
  t.child_start.assign(static_cast<std::size_t>(coarse.ngroup) + 1, 0);
  // Counts go one slot up so that the running sum turns them into starts: parents {1, 0, 1} with
  // two coarse groups give {0, 1, 2}, then {0, 1, 3}, and child becomes {1, 0, 2}.
  for (int G : t.parent) ++t.child_start[G + 1];
  for (int G = 0; G < coarse.ngroup; ++G) t.child_start[G + 1] += t.child_start[G];
  t.child.assign(static_cast<std::size_t>(fine.ngroup), 0);
  std::vector<int> fill(t.child_start.begin(), t.child_start.end() - 1);
  // Taking g in ascending order is what keeps each child list ascending.
  for (int g = 0; g < fine.ngroup; ++g) t.child[fill[t.parent[g]]++] = g;
  return t;
}

void transfer_restrict(const CoarseSpace& fine, const CoarseSpace& coarse, const CoarseTransfer& t,
                       std::span<const double> h, std::span<double> g_c) {
#pragma omp parallel for schedule(static) if (coarse.ngroup >= 256)
  for (int G = 0; G < coarse.ngroup; ++G) {
    // Sums over the children are gathered here and then assigned, so old values in g_c are
    // overwritten and a coarse group without children gets zeros.
    double acc[coarse_max_modes] = {};
    for (int q = t.child_start[G]; q < t.child_start[G + 1]; ++q) {
      const int g = t.child[q];
      const double* blk = t.block.data() + static_cast<std::size_t>(g) * block_size;
      const double* hg = h.data() + fine.group_col[g];
      for (int b = 0; b < coarse_modes(coarse, G); ++b)
        for (int a = 0; a < coarse_modes(fine, g); ++a) acc[b] += blk[a + b * coarse_max_modes] * hg[a];
    }
    for (int b = 0; b < coarse_modes(coarse, G); ++b) g_c[coarse.group_col[G] + b] = acc[b];
  }
}

void transfer_prolong(const CoarseSpace& fine, const CoarseSpace& coarse, const CoarseTransfer& t,
                      std::span<const double> c, std::span<double> x) {
#pragma omp parallel for schedule(static) if (fine.ngroup >= 1024)
  // Each fine group has one parent and writes only its own entries of x, so the threads need no
  // locking.
  for (int g = 0; g < fine.ngroup; ++g) {
    const int G = t.parent[g];
    const double* blk = t.block.data() + static_cast<std::size_t>(g) * block_size;
    const double* cg = c.data() + coarse.group_col[G];
    for (int a = 0; a < coarse_modes(fine, g); ++a) {
      double v = 0.0;
      for (int b = 0; b < coarse_modes(coarse, G); ++b) v += blk[a + b * coarse_max_modes] * cg[b];
      x[fine.group_col[g] + a] = v;
    }
  }
}

}  // namespace orm
