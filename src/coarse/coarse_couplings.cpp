#include "coarse/coarse_couplings.hpp"

#include <algorithm>
#include <map>

namespace orm {

namespace {

// Z^T v for a sparse pair vector v: member k of group g at tree position p
// adds v_p . (column density at k) to each of g's columns.
ColumnVector restrict_pairs(const CoarseSpace& cs, std::span<const int> member_of_pos, std::span<const int> group_of,
                            const PairVector& v) {
  std::map<int, double> acc;
  for (std::size_t i = 0; i < v.pos.size(); ++i) {
    const int k = member_of_pos[static_cast<std::size_t>(v.pos[i])];
    if (k < 0) continue;
    const int g = group_of[static_cast<std::size_t>(k)];
    for (int mode = 0; mode < coarse_modes(cs, g); ++mode) {
      const cplx d = coarse_mode_density(cs, g, mode, k);
      acc[cs.group_col[g] + mode] += d.real() * v.value[i].real() + d.imag() * v.value[i].imag();
    }
  }
  ColumnVector out;
  for (const auto& [c, x] : acc) {
    out.col.push_back(c);
    out.value.push_back(x);
  }
  return out;
}

// P^T a for the transfer to the coarser level: fine group g's block maps
// its modes onto its coarse group's.
ColumnVector restrict_columns(const CoarseSpace& fine, const CoarseSpace& coarse, const CoarseTransfer& t,
                              std::span<const int> group_of_col, const ColumnVector& a) {
  std::map<int, double> acc;
  for (std::size_t i = 0; i < a.col.size(); ++i) {
    const int g = group_of_col[static_cast<std::size_t>(a.col[i])];
    const int ma = a.col[i] - fine.group_col[g], G = t.parent[g];
    for (int mb = 0; mb < coarse_modes(coarse, G); ++mb)
      acc[coarse.group_col[G] + mb] += a.value[i] * transfer_entry(t, g, ma, mb);
  }
  ColumnVector out;
  for (const auto& [c, x] : acc) {
    out.col.push_back(c);
    out.value.push_back(x);
  }
  return out;
}

}  // namespace

std::size_t CoarseCouplings::bytes() const {
  std::size_t b = 0;
  for (const CoarseRankOne& t : terms)
    b += (sizeof(int) + sizeof(double)) * (t.a.col.size() + t.b.col.size());
  return b;
}

CoarseCouplings coarse_couplings(const CoarseSpace& cs, const SystemCouplings& fine, int nelem) {
  CoarseCouplings c;
  if (fine.empty()) return c;
  std::vector<int> member_of_pos(static_cast<std::size_t>(nelem) + 1, -1), group_of(cs.member_pos.size(), 0);
  for (int g = 0; g < cs.ngroup; ++g)
    for (int k = cs.group_start[g]; k < cs.group_start[g + 1]; ++k) {
      member_of_pos[static_cast<std::size_t>(cs.member_pos[k])] = k;
      group_of[static_cast<std::size_t>(k)] = g;
    }
  for (const RankOneTerm& t : fine.completions)
    c.terms.push_back({t.s, restrict_pairs(cs, member_of_pos, group_of, t.v),
                       restrict_pairs(cs, member_of_pos, group_of, t.w)});
  return c;
}

CoarseCouplings coarser_couplings(const CoarseSpace& fine, const CoarseSpace& coarse, const CoarseTransfer& t,
                                  const CoarseCouplings& c) {
  CoarseCouplings out;
  if (c.empty()) return out;
  std::vector<int> group_of_col(static_cast<std::size_t>(fine.ndof), 0);
  for (int g = 0; g < fine.ngroup; ++g)
    for (int m = 0; m < coarse_modes(fine, g); ++m) group_of_col[static_cast<std::size_t>(fine.group_col[g] + m)] = g;
  for (const CoarseRankOne& r : c.terms)
    out.terms.push_back({r.s, restrict_columns(fine, coarse, t, group_of_col, r.a),
                         restrict_columns(fine, coarse, t, group_of_col, r.b)});
  return out;
}

void apply_coarse_couplings(const CoarseCouplings& c, std::span<const double> x, std::span<double> y) {
  for (const CoarseRankOne& t : c.terms) {
    double d = 0.0;
    for (std::size_t i = 0; i < t.b.col.size(); ++i) d += t.b.value[i] * x[static_cast<std::size_t>(t.b.col[i])];
    d *= t.s;
    for (std::size_t i = 0; i < t.a.col.size(); ++i) y[static_cast<std::size_t>(t.a.col[i])] += d * t.a.value[i];
  }
}

void add_coarse_couplings(const CoarseCouplings& c, std::span<double> dense, int n) {
  const std::size_t ld = static_cast<std::size_t>(n);
  for (const CoarseRankOne& t : c.terms)
    for (std::size_t j = 0; j < t.b.col.size(); ++j)
      for (std::size_t i = 0; i < t.a.col.size(); ++i)
        dense[static_cast<std::size_t>(t.b.col[j]) * ld + static_cast<std::size_t>(t.a.col[i])] +=
            t.s * t.a.value[i] * t.b.value[j];
}

void add_coarse_couplings_to_block(const CoarseCouplings& c, std::span<const int> local, std::span<double> block,
                                   int order) {
  const std::size_t ld = static_cast<std::size_t>(order);
  for (const CoarseRankOne& t : c.terms) {
    bool inside = true;
    for (const int col : t.a.col) inside = inside && local[static_cast<std::size_t>(col)] >= 0;
    for (const int col : t.b.col) inside = inside && local[static_cast<std::size_t>(col)] >= 0;
    if (!inside) continue;
    for (std::size_t j = 0; j < t.b.col.size(); ++j)
      for (std::size_t i = 0; i < t.a.col.size(); ++i)
        block[static_cast<std::size_t>(local[static_cast<std::size_t>(t.b.col[j])]) * ld +
              static_cast<std::size_t>(local[static_cast<std::size_t>(t.a.col[i])])] += t.s * t.a.value[i] * t.b.value[j];
  }
}

}  // namespace orm
