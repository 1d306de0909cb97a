#include "operator/cell_search.hpp"

#include <algorithm>

namespace orm {

namespace {

// Spreads the low 32 bits of v to the even bit positions.
std::uint64_t spread_bits(std::uint64_t v) {
  v &= 0xffffffffULL;
  v = (v | (v << 16)) & 0x0000ffff0000ffffULL;
  v = (v | (v << 8)) & 0x00ff00ff00ff00ffULL;
  v = (v | (v << 4)) & 0x0f0f0f0f0f0f0f0fULL;
  v = (v | (v << 2)) & 0x3333333333333333ULL;
  v = (v | (v << 1)) & 0x5555555555555555ULL;
  return v;
}

}  // namespace

std::uint64_t morton_key(std::uint32_t ix, std::uint32_t iy) { return spread_bits(ix) | (spread_bits(iy) << 1); }

int partner_cells(int ix, int iy, int level, int first, int last, std::span<const int> cell_pos,
                  PartnerCells& out) {
  const int o = 1 << level;
  // Children of the parent's 3 x 3 neighbourhood, clipped to the grid.
  const int x0 = std::max(0, 2 * (ix / 2 - 1)), x1 = std::min(o - 1, 2 * (ix / 2 + 1) + 1);
  const int y0 = std::max(0, 2 * (iy / 2 - 1)), y1 = std::min(o - 1, 2 * (iy / 2 + 1) + 1);
  std::array<std::uint64_t, max_partner_cells> keys;
  int nkeys = 0;
  for (int jy = y0; jy <= y1; ++jy)
    for (int jx = x0; jx <= x1; ++jx) keys[nkeys++] = morton_key(jx, jy);
  std::sort(keys.begin(), keys.begin() + nkeys);

  const auto key_of_cell = [&](int c) {
    const int q = cell_pos[c - 1];
    return morton_key(q % o, q / o);
  };
  // Keys ascend, so each search starts where the previous one ended.
  int found = 0;
  int lo = first;
  for (int i = 0; i < nkeys && lo <= last; ++i) {
    int a = lo, b = last + 1;   // first cell in [lo, last] whose key is >= keys[i]
    while (a < b) {
      const int mid = a + (b - a) / 2;
      if (key_of_cell(mid) < keys[i])
        a = mid + 1;
      else
        b = mid;
    }
    lo = a;
    if (a <= last && key_of_cell(a) == keys[i]) {
      out[found++] = a;
      lo = a + 1;
    }
  }
  return found;
}

}  // namespace orm
