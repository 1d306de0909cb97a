/*
 * Carries the rank-one terms and rigid-motion border of an operator from fine pair vectors down
 * through nested coarse levels, and applies them there. coarse_couplings projects the system's
 * vectors onto the finest coarse space; coarser_couplings then takes one level's result to the
 * next, merging movers that share a coarse group. Both gather entries in an ordered map, so the
 * vectors stay sparse and sorted. The extras' transfer weights are never stored: they are rebuilt
 * from the two levels' mover centres, radii and mover_of_finer whenever needed. The remaining
 * functions add the couplings to a product, a dense matrix or a block.
 */
#include "coarse/coarse_couplings.hpp"

#include <algorithm>
#include <map>

namespace orm {

namespace {

// A sparse vector from its entries gathered by column.
ColumnVector from_map(const std::map<int, double>& acc) {
  // The map's ordering gives ColumnVector its increasing columns without duplicates; entries that
  // cancelled to zero are kept.
  ColumnVector out;
  for (const auto& [c, x] : acc) {
    out.col.push_back(c);
    out.value.push_back(x);
  }
  return out;
}

// Z^T v for a sparse pair vector v: member k of group g at tree position p
// adds v_p . (column density at k) to each of g's columns.
ColumnVector restrict_pairs(const CoarseSpace& cs, std::span<const int> member_of_pos, std::span<const int> group_of,
                            const PairVector& v) {
  std::map<int, double> acc;
  for (std::size_t i = 0; i < v.pos.size(); ++i) {
    const int k = member_of_pos[static_cast<std::size_t>(v.pos[i])];
    // Positions that belong to no group of this space contribute nothing.
    if (k < 0) continue;
    const int g = group_of[static_cast<std::size_t>(k)];
    for (int mode = 0; mode < coarse_modes(cs, g); ++mode) {
      const cplx d = coarse_mode_density(cs, g, mode, k);
      // Real part of conj(d) times v, the plane dot product of two vectors held as complex
      // numbers. With d = 1+2i and v = 3+4i it adds 3 + 8 = 11.
      acc[cs.group_col[g] + mode] += d.real() * v.value[i].real() + d.imag() * v.value[i].imag();
    }
  }
  return from_map(acc);
}

// P^T a for the transfer to the coarser level: fine group g's block maps
// its modes onto its coarse group's.
ColumnVector restrict_columns(const CoarseSpace& fine, const CoarseSpace& coarse, const CoarseTransfer& t,
                              std::span<const int> group_of_col, const ColumnVector& a) {
  // Fine groups with the same parent add into the same coarse columns, so contributions must be
  // summed and not appended.
  std::map<int, double> acc;
  for (std::size_t i = 0; i < a.col.size(); ++i) {
    const int g = group_of_col[static_cast<std::size_t>(a.col[i])];
    // ma is the column's mode number within its group: column 8 of a group starting at column 6 is
    // mode 2.
    const int ma = a.col[i] - fine.group_col[g], G = t.parent[g];
    for (int mb = 0; mb < coarse_modes(coarse, G); ++mb)
      acc[coarse.group_col[G] + mb] += a.value[i] * transfer_entry(t, g, ma, mb);
  }
  return from_map(acc);
}

}  // namespace

// Counts stored entries by size, not capacity, and leaves out the vector headers and the factors
// s. The two ints per mover stand for mover_pos and mover_of_finer, counted even on the finest
// level, where the latter is empty.
std::size_t CoarseCouplings::bytes() const {
  std::size_t b = 0;
  for (const CoarseRankOne& t : terms)
    b += (sizeof(int) + sizeof(double)) * (t.a.col.size() + t.b.col.size());
  for (std::size_t j = 0; j < border_column.size(); ++j)
    b += (sizeof(int) + sizeof(double)) * (border_column[j].col.size() + border_row[j].col.size());
  return b + sizeof(cplx) * mover_centre.size() + (sizeof(double) + 2 * sizeof(int)) * mover_radius.size();
}

namespace {

// The nonzero entries of column J of P_e among the finer extras j: row j of
// P_e has them at its mover's extras (see the header).
struct ExtraWeight {
  int j, J;
  double w;
};
// Lists P_e as triplets, five per finer mover, reading only mover_of_finer, centres and radii.
// coarser_couplings can therefore call it before the coarse border exists, but only once those
// three are final. Take finer movers of radius 1 centred at 0 and 4, merged into centre 2 and
// radius 3: the first has d = -2, so its V row takes -2/3 of the coarse W, and its W row takes
// 1/3.
std::vector<ExtraWeight> extras_transfer(const CoarseCouplings& fine, const CoarseCouplings& coarse) {
  std::vector<ExtraWeight> p;
  for (std::size_t m = 0; m < coarse.mover_of_finer.size(); ++m) {
    const int M = coarse.mover_of_finer[m];
    const int j = 3 * static_cast<int>(m), J = 3 * M;
    const cplx d = fine.mover_centre[m] - coarse.mover_centre[static_cast<std::size_t>(M)];
    // rM divides the weights below, so it must be nonzero.
    const double rm = fine.mover_radius[m], rM = coarse.mover_radius[static_cast<std::size_t>(M)];
    p.push_back({j, J, 1.0});
    p.push_back({j, J + 2, -d.imag() / rM});
    p.push_back({j + 1, J + 1, 1.0});
    p.push_back({j + 1, J + 2, d.real() / rM});
    // W is angular velocity times radius, so an equal angular velocity means rescaling by the
    // ratio of radii.
    p.push_back({j + 2, J + 2, rm / rM});
  }
  return p;
}

}  // namespace

CoarseCouplings coarse_couplings(const CoarseSpace& cs, const SystemCouplings& fine, int nelem) {
  CoarseCouplings c;
  if (fine.empty()) return c;
  // The extra slot admits positions 0 through nelem; -1 marks a position without a member. Both
  // arrays invert the group lists once, so the restrictions below need no search.
  std::vector<int> member_of_pos(static_cast<std::size_t>(nelem) + 1, -1), group_of(cs.member_pos.size(), 0);
  for (int g = 0; g < cs.ngroup; ++g)
    for (int k = cs.group_start[g]; k < cs.group_start[g + 1]; ++k) {
      member_of_pos[static_cast<std::size_t>(cs.member_pos[k])] = k;
      group_of[static_cast<std::size_t>(k)] = g;
    }
  for (const RankOneTerm& t : fine.completions)
    c.terms.push_back({t.s, restrict_pairs(cs, member_of_pos, group_of, t.v),
                       restrict_pairs(cs, member_of_pos, group_of, t.w)});
  const BorderTerms& b = fine.border;
  // Column and row are pushed together, which keeps the two border arrays equally long; nextra()
  // reads only the first.
  for (int j = 0; j < b.nextra(); ++j) {
    c.border_column.push_back(restrict_pairs(cs, member_of_pos, group_of, b.columns[static_cast<std::size_t>(j)]));
    c.border_row.push_back(restrict_pairs(cs, member_of_pos, group_of, b.rows[static_cast<std::size_t>(j)]));
  }
  c.mover_centre = b.mover_centre;
  c.mover_radius = b.mover_radius;
  // Columns come three per mover, so 3m is the first of mover m. Any position on the mover would
  // do, as it serves only to find the mover's group on the next level; the column must have at
  // least one entry.
  for (int m = 0; m < b.movers(); ++m) c.mover_pos.push_back(b.columns[3 * static_cast<std::size_t>(m)].pos.front());
  return c;
}

CoarseCouplings coarser_couplings(const CoarseSpace& fine, const CoarseSpace& coarse, const CoarseTransfer& t,
                                  const CoarseCouplings& c) {
  CoarseCouplings out;
  if (c.empty()) return out;
  // Inverse of group_col, needed because a sparse vector stores only column numbers.
  std::vector<int> group_of_col(static_cast<std::size_t>(fine.ndof), 0);
  for (int g = 0; g < fine.ngroup; ++g)
    for (int m = 0; m < coarse_modes(fine, g); ++m) group_of_col[static_cast<std::size_t>(fine.group_col[g] + m)] = g;
  for (const CoarseRankOne& r : c.terms)
    out.terms.push_back({r.s, restrict_columns(fine, coarse, t, group_of_col, r.a),
                         restrict_columns(fine, coarse, t, group_of_col, r.b)});
  // Without a border the mover arrays stay empty and only the rank-one terms pass down.
  if (c.nextra() == 0) return out;
  // The movers: the coarse groups holding the finer movers, in the order
  // the finer movers meet them.
  std::vector<int> group_of_pos(coarse.member_pos.size() + 1, 0);
  for (int G = 0; G < coarse.ngroup; ++G)
    for (int k = coarse.group_start[G]; k < coarse.group_start[G + 1]; ++k)
      group_of_pos[static_cast<std::size_t>(coarse.member_pos[k])] = G;
  std::map<int, int> mover_of_group;
  std::vector<int> count;
  for (std::size_t m = 0; m < c.mover_pos.size(); ++m) {
    const int G = group_of_pos[static_cast<std::size_t>(c.mover_pos[m])];
    // The candidate index is the current number of coarse movers, used only if G is new. Finer
    // movers in groups 5, 2, 5 thus get mover_of_finer 0, 1, 0.
    const auto [it, fresh] = mover_of_group.try_emplace(G, static_cast<int>(out.mover_centre.size()));
    if (fresh) {
      out.mover_centre.push_back(cplx(0.0, 0.0));
      out.mover_radius.push_back(0.0);
      // The first finer mover's position represents the merged mover when the next level looks up
      // its group.
      out.mover_pos.push_back(c.mover_pos[m]);
      count.push_back(0);
    }
    out.mover_of_finer.push_back(it->second);
    out.mover_centre[static_cast<std::size_t>(it->second)] += c.mover_centre[m];
    ++count[static_cast<std::size_t>(it->second)];
  }
  // The centre is the plain mean of the finer centres, not weighted by radius. It must be final
  // before the radius loop, which measures distances from it.
  for (std::size_t M = 0; M < out.mover_centre.size(); ++M) out.mover_centre[M] /= static_cast<double>(count[M]);
  for (std::size_t m = 0; m < c.mover_pos.size(); ++m) {
    const std::size_t M = static_cast<std::size_t>(out.mover_of_finer[m]);
    // The smallest radius about this centre that encloses the finer movers' circles: centres 0 and
    // 4 with radii 1 give centre 2 and radius 2 + 1 = 3.
    out.mover_radius[M] = std::max(out.mover_radius[M], std::abs(c.mover_centre[m] - out.mover_centre[M]) + c.mover_radius[m]);
  }
  // a_J = sum_j P_e(j, J) P^T a_j, likewise b_J.
  const int nextra = 3 * static_cast<int>(out.mover_centre.size());
  std::vector<std::map<int, double>> col_acc(static_cast<std::size_t>(nextra)), row_acc(col_acc.size());
  // Column J + 2 of a coarse mover collects all three extras of its finer movers, while J and J +
  // 1 collect only the matching translation. A finer extra with two weights is restricted once for
  // each.
  for (const ExtraWeight& p : extras_transfer(c, out)) {
    const ColumnVector a = restrict_columns(fine, coarse, t, group_of_col, c.border_column[static_cast<std::size_t>(p.j)]);
    const ColumnVector b = restrict_columns(fine, coarse, t, group_of_col, c.border_row[static_cast<std::size_t>(p.j)]);
    for (std::size_t i = 0; i < a.col.size(); ++i) col_acc[static_cast<std::size_t>(p.J)][a.col[i]] += p.w * a.value[i];
    for (std::size_t i = 0; i < b.col.size(); ++i) row_acc[static_cast<std::size_t>(p.J)][b.col[i]] += p.w * b.value[i];
  }
  for (int J = 0; J < nextra; ++J) {
    out.border_column.push_back(from_map(col_acc[static_cast<std::size_t>(J)]));
    out.border_row.push_back(from_map(row_acc[static_cast<std::size_t>(J)]));
  }
  return out;
}

// Adds to xf, so the caller's existing values remain as the base of the correction.
void prolong_extras(const CoarseCouplings& fine, const CoarseCouplings& coarse, std::span<const double> xc,
                    std::span<double> xf) {
  for (const ExtraWeight& p : extras_transfer(fine, coarse))
    xf[static_cast<std::size_t>(p.j)] += p.w * xc[static_cast<std::size_t>(p.J)];
}

// Uses the same weights as prolong_extras with the indices swapped, which keeps the two exact
// transposes. Unlike it, the result overwrites gc.
void restrict_extras(const CoarseCouplings& fine, const CoarseCouplings& coarse, std::span<const double> hf,
                     std::span<double> gc) {
  std::fill(gc.begin(), gc.end(), 0.0);
  for (const ExtraWeight& p : extras_transfer(fine, coarse))
    gc[static_cast<std::size_t>(p.J)] += p.w * hf[static_cast<std::size_t>(p.j)];
}

// Accumulates into y's columns but assigns its extras, so the caller must set the column part
// beforehand. x and y must not overlap, since later passes read x after y has been written.
void apply_coarse_couplings(const CoarseCouplings& c, int ndof, std::span<const double> x, std::span<double> y) {
  for (int j = 0; j < c.nextra(); ++j) {
    const ColumnVector& a = c.border_column[static_cast<std::size_t>(j)];
    const ColumnVector& b = c.border_row[static_cast<std::size_t>(j)];
    const double xj = x[static_cast<std::size_t>(ndof + j)];
    double d = 0.0;
    for (std::size_t i = 0; i < b.col.size(); ++i) d += b.value[i] * x[static_cast<std::size_t>(b.col[i])];
    for (std::size_t i = 0; i < a.col.size(); ++i) y[static_cast<std::size_t>(a.col[i])] += a.value[i] * xj;
    // Only the row's product over the columns enters: extras do not couple directly to one
    // another.
    y[static_cast<std::size_t>(ndof + j)] = d;
  }
  for (const CoarseRankOne& t : c.terms) {
    double d = 0.0;
    for (std::size_t i = 0; i < t.b.col.size(); ++i) d += t.b.value[i] * x[static_cast<std::size_t>(t.b.col[i])];
    // Scaling the dot product first applies s a b^T without forming the matrix: s = 2, b.x = 3
    // adds 6a.
    d *= t.s;
    for (std::size_t i = 0; i < t.a.col.size(); ++i) y[static_cast<std::size_t>(t.a.col[i])] += d * t.a.value[i];
  }
}

void add_coarse_couplings(const CoarseCouplings& c, int ndof, std::span<double> dense, int n) {
  const std::size_t ld = static_cast<std::size_t>(n);
  for (int j = 0; j < c.nextra(); ++j) {
    const std::size_t e = static_cast<std::size_t>(ndof + j);
    const ColumnVector& a = c.border_column[static_cast<std::size_t>(j)];
    const ColumnVector& b = c.border_row[static_cast<std::size_t>(j)];
    // Column-major storage puts the border column in matrix column e, and the border row below in
    // matrix row e.
    for (std::size_t i = 0; i < a.col.size(); ++i) dense[e * ld + static_cast<std::size_t>(a.col[i])] += a.value[i];
    for (std::size_t i = 0; i < b.col.size(); ++i) dense[static_cast<std::size_t>(b.col[i]) * ld + e] += b.value[i];
  }
  for (const CoarseRankOne& t : c.terms)
    for (std::size_t j = 0; j < t.b.col.size(); ++j)
      for (std::size_t i = 0; i < t.a.col.size(); ++i)
        dense[static_cast<std::size_t>(t.b.col[j]) * ld + static_cast<std::size_t>(t.a.col[i])] +=
            t.s * t.a.value[i] * t.b.value[j];
}

// Border entries are clipped one by one to the unknowns in the block, whereas a rank-one term is
// taken whole or not at all. With columns 0 and 1 in the block, a term touching columns 1 and 2 is
// dropped entirely, but a border column on 1 and 2 still contributes its entry at 1.
void add_coarse_couplings_to_block(const CoarseCouplings& c, int ndof, std::span<const int> local,
                                   std::span<double> block, int order) {
  const std::size_t ld = static_cast<std::size_t>(order);
  for (int j = 0; j < c.nextra(); ++j) {
    const int e = local[static_cast<std::size_t>(ndof + j)];
    if (e < 0) continue;
    const ColumnVector& a = c.border_column[static_cast<std::size_t>(j)];
    const ColumnVector& b = c.border_row[static_cast<std::size_t>(j)];
    for (std::size_t i = 0; i < a.col.size(); ++i) {
      const int r = local[static_cast<std::size_t>(a.col[i])];
      if (r >= 0) block[static_cast<std::size_t>(e) * ld + static_cast<std::size_t>(r)] += a.value[i];
    }
    for (std::size_t i = 0; i < b.col.size(); ++i) {
      const int col = local[static_cast<std::size_t>(b.col[i])];
      if (col >= 0) block[static_cast<std::size_t>(col) * ld + static_cast<std::size_t>(e)] += b.value[i];
    }
  }
  for (const CoarseRankOne& t : c.terms) {
    // Both vectors are checked before anything is written, so the indexing below never meets a -1.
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
