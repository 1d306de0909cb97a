/*
 * Turns the members of each group into dense LU factors and applies their inverses to a vector of
 * element pairs. The build first cuts the groups into runs and lays out storage, then forms and
 * factors the blocks in parallel, each in its own slice of the shared arrays. The solve relies on
 * those finished factors and on the same CoarseSpace, whose member positions say where each
 * block's unknowns lie in the vector.
 */
#include "precond/group_blocks.hpp"

#include <algorithm>
#include <string>

#include "base/fatal.hpp"
#include "base/region_failure.hpp"
#include "dense/blas_lapack.hpp"
#include "operator/near_field.hpp"
#include "precond/leaf_blocks.hpp"

namespace orm {

namespace {

// Adds the rank-one terms whose support lies wholly in a block (members
// k0 .. k1 - 1, tree positions increasing) to it.
void add_group_couplings(const CoarseSpace& cs, int k0, int k1, const SystemCouplings& couplings,
                         std::span<double> dense) {
  const std::size_t order = 2 * static_cast<std::size_t>(k1 - k0);
  const int first = cs.member_pos[k0], last = cs.member_pos[k1 - 1];
  const auto local = [&](int pos) {
    // Members are in increasing tree position: a binary search.
    int lo = k0, hi = k1;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (cs.member_pos[mid] < pos) lo = mid + 1;
      else hi = mid;
    }
    // A position between first and last may still belong to no member of this run, hence the -1.
    return lo < k1 && cs.member_pos[lo] == pos ? lo - k0 : -1;
  };
  for (const RankOneTerm& t : couplings.completions) {
    // Cheap rejection by the end positions of v, which takes them as sorted; the lookups below
    // settle the rest, including all of w.
    if (t.v.pos.empty() || t.v.pos.front() < first || t.v.pos.back() > last) continue;
    std::vector<int> lv, lw;
    bool inside = true;
    // The && stops the lookups at the first miss, leaving lv short, which is harmless because the
    // term is then skipped.
    for (const int p : t.v.pos) inside = inside && (lv.push_back(local(p)), lv.back() >= 0);
    for (const int p : t.w.pos) inside = inside && (lw.push_back(local(p)), lw.back() >= 0);
    if (!inside) continue;
    for (std::size_t j = 0; j < lw.size(); ++j)
      for (std::size_t i = 0; i < lv.size(); ++i) {
        const cplx a = t.v.value[i], b = t.w.value[j];
        const std::size_t r = 2 * static_cast<std::size_t>(lv[i]), c = 2 * static_cast<std::size_t>(lw[j]);
        // Storage is by columns, and real and imaginary parts are the two unknowns of a pair. With
        // s = 1, a = 2 + 3i and b = 5, column c gains 10 in row r and 15 in row r + 1, and column
        // c + 1 gains nothing.
        dense[c * order + r] += t.s * a.real() * b.real();
        dense[c * order + r + 1] += t.s * a.imag() * b.real();
        dense[(c + 1) * order + r] += t.s * a.real() * b.imag();
        dense[(c + 1) * order + r + 1] += t.s * a.imag() * b.imag();
      }
  }
}

}  // namespace

GroupBlocks build_group_blocks(const CoarseSpace& cs, const ModelView& model, const EquationConstants& eq,
                               const SystemCouplings& couplings) {
  GroupBlocks gb;
  gb.start.push_back(0);
  for (int g = 0; g < cs.ngroup; ++g) {
    const int k0 = cs.group_start[g], m = cs.group_start[g + 1] - k0;
    // Rounded up, so no run exceeds group_block_run: 100 members give 115 / 16 = 7 runs, ending at
    // 14, 28, 42, 57, 71, 85 and 100. The product is taken in long long so that it cannot overflow
    // an int.
    const int runs = m <= whole_group_block ? 1 : (m + group_block_run - 1) / group_block_run;
    for (int r = 1; r <= runs; ++r) gb.start.push_back(k0 + static_cast<int>(static_cast<long long>(m) * r / runs));
  }
  const int nb = gb.count();
  gb.lu_offset.assign(static_cast<std::size_t>(nb) + 1, 0);
  for (int b = 0; b < nb; ++b) {
    const std::size_t m = 2 * static_cast<std::size_t>(gb.start[b + 1] - gb.start[b]);
    // Running sum of block sizes, so the last entry is the total: a run of 14 members has order 28
    // and takes 784 reals.
    gb.lu_offset[b + 1] = gb.lu_offset[b] + m * m;
  }
  gb.lu.assign(gb.lu_offset.back(), 0.0);
  gb.pivots.assign(2 * cs.member_pos.size(), 0);
  std::vector<int> info(static_cast<std::size_t>(nb), 0);
  RegionFailure failure;
#pragma omp parallel
  {
    std::vector<double> values;
#pragma omp for schedule(dynamic, 8)
    for (int g = 0; g < nb; ++g) failure.guarded([&] {
      const int k0 = gb.start[g], k1 = gb.start[g + 1];
      const std::span<const int> run(cs.member_elem.data() + k0, static_cast<std::size_t>(k1 - k0));
      const std::size_t order = 2 * run.size();
      const std::span<double> dense(gb.lu.data() + gb.lu_offset[g], order * order);
      values.assign(order * order, 0.0);
      // The block is formed as a near pair of the group with itself: the
      // same closed-form integrals as the operator's near field.
      StoredBlock b{values, run, run, cs.roles};
      fill_stored_block(model, eq, b);
      expand_stored_block(b, dense);
      turn_block_rows(model, run, cs.roles, dense);
      // Added after the rows are turned, so the terms themselves are not turned, and before getrf,
      // which overwrites the block with its factors.
      add_group_couplings(cs, k0, k1, couplings, dense);
      info[static_cast<std::size_t>(g)] =
          lapack::getrf(dense, static_cast<int>(order), static_cast<int>(order),
                        std::span<int>(gb.pivots).subspan(2 * static_cast<std::size_t>(k0), order));
    });
  }
  // Must precede the check of info, where a block that failed before factoring still shows 0.
  failure.stop_if_failed();
  // Scanned in block order after the parallel loop, so the block reported does not depend on
  // thread timing.
  for (int g = 0; g < nb; ++g)
    if (info[static_cast<std::size_t>(g)] != 0) {
      const int k0 = gb.start[g], k1 = gb.start[g + 1];
      std::vector<int> elements(cs.member_elem.begin() + k0, cs.member_elem.begin() + k1);
      std::sort(elements.begin(), elements.end());
      fatal_stop(singular_block_message(model, eq.beta, "block of elements", elements, ""));
    }
  return gb;
}

void group_blocks_solve(const CoarseSpace& cs, const GroupBlocks& gb, std::span<const double> r, std::span<double> z) {
  RegionFailure failure;
#pragma omp parallel
  {
    std::vector<double> v;
#pragma omp for schedule(dynamic, 16)
    for (int g = 0; g < gb.count(); ++g) failure.guarded([&] {
      const int k0 = gb.start[g], k1 = gb.start[g + 1];
      const std::size_t order = 2 * static_cast<std::size_t>(k1 - k0);
      v.resize(order);
      // Members need not be adjacent in tree order, so their pairs are gathered into v, solved in
      // place and scattered back to the same positions.
      for (int k = k0; k < k1; ++k) set_pair(v, k - k0 + 1, pair_at(r, cs.member_pos[k]));
      lapack::getrs(std::span<const double>(gb.lu).subspan(gb.lu_offset[g], order * order), static_cast<int>(order),
                    static_cast<int>(order), std::span<const int>(gb.pivots).subspan(2 * static_cast<std::size_t>(k0), order),
                    v);
      for (int k = k0; k < k1; ++k) set_pair(z, cs.member_pos[k], pair_at(std::span<const double>(v), k - k0 + 1));
    });
  }
  failure.stop_if_failed();
}

}  // namespace orm
