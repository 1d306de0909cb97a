#include "tree/quadtree.hpp"

#include <utility>

#include "base/fatal.hpp"
#include "base/number_format.hpp"
#include "tree/leaf_rule.hpp"

namespace orm {

namespace {

// The cell tables being filled, with their capacities.
struct CellTables {
  std::span<int> elem_order, cell_pos, level_start, cell_first, cell_count, cell_parent, leaf_table;
  int maxel, nlevmx, ncellmx, nleafmx, nwksz;
  std::span<const double> elem_mid;
  Square square;
};

// Running totals of the build.
struct TreeTally {
  int nlevel = 1;
  int ncell = 0;          // number of the last cell created
  int nleaf = 0;
  long long nblock = 0;   // reals of the leaf blocks registered so far (T)
};

[[noreturn]] void capacity_error(const char* text) { fatal_stop(FreeLine().text(text).str()); }

// Appends cell e to the leaf table. Its dense block of (2k)^2 reals follows
// the blocks of the earlier leaves in prec_blocks; the first block starts at
// position 2.
void register_leaf(const CellTables& t, TreeTally& tally, int e, int k) {
  ++tally.nleaf;
  if (tally.nleaf > t.nleafmx) capacity_error(" nleafmx error");
  const int slot = 3 * tally.nleaf - 2;   // 0-based index of the triple
  t.leaf_table[slot] = e;
  t.leaf_table[slot + 1] = static_cast<int>(tally.nblock + 2);
  t.leaf_table[slot + 2] = 1;   // block still to be filled and factored
  tally.nblock += 4LL * k * k;
  if (tally.nblock > t.nwksz) capacity_error(" nwksz error");
}

// Splits cell c of level l (o = 2^l cells per side, cells of size hx by hy)
// into its non-empty quadrants. Three partitions of the cell's run of
// elem_order put the lower half first and then the left part of each half
// first, so the quadrant runs follow one another in the order lower-left,
// lower-right, upper-left, upper-right, which is also the numbering order of
// the children. A midpoint on a dividing line goes to the lower or left side.
void split_cell(const CellTables& t, TreeTally& tally, int c, int l, int o, double hx, double hy) {
  const std::span<const double> elem_mid = t.elem_mid;
  const int d = t.cell_count[c - 1];
  const int ix = t.cell_pos[c - 1] % o, iy = t.cell_pos[c - 1] / o;
  const double xc = (ix + 0.5) * hx + t.square.xmin;
  const double yc = (iy + 0.5) * hy + t.square.ymin;

  const int s = t.cell_first[c - 1];
  const int n_lo = partition_by_coordinate(t.elem_order, s, d, Axis::y, yc, elem_mid);
  const int n_ll = partition_by_coordinate(t.elem_order, s, n_lo, Axis::x, xc, elem_mid);
  const int n_ul = partition_by_coordinate(t.elem_order, s + n_lo, d - n_lo, Axis::x, xc, elem_mid);
  const int quadrant_count[4] = {n_ll, n_lo - n_ll, n_ul, d - n_lo - n_ul};

  int r = s;
  for (int q = 0; q < 4; ++q) {
    const int k = quadrant_count[q];
    if (k <= 0) continue;
    const int jx = q % 2, jy = q / 2;
    const int e = t.level_start[l + 2];
    if (e > t.ncellmx) capacity_error(" ncellmx error");
    t.cell_pos[e - 1] = (2 * ix + jx) + (2 * iy + jy) * (2 * o);
    t.cell_first[e - 1] = r;
    t.cell_count[e - 1] = k;
    t.cell_parent[e - 1] = c;
    tally.nlevel = l + 1;
    tally.ncell = e;
    if (new_cell_is_leaf(k, t.maxel, l + 1, t.nlevmx)) register_leaf(t, tally, e, k);
    r += k;
    t.level_start[l + 2] = e + 1;
  }
}

// Level by level from the root: every cell of level l that must be split
// (more than maxel elements, or any elements at all on levels 0 and 1) gets
// its children numbered on level l + 1. No cell of level nlevmx is split.
void build_levels(const CellTables& t, TreeTally& tally) {
  const double wx = t.square.xmax - t.square.xmin, wy = t.square.ymax - t.square.ymin;
  for (int l = 0; l < t.nlevmx; ++l) {
    // S(l+2) starts as the next free cell number and ends as the first cell of level l+2.
    t.level_start[l + 2] = t.level_start[l + 1];
    if (t.level_start[l + 1] == t.level_start[l]) return;   // level l is empty
    const int o = 1 << l;
    const double hx = wx / o, hy = wy / o;
    for (int c = t.level_start[l]; c < t.level_start[l + 1]; ++c) {
      const int d = t.cell_count[c - 1];
      if (cell_is_split(d, t.maxel, l)) split_cell(t, tally, c, l, o, hx, hy);
    }
  }
}

void write_tree_statistics(const Report& report, const TreeTally& tally) {
  report_line(report, FreeLine().text(" Number of tree levels              =").integer(tally.nlevel).str());
  report_line(report, FreeLine().text(" Number of leaves                   =").integer(tally.nleaf).str());
  report_line(report, FreeLine().text(" Number of cells                    =").integer(tally.ncell).str());
  report_line(report, "");
}

}  // namespace

int partition_by_coordinate(std::span<int> elem_order, int s, int m, Axis axis, double v,
                            std::span<const double> elem_mid) {
  if (m <= 0) return 0;
  const std::span<int> run = elem_order.subspan(s - 1, m);
  const int comp = static_cast<int>(axis);
  // Entries that pass the test are moved, in their order, to the front
  // positions w; an entry already in place is not exchanged with itself.
  int w = 0;
  for (int p = 0; p < m; ++p) {
    if (v >= (comp == 0 ? x_of(elem_mid, run[p]) : y_of(elem_mid, run[p]))) {
      if (p != w) std::swap(run[p], run[w]);
      ++w;
    }
  }
  return w;
}

void build_quadtree(const ModelView& model, const TreeCapacities& caps, TreeView& tree, std::span<int> leaf_table,
                    const Report& report) {
  const CellTables t{tree.elem_order, tree.cell_pos, tree.level_start, tree.cell_first, tree.cell_count,
                     tree.cell_parent, leaf_table,   caps.maxel,       caps.nlevmx,     caps.ncellmx,
                     caps.nleafmx,    caps.nwksz,    model.elem_mid,   tree.square};
  TreeTally tally;
  const int nelem = model.nelem;

  // The root holds every element in input order.
  for (int i = 1; i <= nelem; ++i) t.elem_order[i - 1] = i;
  if (t.ncellmx < 1) capacity_error(" ncellmx error");
  t.cell_pos[0] = 0;
  t.cell_first[0] = 1;
  t.cell_count[0] = nelem;
  t.cell_parent[0] = 1;
  t.level_start[0] = 1;
  t.level_start[1] = 2;

  if (t.nlevmx > 0) build_levels(t, tally);

  tree.nlevel = tally.nlevel;
  leaf_table[0] = tally.nleaf;
  write_tree_statistics(report, tally);
}

}  // namespace orm
