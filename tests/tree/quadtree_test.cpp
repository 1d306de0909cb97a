// Quadtree construction: cell tables, element order, leaf table, statistics.
#include <ostream>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "model/geometry.hpp"
#include "tree/quadtree.hpp"

namespace {

// Capacities and limits of one build.
struct TreeLimits {
  int maxel = 3, nlevmx = 15, ncellmx = 10000, nleafmx = 10000, nwksz = 1 << 24;
};

using orm::Square;

// Collects what is written to a stream.
class MemStream {
 public:
  MemStream() : file_(open_memstream(&buf_, &size_)) {}
  ~MemStream() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(buf_);
  }
  std::FILE* file() const { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(buf_, size_);
  }

 private:
  char* buf_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

// The tables of a built tree. Each table is allocated with a few guard
// entries past its capacity, which the build must leave untouched.
struct Tree {
  static constexpr int guard = 4;
  static constexpr int sentinel = -7777;
  int nelem = 0;
  std::vector<double> mid;
  Square sq{};
  TreeLimits lim;
  std::vector<int> elem_order, cell_pos, level_start, cell_first, cell_count, cell_parent, leaf_table;
  int nlevel = -1;
  std::string file_text, console_text;

  int nleaf() const { return leaf_table[0]; }
  // Highest cell number created (0 when nothing below the root exists).
  int ncell() const { return level_start.size() > 2 + guard && level_start[2] > 2 ? level_start[nlevel + 1] - 1 : 0; }
  int level_of(int c) const {
    int l = 0;
    while (level_start[l + 1] <= c) ++l;
    return l;
  }
  bool guards_intact() const {
    for (const std::vector<int>* v :
         {&elem_order, &cell_pos, &level_start, &cell_first, &cell_count, &cell_parent, &leaf_table})
      if (!std::all_of(v->end() - guard, v->end(), [](int x) { return x == sentinel; })) return false;
    return true;
  }
};

std::vector<int> guarded(int n) { return std::vector<int>(std::max(n, 0) + Tree::guard, Tree::sentinel); }
std::span<int> usable(std::vector<int>& v) { return std::span<int>(v).first(v.size() - Tree::guard); }

Square square_of(const std::vector<double>& mid) { return orm::bounding_square(static_cast<int>(mid.size() / 2), mid); }

// Builds the tree of the midpoints `mid` (x, y per element) in the square
// `sq` and captures the statistics written to the report file and console.
Tree build(const std::vector<double>& mid, const Square& sq, const TreeLimits& lim) {
  Tree t;
  t.nelem = static_cast<int>(mid.size() / 2);
  t.mid = mid;
  t.sq = sq;
  t.lim = lim;
  t.elem_order = guarded(t.nelem);
  for (std::vector<int>* v : {&t.cell_pos, &t.cell_first, &t.cell_count, &t.cell_parent}) *v = guarded(lim.ncellmx);
  t.level_start = guarded(lim.nlevmx + 2);
  t.leaf_table = guarded(1 + 3 * lim.nleafmx);
  MemStream file, console;
  const orm::ModelView model{t.nelem, {}, {}, t.mid, {}, {}};
  orm::TreeView tree{usable(t.elem_order), usable(t.cell_pos),  usable(t.level_start), usable(t.cell_first),
                     usable(t.cell_count), usable(t.cell_parent), t.nlevel,            lim.maxel,
                     sq};
  orm::build_quadtree(model, {lim.maxel, lim.nlevmx, lim.ncellmx, lim.nleafmx, lim.nwksz}, tree,
                      usable(t.leaf_table), orm::Report{file.file(), console.file()});
  t.nlevel = tree.nlevel;
  t.file_text = file.text();
  t.console_text = console.text();
  EXPECT_TRUE(t.guards_intact());
  return t;
}

Tree build(const std::vector<double>& mid, const TreeLimits& lim) { return build(mid, square_of(mid), lim); }

std::string statistics(int nlevel, int nleaf, int ncell) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "  Number of tree levels              =%12d\n"
                "  Number of leaves                   =%12d\n"
                "  Number of cells                    =%12d\n\n",
                nlevel, nleaf, ncell);
  return buf;
}

// Midpoints at the integer points 0..7 x 0..7, row by row.
std::vector<double> lattice8() {
  std::vector<double> mid;
  for (int iy = 0; iy < 8; ++iy)
    for (int ix = 0; ix < 8; ++ix) {
      mid.push_back(ix);
      mid.push_back(iy);
    }
  return mid;
}

// The structural invariants every successful build satisfies.
void expect_tree_invariants(const Tree& t) {
  const int ncell = t.ncell();
  const int maxel = t.lim.maxel;
  SCOPED_TRACE("nelem " + std::to_string(t.nelem) + ", ncell " + std::to_string(ncell));

  // elem_order is a permutation of 1..nelem.
  std::vector<int> sorted(t.elem_order.begin(), t.elem_order.begin() + t.nelem);
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < t.nelem; ++i) ASSERT_EQ(sorted[i], i + 1);

  // Levels: the root alone on level 0, then non-empty levels up to nlevel.
  ASSERT_EQ(t.level_start[0], 1);
  ASSERT_EQ(t.level_start[1], 2);
  if (ncell > 0) {
    for (int l = 1; l <= t.nlevel; ++l) ASSERT_LT(t.level_start[l], t.level_start[l + 1]) << "level " << l;
    ASSERT_EQ(t.level_start[t.nlevel + 1], ncell + 1);
  }
  EXPECT_EQ(t.cell_parent[0], 1);
  EXPECT_EQ(t.cell_pos[0], 0);
  EXPECT_EQ(t.cell_first[0], 1);
  EXPECT_EQ(t.cell_count[0], t.nelem);

  // Each parent's children: consecutive numbers, codes derived from the
  // parent's code in quadrant order, runs tiling the parent's run, and every
  // element on the side of the parent's centre its quadrant says.
  std::vector<int> nchild(ncell + 1, 0);
  int c = 2;
  while (c <= ncell) {
    const int p = t.cell_parent[c - 1];
    ASSERT_LT(p, c);
    const int lp = t.level_of(p);
    ASSERT_EQ(t.level_of(c), lp + 1);
    const int o = 1 << lp;
    const int ix = t.cell_pos[p - 1] % o, iy = t.cell_pos[p - 1] / o;
    const double xc = (ix + 0.5) * ((t.sq.xmax - t.sq.xmin) / o) + t.sq.xmin;
    const double yc = (iy + 0.5) * ((t.sq.ymax - t.sq.ymin) / o) + t.sq.ymin;
    int r = t.cell_first[p - 1], last_q = -1;
    for (; c <= ncell && t.cell_parent[c - 1] == p; ++c) {
      const int code = t.cell_pos[c - 1], cx = code % (2 * o), cy = code / (2 * o);
      ASSERT_EQ(cx / 2, ix) << "cell " << c;
      ASSERT_EQ(cy / 2, iy) << "cell " << c;
      const int q = cx % 2 + 2 * (cy % 2);
      ASSERT_GT(q, last_q) << "cell " << c;
      last_q = q;
      ASSERT_EQ(t.cell_first[c - 1], r) << "cell " << c;
      ASSERT_GE(t.cell_count[c - 1], 1) << "cell " << c;
      for (int pos = r; pos < r + t.cell_count[c - 1]; ++pos) {
        const int e = t.elem_order[pos - 1];
        const double x = t.mid[2 * e - 2], y = t.mid[2 * e - 1];
        ASSERT_EQ(cx % 2 == 0, x <= xc) << "element " << e << " in cell " << c;
        ASSERT_EQ(cy % 2 == 0, y <= yc) << "element " << e << " in cell " << c;
      }
      r += t.cell_count[c - 1];
      ++nchild[p];
    }
    ASSERT_EQ(r, t.cell_first[p - 1] + t.cell_count[p - 1]) << "children of cell " << p;
  }

  // Leaves: the cells of level >= 2 with at most maxel elements or on the
  // deepest level, listed in increasing number, without children, covering
  // every element once, with their blocks one after another from position 2.
  std::vector<int> leaves;
  for (int cell = 2; cell <= ncell; ++cell)
    if (t.level_of(cell) >= 2 && (t.cell_count[cell - 1] <= maxel || t.level_of(cell) == t.nlevel))
      leaves.push_back(cell);
  ASSERT_EQ(t.nleaf(), static_cast<int>(leaves.size()));
  std::vector<int> covered(t.nelem + 1, 0);
  long long offset = 2;
  for (int k = 1; k <= t.nleaf(); ++k) {
    const int cell = t.leaf_table[3 * k - 2];
    ASSERT_EQ(cell, leaves[k - 1]) << "leaf " << k;
    ASSERT_EQ(nchild[cell], 0) << "leaf " << k;
    ASSERT_EQ(t.leaf_table[3 * k - 1], offset) << "leaf " << k;
    ASSERT_EQ(t.leaf_table[3 * k], 1) << "leaf " << k;
    const int count = t.cell_count[cell - 1];
    offset += 4LL * count * count;
    for (int pos = t.cell_first[cell - 1]; pos < t.cell_first[cell - 1] + count; ++pos)
      ++covered[t.elem_order[pos - 1]];
  }
  if (t.lim.nlevmx >= 2) {
    for (int e = 1; e <= t.nelem; ++e) ASSERT_EQ(covered[e], 1) << "element " << e;
  }
}

TEST(Quadtree, LatticeOfSixtyFourMidpoints) {
  const Tree t = build(lattice8(), TreeLimits{.maxel = 3});
  EXPECT_EQ(t.file_text,
            "  Number of tree levels              =           3\n"
            "  Number of leaves                   =          64\n"
            "  Number of cells                    =          85\n"
            "\n");
  EXPECT_EQ(t.console_text, t.file_text);
  EXPECT_EQ(t.nlevel, 3);
  expect_tree_invariants(t);
  for (int k = 1; k <= 64; ++k) EXPECT_EQ(t.cell_count[t.leaf_table[3 * k - 2] - 1], 1) << "leaf " << k;
}

// Level limits, small models and the forced splits of levels 0 and 1.
struct ShapeCase {
  const char* name;
  std::vector<double> mid;
  TreeLimits lim;
  int nlevel, nleaf, ncell;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class QuadtreeShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(QuadtreeShape, LevelsLeavesCells) {
  const ShapeCase& c = GetParam();
  const Tree t = build(c.mid, c.lim);
  EXPECT_EQ(t.nlevel, c.nlevel);
  EXPECT_EQ(t.file_text, statistics(c.nlevel, c.nleaf, c.ncell));
  EXPECT_EQ(t.console_text, t.file_text);
  expect_tree_invariants(t);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuadtreeShape,
    testing::Values(
        // Nothing is built below level nlevmx.
        ShapeCase{"nlevmx0", lattice8(), {.maxel = 3, .nlevmx = 0}, 1, 0, 0},
        // Four level-1 cells, none a leaf.
        ShapeCase{"nlevmx1", lattice8(), {.maxel = 3, .nlevmx = 1}, 1, 0, 5},
        // Every level-2 cell is a leaf, whatever its count (4 > maxel).
        ShapeCase{"nlevmx2", lattice8(), {.maxel = 3, .nlevmx = 2}, 2, 16, 21},
        ShapeCase{"nlevmx3", lattice8(), {.maxel = 3, .nlevmx = 3}, 3, 64, 85},
        // An empty root is not split.
        ShapeCase{"no_elements", {}, {.maxel = 3}, 1, 0, 0},
        // Levels 0 and 1 are split even with fewer than maxel elements: one
        // midpoint in a square of side 0 gives a chain root -> 2 -> 3.
        ShapeCase{"one_midpoint", {0.5, 0.25}, {.maxel = 10}, 2, 1, 3},
        ShapeCase{"two_midpoints", {0, 0, 1, 1}, {.maxel = 10}, 2, 2, 5},
        // maxel 1: one element per leaf.
        ShapeCase{"maxel1", {0, 0, 1, 0, 0, 1, 1, 1, 0.1, 0.1}, {.maxel = 1}, 4, 5, 12}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// Coincident midpoints cannot be separated: their cell splits into a chain
// of single-child cells down to level nlevmx, where one leaf holds them all.
class QuadtreeCoincident : public testing::TestWithParam<int> {};

TEST_P(QuadtreeCoincident, SplitDownToTheLevelLimit) {
  const int nlevmx = GetParam();
  std::vector<double> mid = {0.0, 0.0};   // one element far from the cluster
  for (int i = 0; i < 5; ++i) mid.insert(mid.end(), {3.0, 7.0});
  const Tree t = build(mid, TreeLimits{.maxel = 2, .nlevmx = nlevmx});
  expect_tree_invariants(t);
  ASSERT_EQ(t.nlevel, nlevmx);
  int c = t.leaf_table[3 * t.nleaf() - 2];
  for (int k = 1; k <= t.nleaf(); ++k)
    if (t.cell_count[t.leaf_table[3 * k - 2] - 1] == 5) c = t.leaf_table[3 * k - 2];
  EXPECT_EQ(t.cell_count[c - 1], 5);
  EXPECT_EQ(t.level_of(c), nlevmx);
  // Up the chain to level 1 every cell holds the five.
  for (int l = nlevmx; l >= 1; --l, c = t.cell_parent[c - 1]) EXPECT_EQ(t.cell_count[c - 1], 5) << "level " << l;
}

INSTANTIATE_TEST_SUITE_P(Levels, QuadtreeCoincident, testing::Values(2, 6, 15));

// Midpoints on a dividing line go to the lower or left cell. In the square
// [0,4] x [0,4] the level-0 lines are x = 2 and y = 2, the level-1 lines
// x, y = 1 and 3; with nlevmx 2 each midpoint ends in a level-2 cell of
// side 1 whose code is ix + 4 iy.
struct LineCase {
  double x, y;
  int code;
};

TEST(Quadtree, MidpointsOnDividingLinesGoLowerLeft) {
  const std::vector<LineCase> cases = {
      {2, 1, 1}, {1, 2, 4}, {2, 2, 5}, {3, 3, 10}, {4, 4, 15}, {0, 0, 0}, {2.5, 2, 6}, {1, 3, 8},
  };
  std::vector<double> mid;
  for (const LineCase& c : cases) mid.insert(mid.end(), {c.x, c.y});
  const Tree t = build(mid, Square{0, 4, 0, 4}, TreeLimits{.maxel = 1, .nlevmx = 2});
  expect_tree_invariants(t);
  for (int k = 1; k <= t.nleaf(); ++k) {
    const int cell = t.leaf_table[3 * k - 2];
    for (int pos = t.cell_first[cell - 1]; pos < t.cell_first[cell - 1] + t.cell_count[cell - 1]; ++pos) {
      const LineCase& c = cases[t.elem_order[pos - 1] - 1];
      EXPECT_EQ(t.cell_pos[cell - 1], c.code) << "midpoint (" << c.x << ", " << c.y << ")";
    }
  }
}

// Random clouds, uniform and clustered, with different limits.
struct CloudCase {
  const char* name;
  int nelem;
  bool clustered;
  TreeLimits lim;
};

void PrintTo(const CloudCase& c, std::ostream* os) { *os << c.name << ", " << c.nelem << " midpoints"; }

class QuadtreeInvariants : public testing::TestWithParam<CloudCase> {};

TEST_P(QuadtreeInvariants, HoldOnARandomCloud) {
  const CloudCase& c = GetParam();
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::normal_distribution<double> g(0.0, 0.01);
  std::vector<double> mid;
  for (int i = 0; i < c.nelem; ++i) {
    if (c.clustered && i % 3 != 0) {   // two tight clusters and a sparse background
      const double cx = i % 2 ? 0.3 : -0.6;
      mid.insert(mid.end(), {cx + g(rng), 0.2 + g(rng)});
    } else {
      mid.insert(mid.end(), {u(rng), 0.5 * u(rng)});
    }
  }
  // Rounded coordinates put many midpoints exactly on dividing lines.
  if (c.clustered)
    for (double& v : mid) v = std::round(v * 64) / 64;
  const Tree t = build(mid, c.lim);
  expect_tree_invariants(t);
}

INSTANTIATE_TEST_SUITE_P(
    Clouds, QuadtreeInvariants,
    testing::Values(CloudCase{"uniform", 3000, false, {.maxel = 7, .nlevmx = 15}},
                    CloudCase{"clustered", 3000, true, {.maxel = 5, .nlevmx = 15}},
                    CloudCase{"clustered_shallow", 3000, true, {.maxel = 5, .nlevmx = 4}},
                    CloudCase{"uniform_maxel1", 500, false, {.maxel = 1, .nlevmx = 15}}),
    [](const testing::TestParamInfo<CloudCase>& info) { return std::string(info.param.name); });

// Capacities: the 8 x 8 lattice with maxel 3 needs 85 cells, 64 leaves and
// 4 * 64 reals of leaf blocks. Exactly enough succeeds; one less stops the
// run with the capacity's message on the console and nothing else.
struct CapacityCase {
  const char* name;
  TreeLimits lim;
  const char* message;   // nullptr: the build succeeds
};

void PrintTo(const CapacityCase& c, std::ostream* os) { *os << c.name; }

class QuadtreeCapacity : public testing::TestWithParam<CapacityCase> {};

TEST_P(QuadtreeCapacity, MetOrExceeded) {
  const CapacityCase& c = GetParam();
  const std::vector<double> mid = lattice8();
  if (c.message == nullptr) {
    const Tree t = build(mid, c.lim);
    EXPECT_EQ(t.file_text, statistics(3, 64, 85));
    expect_tree_invariants(t);
  } else {
    EXPECT_EXIT(
        {
          dup2(2, 1);
          build(mid, c.lim);
        },
        testing::ExitedWithCode(1), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, QuadtreeCapacity,
    testing::Values(CapacityCase{"ncellmx_met", {.ncellmx = 85}, nullptr},
                    CapacityCase{"ncellmx_exceeded", {.ncellmx = 84}, "^  ncellmx error\n$"},
                    CapacityCase{"nleafmx_met", {.nleafmx = 64}, nullptr},
                    CapacityCase{"nleafmx_exceeded", {.nleafmx = 63}, "^  nleafmx error\n$"},
                    CapacityCase{"nwksz_met", {.nwksz = 256}, nullptr},
                    CapacityCase{"nwksz_exceeded", {.nwksz = 255}, "^  nwksz error\n$"}),
    [](const testing::TestParamInfo<CapacityCase>& info) { return std::string(info.param.name); });

// The partition keeps the passing entries in their order at the front; the
// exchange sequence decides where the others end up.
TEST(PartitionByCoordinate, ExchangeSequence) {
  // x of elements 1..8; y is 10 - x.
  const std::vector<double> mid = {9, 1, 5, 5, 1, 9, 4, 6, 2, 8, 6, 4, 0, 10, 3, 7};
  struct Case {
    int s, m;
    orm::Axis axis;
    double v;
    int count;
    std::vector<int> order;
  };
  const std::vector<Case> cases = {
      // Run 2..7 = elements 2..7 with x 5 1 4 2 6 0, threshold 3: exchanges
      // (3,2), (5,3), (7,4).
      {2, 6, orm::Axis::x, 3.0, 3, {1, 3, 5, 7, 2, 6, 4, 8}},
      // Equality passes the test.
      {1, 8, orm::Axis::x, 5.0, 6, {2, 3, 4, 5, 7, 8, 1, 6}},
      // The y coordinate: y of elements 1..8 is 1 5 9 6 8 4 10 7.
      {1, 8, orm::Axis::y, 6.0, 4, {1, 2, 4, 6, 5, 3, 7, 8}},
      // Nothing passes, everything passes, an empty run.
      {1, 8, orm::Axis::x, -1.0, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
      {3, 4, orm::Axis::x, 99.0, 4, {1, 2, 3, 4, 5, 6, 7, 8}},
      {5, 0, orm::Axis::x, 99.0, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    std::vector<int> order = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(orm::partition_by_coordinate(order, c.s, c.m, c.axis, c.v, mid), c.count)
        << "s " << c.s << " m " << c.m << " v " << c.v;
    EXPECT_EQ(order, c.order) << "s " << c.s << " m " << c.m << " v " << c.v;
  }
}

}  // namespace
