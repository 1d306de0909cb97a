#include "precond/leaf_blocks.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "support/random_vector.hpp"

extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b, const int* ldb,
            int* info);
}

namespace orm {
namespace {

// One leaf: its cell number and the cell's run of tree positions.
struct LeafSpec {
  int cell, first, count;
};

// A work block holding only what the preconditioner reads: cell_first and
// cell_count of the leaf cells, the leaf table with consecutive blocks from
// position 2, and the block store, filled with random coefficients.
class LeafStore {
 public:
  LeafStore(int nelem, std::vector<LeafSpec> leaves, unsigned seed = 1u)
      : nelem_(nelem), leaves_(std::move(leaves)), ia_(nblock_arrays), storage_(layout()),
        wb_(storage_.cells.get(), ia_) {
    store_scalars();
    const std::span<int> pi = wb_.prec_index();
    pi[0] = nleaf();
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    int offset = 2;
    for (int leaf = 1; leaf <= nleaf(); ++leaf) {
      const LeafSpec& s = leaves_[leaf - 1];
      wb_.cell_first()[s.cell - 1] = s.first;
      wb_.cell_count()[s.cell - 1] = s.count;
      pi[3 * leaf - 2] = s.cell;
      pi[3 * leaf - 1] = offset;
      pi[3 * leaf] = 1;
      offset += 4 * s.count * s.count;
      for (double& e : block(leaf)) e = dist(gen);
    }
  }

  const WorkBlock& wb() const { return wb_; }
  void factor() const { factor_leaf_blocks(leaf_blocks(wb_), tree_view(wb_), model_view(wb_), wb_.beta()); }
  void solve(std::span<const double> r, std::span<double> z) const {
    precond_solve(leaf_blocks(wb_), tree_view(wb_), r, z);
  }
  int n() const { return 2 * nelem_; }
  int nleaf() const { return static_cast<int>(leaves_.size()); }
  int order(int leaf) const { return 2 * leaves_[leaf - 1].count; }
  int& status(int leaf) const { return wb_.prec_index()[3 * leaf]; }
  std::span<double> block(int leaf) const {
    const int m = order(leaf);
    return wb_.prec_blocks().subspan(wb_.prec_index()[3 * leaf - 1] - 1, static_cast<std::size_t>(m) * m);
  }
  // Pivots of the leaf's DOFs 2f-1 ... behind the leaf triples.
  std::span<int> pivots(int leaf) const {
    return wb_.prec_index().subspan(3 * nleaf() + 2 * leaves_[leaf - 1].first - 1, order(leaf));
  }

  // The block-diagonal M in tree-order DOFs, column-major.
  std::vector<double> dense_matrix() const {
    std::vector<double> a(static_cast<std::size_t>(n()) * n(), 0.0);
    for (int leaf = 1; leaf <= nleaf(); ++leaf) {
      const int m = order(leaf), s = 2 * leaves_[leaf - 1].first - 2;
      for (int q = 0; q < m; ++q)
        for (int p = 0; p < m; ++p) a[(s + p) + static_cast<std::size_t>(s + q) * n()] = block(leaf)[p + q * m];
    }
    return a;
  }

 private:
  int layout() {
    int nwksz = 0;
    for (const LeafSpec& s : leaves_) nwksz += 4 * s.count * s.count;
    nwksz_ = nwksz;
    lprec_ = 3 * nleaf() + 2 * nelem_ + 1;
    return work_block_layout(nblock_arrays, ia_, {nelem_, 1, 1, ncellmx_, 3, 20, 1, nwksz_, lprec_});
  }
  void store_scalars() {
    wb_.nelem() = nelem_;
    wb_.nexp() = 1;
    wb_.nexpl() = 1;
    wb_.nlevmx() = 3;
    wb_.ncellmx() = ncellmx_;
    wb_.nleafmx() = nleaf();
    wb_.lsolvi() = 20;
    wb_.lsolvr() = 1;
    wb_.nwksz() = nwksz_;
    wb_.lprec() = lprec_;
  }

  static constexpr int ncellmx_ = 16;
  int nelem_;
  std::vector<LeafSpec> leaves_;
  int nwksz_ = 0, lprec_ = 0;
  std::vector<int> ia_;
  WorkBlockStorage storage_;
  WorkBlock wb_;
};

std::vector<double> dense_solve(std::vector<double> a, std::vector<double> b) {
  const int n = static_cast<int>(b.size()), nrhs = 1;
  std::vector<int> ipiv(n);
  int info = 0;
  dgesv_(&n, &nrhs, a.data(), &n, ipiv.data(), b.data(), &n, &info);
  EXPECT_EQ(info, 0);
  return b;
}

using orm_test::random_vector;

void expect_close(const std::vector<double>& z, const std::vector<double>& ref) {
  ASSERT_EQ(z.size(), ref.size());
  for (std::size_t i = 0; i < z.size(); ++i) EXPECT_NEAR(z[i], ref[i], 1e-12 * (1.0 + std::fabs(ref[i]))) << i;
}

TEST(PrecondSolve, OneElementLeafSolvesItsTwoByTwoBlock) {
  LeafStore lb(1, {{3, 1, 1}});
  const std::vector<double> m = {1.0, 3.0, 2.0, 4.0};  // [[1 2] [3 4]], column-major
  std::copy(m.begin(), m.end(), lb.block(1).begin());
  const std::vector<double> r = {1.0, 2.0};
  std::vector<double> z(2, std::nan(""));

  lb.factor();
  lb.solve(r, z);

  expect_close(z, {0.0, 0.5});
  EXPECT_EQ(lb.status(1), 2);
  // The larger |3| of column 1 is the first pivot; the pivots fill table positions 5 and 6.
  EXPECT_EQ(lb.wb().prec_index()[4], 2);
  EXPECT_EQ(lb.wb().prec_index()[5], 2);
  EXPECT_EQ(lb.wb().prec_index()[3], 2);  // the status just before them
}

// Leaves listed in increasing cell number need not run in tree order: the
// segments below are listed 4..6, 1..2, 3 and together cover all DOFs.
const std::vector<LeafSpec> three_leaves = {{5, 4, 3}, {6, 1, 2}, {9, 3, 1}};

TEST(PrecondSolve, LeafSegmentsCoverTheWholeVector) {
  LeafStore lb(6, three_leaves, 4u);
  const std::vector<double> m_dense = lb.dense_matrix();
  const std::vector<double> r = random_vector(lb.n(), 8u);
  std::vector<double> z(lb.n(), std::nan(""));

  lb.factor();
  lb.solve(r, z);

  expect_close(z, dense_solve(m_dense, r));
  for (int leaf = 1; leaf <= lb.nleaf(); ++leaf) EXPECT_EQ(lb.status(leaf), 2) << leaf;
  // The leaf triples keep their cell numbers and offsets.
  const std::span<const int> pi = lb.wb().prec_index();
  EXPECT_EQ(std::vector<int>(pi.begin(), pi.begin() + 10), (std::vector<int>{3, 5, 2, 2, 6, 38, 2, 9, 54, 2}));
}

TEST(PrecondSolve, BlocksAreFactoredOnceAndReused) {
  LeafStore lb(6, three_leaves, 5u);
  const std::vector<double> m_dense = lb.dense_matrix();

  // What one factorisation of each block gives.
  std::vector<std::vector<double>> lu(lb.nleaf() + 1);
  std::vector<std::vector<int>> ipiv(lb.nleaf() + 1);
  for (int leaf = 1; leaf <= lb.nleaf(); ++leaf) {
    const int m = lb.order(leaf);
    lu[leaf].assign(lb.block(leaf).begin(), lb.block(leaf).end());
    ipiv[leaf].resize(m);
    int info = 0;
    dgetrf_(&m, &m, lu[leaf].data(), &m, ipiv[leaf].data(), &info);
    ASSERT_EQ(info, 0);
  }

  const std::vector<double> r = random_vector(lb.n(), 9u);
  std::vector<double> z1(lb.n()), z2(lb.n());
  lb.factor();
  for (int leaf = 1; leaf <= lb.nleaf(); ++leaf) {
    EXPECT_EQ(std::vector<double>(lb.block(leaf).begin(), lb.block(leaf).end()), lu[leaf]) << leaf;
    EXPECT_EQ(std::vector<int>(lb.pivots(leaf).begin(), lb.pivots(leaf).end()), ipiv[leaf]) << leaf;
  }
  lb.solve(r, z1);

  // Factoring again and a second solve with the same r reuse the factors:
  // same z, block untouched (factoring the factors again would change them).
  lb.factor();
  lb.solve(r, z2);
  EXPECT_EQ(z2, z1);
  for (int leaf = 1; leaf <= lb.nleaf(); ++leaf)
    EXPECT_EQ(std::vector<double>(lb.block(leaf).begin(), lb.block(leaf).end()), lu[leaf]) << leaf;

  // And a new r is solved with the original blocks.
  const std::vector<double> r3 = random_vector(lb.n(), 10u);
  std::vector<double> z3(lb.n());
  lb.solve(r3, z3);
  expect_close(z3, dense_solve(m_dense, r3));
}

TEST(PrecondSolve, EmptyLeafTableLeavesZAlone) {
  LeafStore lb(1, {{3, 1, 1}});
  lb.wb().prec_index()[0] = 0;
  std::vector<double> z = {5.0, 6.0};
  lb.factor();
  lb.solve(std::vector<double>{1.0, 2.0}, z);
  EXPECT_EQ(z, (std::vector<double>{5.0, 6.0}));
  EXPECT_EQ(lb.status(1), 1);
}

// A block in a state the factorisation does not know, and a solve with a
// block that was never factored, stop the run.
TEST(PrecondSolveDeathTest, StatusNeitherOneNorTwoStops) {
  for (const int bad : {0, 3, -1}) {
    LeafStore lb(6, three_leaves);
    lb.status(2) = bad;
    EXPECT_EXIT(
        {
          dup2(2, 1);
          lb.factor();
        },
        testing::ExitedWithCode(1), "dluax error, icon = +30000\n")
        << bad;
  }
  LeafStore lb(6, three_leaves);
  const std::vector<double> r(lb.n(), 1.0);
  std::vector<double> z(lb.n());
  EXPECT_EXIT(
      {
        dup2(2, 1);
        lb.solve(r, z);
      },
      testing::ExitedWithCode(1), "dluax error, icon = +30000\n");
}

// An exactly singular block stops the run with the leaf's element numbers
// and the likely cause instead of dividing by its zero pivot.
TEST(PrecondSolveDeathTest, SingularBlockNamesTheLeafElements) {
  struct Case {
    std::vector<double> block;  // column-major, order 2 or 4
    const char* message;
  };
  const Case cases[] = {
      {{1.0, 2.0, 2.0, 4.0}, "input.dat: the leaf block of elements 7 \\(leaf 2\\) is singular; likely cause: "
                             "coincident or overlapping elements\n"},
      {{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 9, 2, 1, 1, 1},
       "input.dat: the leaf block of elements 7, 5 \\(leaf 2\\) is singular"},
  };
  for (const Case& c : cases) {
    const int count = c.block.size() == 4 ? 1 : 2;
    LeafStore lb(1 + count, {{3, 1, 1}, {4, 2, count}});
    std::copy(c.block.begin(), c.block.end(), lb.block(2).begin());
    // Tree positions 2 and 3 hold elements 7 and 5.
    const std::span<int> order = lb.wb().elem_order();
    order[1] = 7;
    if (count == 2) order[2] = 5;
    EXPECT_EXIT(
        {
          dup2(2, 1);
          lb.factor();
        },
        testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
}  // namespace orm
