#include "coarse/coarse_close_blocks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "base/region_failure.hpp"
#include "operator/batched_translations.hpp"
#include "operator/element_integrals.hpp"
#include "operator/scaled_expansions.hpp"

namespace orm {

namespace {

constexpr int max_modes = coarse_max_modes;

// A run of members of one group consecutive along its contour (positions
// k0 .. k1-1 of ChunkSeries::member): the unit
// by which a close pair of groups is split into parts integrated exactly and
// parts taken through series. Its centre is the centroid of the members'
// midpoints, its radius that of the disc about the centre holding their
// nodes (hence their collocation points).
struct Chunk {
  int k0 = 0, k1 = 0;
  cplx centre;
  double radius = 0.0;
};

// The chunks of every group, gathered pairwise along the contour into a
// binary tree of longer runs (two consecutive runs make their parent, an odd
// one is carried up, up to one run over the whole group), and the scaled
// moments of every column of every run about its centre, of order `order`
// (column `mode` of run r at entry column_entry(r, mode)). The leaves are
// the chunks, numbered first; the longer runs follow group by group,
// children before parents.
//
// A target chunk meets a source group through that tree: a run far enough
// from it goes through its series at once, a closer one through its two
// halves, and a chunk still too close is integrated exactly. A target chunk
// beside a long group so takes a few long runs where it took every chunk.
struct ChunkSeries {
  int order = 0;
  cplx origin;                    // positions are taken relative to it
  std::vector<int> group_first;   // group g: chunks group_first[g] .. group_first[g+1]-1
  std::vector<int> node_first;    // group g: its longer runs node_first[g] .. node_first[g+1]-1
  // The members of every group in the order of its contour (indices into the
  // member arrays; group g's in positions group_start[g] ..
  // group_start[g+1]-1); a run's k0 .. k1-1 are positions here.
  std::vector<int> member;
  std::vector<int> elements;                // the element of every position of `member`
  std::vector<Chunk> chunks;                // the chunks, then the longer runs
  std::vector<std::array<int, 2>> halves;   // per run: its two halves, or -1 for a chunk
  LargeBuffer<cplx> m1, m2;   // zero-filled pages, touched first by the thread that forms them
  // The run over all of group g's chunks: its last longer run (parents come
  // after their halves), or its one chunk.
  int root(int g) const { return node_first[g + 1] > node_first[g] ? node_first[g + 1] - 1 : group_first[g]; }
  // The moments of every column of every run.
  SeriesTable moments() { return {order, m1, m2, 0}; }
  ConstSeriesTable moments() const { return {order, m1, m2, 0}; }
  // The elements of a run, in the order of the contour.
  std::span<const int> elements_of(const Chunk& c) const {
    return std::span<const int>(elements).subspan(static_cast<std::size_t>(c.k0), static_cast<std::size_t>(c.k1 - c.k0));
  }
};

// Members at positions k0 .. k1-1 as a chunk: centre and radius.
Chunk make_chunk(const CoarseSpace& cs, const ChunkSeries& ch, const ModelView& model, int k0, int k1) {
  Chunk c{k0, k1, cplx(0.0, 0.0), 0.0};
  for (int k = k0; k < k1; ++k) c.centre += model.midpoint(cs.member_elem[ch.member[k]]) - ch.origin;
  c.centre /= static_cast<double>(k1 - k0);
  for (int k = k0; k < k1; ++k) {
    const int e = cs.member_elem[ch.member[k]];
    c.radius = std::max({c.radius, std::abs((model.start_of(e) - ch.origin) - c.centre),
                         std::abs((model.end_of(e) - ch.origin) - c.centre)});
  }
  if (c.radius <= 0.0) c.radius = 1.0;
  return c;
}

// The members of group g in the order of its contour: each arc of the
// contour inside the group (elements joined end node to start node) from its
// first element, closed loops from their first member in tree order, and any
// member left over (a node shared by more than two elements) in tree order.
// Runs of this order are compact arcs, whereas runs of tree order may jump
// between arcs.
void order_along_contour(const CoarseSpace& cs, const ModelView& model, int g, std::span<int> out) {
  const int k0 = cs.group_start[g], n = cs.group_start[g + 1] - k0;
  const auto node = [&](int k, int end) {
    const int e = cs.member_elem[k0 + k];
    return end == 0 ? model.first_node(e) : model.second_node(e);
  };
  std::vector<std::pair<int, int>> by_start(static_cast<std::size_t>(n));   // (start node, member)
  for (int k = 0; k < n; ++k) by_start[k] = {node(k, 0), k};
  std::sort(by_start.begin(), by_start.end());
  std::vector<int> next(static_cast<std::size_t>(n), -1);
  std::vector<char> has_prev(static_cast<std::size_t>(n), 0), used(static_cast<std::size_t>(n), 0);
  for (int k = 0; k < n; ++k) {
    const auto it = std::lower_bound(by_start.begin(), by_start.end(), std::pair<int, int>(node(k, 1), -1));
    const bool unique = it != by_start.end() && it->first == node(k, 1) &&
                        (it + 1 == by_start.end() || (it + 1)->first != node(k, 1));
    if (unique && it->second != k && !has_prev[it->second]) {
      next[k] = it->second;
      has_prev[it->second] = 1;
    }
  }
  int at = 0;
  const auto walk = [&](int k) {
    for (; k >= 0 && !used[k]; k = next[k]) {
      used[k] = 1;
      out[at++] = k0 + k;
    }
  };
  for (int k = 0; k < n; ++k)
    if (!has_prev[k]) walk(k);
  for (int k = 0; k < n; ++k) walk(k);
}

// The longer runs of every group: its chunks joined pairwise, level by
// level, up to one run. A run's centre is the centroid of its members'
// midpoints (the members' count weighs its halves' centres) and its radius
// bounds its halves' discs.
void gather_runs_pairwise(ChunkSeries& ch) {
  const int ngroup = static_cast<int>(ch.group_first.size()) - 1;
  ch.halves.assign(ch.chunks.size(), {-1, -1});
  ch.node_first.assign(static_cast<std::size_t>(ngroup) + 1, 0);
  std::vector<int> level, next;
  for (int g = 0; g < ngroup; ++g) {
    ch.node_first[g] = static_cast<int>(ch.chunks.size());
    level.clear();
    for (int c = ch.group_first[g]; c < ch.group_first[g + 1]; ++c) level.push_back(c);
    while (level.size() > 1) {
      next.clear();
      for (std::size_t i = 0; i + 1 < level.size(); i += 2) {
        const Chunk& a = ch.chunks[level[i]];
        const Chunk& b = ch.chunks[level[i + 1]];
        const double na = a.k1 - a.k0, nb = b.k1 - b.k0;
        Chunk r{a.k0, b.k1, (na * a.centre + nb * b.centre) / (na + nb), 0.0};
        r.radius = std::max(std::abs(a.centre - r.centre) + a.radius, std::abs(b.centre - r.centre) + b.radius);
        next.push_back(static_cast<int>(ch.chunks.size()));
        ch.chunks.push_back(r);
        ch.halves.push_back({level[i], level[i + 1]});
      }
      if (level.size() % 2 == 1) next.push_back(level.back());
      level.swap(next);
    }
  }
  ch.node_first[ngroup] = static_cast<int>(ch.chunks.size());
}

// The moments of group g's longer runs from their halves' (children first).
void shift_moments_up_the_runs(const CoarseSpace& cs, ChunkSeries& ch, int g) {
  const SeriesTable moments = ch.moments();
  for (int r = ch.node_first[g]; r < ch.node_first[g + 1]; ++r)
    for (int half : ch.halves[r]) {
      const ChildShift shift{ch.chunks[half].centre - ch.chunks[r].centre, ch.chunks[half].radius, ch.chunks[r].radius};
      for (int mode = 0; mode < coarse_modes(cs, g); ++mode)
        shift_moments_to_parent(shift, moments[column_entry(half, mode)], moments[column_entry(r, mode)]);
    }
}

// Every group cut into runs of nearly equal length of at most `members`
// members consecutive along its contour, with the moments of each run's part
// of every column of its group.
ChunkSeries build_chunk_series(const CoarseSpace& cs, const CoarseOperator& op, const ModelView& model,
                               const EquationConstants& eq, int members, int order) {
  ChunkSeries ch;
  ch.order = order;
  ch.origin = op.origin;
  ch.group_first.assign(static_cast<std::size_t>(cs.ngroup) + 1, 0);
  ch.member.resize(cs.member_elem.size());
  for (int g = 0; g < cs.ngroup; ++g) {
    const int k0 = cs.group_start[g], n = cs.group_start[g + 1] - k0;
    order_along_contour(cs, model, g, std::span<int>(ch.member).subspan(k0, n));
    const int pieces = std::max(1, (n + members - 1) / members);
    for (int i = 0; i < pieces; ++i)
      ch.chunks.push_back(make_chunk(cs, ch, model, k0 + n * i / pieces, k0 + n * (i + 1) / pieces));
    ch.group_first[g + 1] = static_cast<int>(ch.chunks.size());
  }
  ch.elements.resize(ch.member.size());
  for (std::size_t k = 0; k < ch.member.size(); ++k) ch.elements[k] = cs.member_elem[ch.member[k]];
  gather_runs_pairwise(ch);
  const std::size_t entries = ch.chunks.size() * max_modes;
  ch.m1 = large_buffer<cplx>(ch.moments().terms() * entries);
  ch.m2 = large_buffer<cplx>(ch.m1.size());
  RegionFailure failure;
#pragma omp parallel
  {
    std::vector<double> density;
#pragma omp for schedule(dynamic, 16)
    for (int g = 0; g < cs.ngroup; ++g)
      failure.guarded([&] {
      const SeriesTable moments = ch.moments();
      for (int c = ch.group_first[g]; c < ch.group_first[g + 1]; ++c) {
        const Chunk& u = ch.chunks[c];
        const std::span<const int> run = ch.elements_of(u);
        density.assign(2 * run.size(), 0.0);
        for (int mode = 0; mode < coarse_modes(cs, g); ++mode) {
          for (int k = u.k0; k < u.k1; ++k)
            set_pair(density, k - u.k0 + 1, coarse_mode_density(cs, g, mode, ch.member[k]));
          add_leaf_moments(model, eq.visc, run, RoleDensities{cs.roles, density},
                           SeriesFrame{op.origin, u.centre, u.radius}, moments[column_entry(c, mode)]);
        }
      }
      shift_moments_up_the_runs(cs, ch, g);
      });
  }
  failure.stop_if_failed();
  return ch;
}

// The order a pair of chunks needs: the truncation error of the translation
// falls as ((r_s + r_t) / d)^(p+1).
int chunk_pair_order(const Chunk& t, const Chunk& s, double accuracy, int max_order, cplx shift = {}) {
  const double ratio = (t.radius + s.radius) / std::abs(t.centre - s.centre - shift);
  const double want = std::ceil(std::log(accuracy) / std::log(ratio));
  return std::clamp(static_cast<int>(want), 2, max_order);
}

// What the close blocks of one build share.
struct CloseBlockWork {
  const CoarseSpace& cs;
  const ChunkSeries& ch;
  const ModelView& model;
  const EquationConstants& eq;
  const KernelScale& scale;
  const CoarseMatrixOptions& options;
};

// The rows of target chunk ct (of group gi) in the block from group gj.
struct ChunkRows {
  int gi = 0, gj = 0, ct = 0;
  cplx shift;   // a periodic image of the source group: its lattice shift
};

// Those rows from one source chunk, src, of group gj.
struct ChunkPair {
  ChunkRows rows;
  int src = 0;
};

// The close-block rows of the target chunk from the source chunk element
// by element: every source element integrated in closed form at every
// target collocation point, as in the near field. Adds to `block` as above.
void add_chunk_pair_exactly(const CloseBlockWork& w, const ChunkPair& pair, std::span<double> block) {
  const CoarseSpace& cs = w.cs;
  const ChunkSeries& ch = w.ch;
  const int gi = pair.rows.gi, gj = pair.rows.gj, mj = coarse_modes(cs, gj);
  const Chunk& t = ch.chunks[pair.rows.ct];
  const Chunk& s = ch.chunks[pair.src];
  for (int pt = t.k0; pt < t.k1; ++pt) {
    const int kt = ch.member[pt];
    const int g = ch.elements[pt];
    const std::span<double> row = member_row(block, kt - cs.group_start[gi], mj);
    for (int ps = s.k0; ps < s.k1; ++ps) {
      const int ks = ch.member[ps];
      const int f = ch.elements[ps];
      Segment seg = element_segment(w.model, f);
      Collocation at = collocation_point(w.model, g, f);
      if (pair.rows.shift != cplx(0.0, 0.0)) {
        seg.x1 += pair.rows.shift.real();
        seg.x2 += pair.rows.shift.real();
        seg.y1 += pair.rows.shift.imag();
        seg.y2 += pair.rows.shift.imag();
        at.own = false;
      }
      const auto [cx, cy] = dual_equation_columns(seg, at, cs.roles[f - 1], w.eq, w.scale);
      for (int m = 0; m < mj; ++m) {
        const cplx d = coarse_mode_density(cs, gj, m, ks);
        add_pair(row, m + 1, cplx(d.real() * cx.x + d.imag() * cy.x, d.real() * cx.y + d.imag() * cy.y));
      }
    }
  }
}

// The series part of one target chunk's rows from source group gj: the
// local series about the chunk's centre that the moments of every source
// chunk apart from it produce (each at the order its ratio of radii to
// distance needs), summed per column, and evaluated once at every member.
// Adds to `block` as above; `apart` lists the source chunks.
void add_chunk_rows_by_series(const CloseBlockWork& w, const ChunkRows& rows, std::span<const int> apart,
                              std::span<double> block) {
  if (apart.empty()) return;
  const CoarseSpace& cs = w.cs;
  const ChunkSeries& ch = w.ch;
  const int gi = rows.gi, gj = rows.gj;
  const Chunk& t = ch.chunks[rows.ct];
  const int mj = coarse_modes(cs, gj);
  // One local series per column, of the largest order a pair may take.
  constexpr std::size_t np_max = max_chunk_order + 1;
  cplx l1[max_modes][np_max] = {}, l2[max_modes][np_max] = {};
  Series local[max_modes];
  for (int m = 0; m < max_modes; ++m) local[m] = {std::span<cplx>(l1[m], np_max), std::span<cplx>(l2[m], np_max)};
  const ConstSeriesTable moments = ch.moments();
  int p_max = 2;
  for (int src : apart) {
    const Chunk& s = ch.chunks[src];
    const int p = chunk_pair_order(t, s, w.options.accuracy, ch.order, rows.shift);
    p_max = std::max(p_max, p);
    // Every column of the source chunk across the same displacement.
    ConstSeries from[max_modes];
    Series to[max_modes];
    for (int m = 0; m < mj; ++m) {
      from[m] = moments[column_entry(src, m)].up_to(p);
      to[m] = local[m].up_to(p);
    }
    const std::size_t nm = static_cast<std::size_t>(mj);
    const cplx z = rows.shift == cplx(0.0, 0.0) ? t.centre - s.centre : t.centre - s.centre - rows.shift;
    translate_far_columns(FarShift{z, s.radius, t.radius}, std::span<const ConstSeries>(from, nm),
                          std::span<const Series>(to, nm));
  }
  const SeriesFrame frame{ch.origin, t.centre, t.radius};
  for (int m = 0; m < mj; ++m)
    evaluate_local_at_elements(w.model, local[m].up_to(p_max), frame, ch.elements_of(t), w.eq, [&](int j, cplx vw) {
      add_pair(member_row(block, ch.member[t.k0 + j] - cs.group_start[gi], mj), m + 1, vw);
    });
}

// Adds the block A_ij Z_j of two close groups, per target member, per source
// column, (x, y), into `block`. Chunk pairs far apart against their radii go
// through the series, the others are integrated exactly.
void add_close_block(const CloseBlockWork& w, int gi, int gj, cplx shift, std::span<double> block) {
  const ChunkSeries& ch = w.ch;
  const CoarseMatrixOptions& options = w.options;
  // A chunk goes through its series beyond chunk_separation, as a pair of
  // chunks always did; a longer run only where the series' largest order
  // still reaches the accuracy, so the runs cost no accuracy against the
  // chunks they stand for.
  const double run_separation =
      std::min(options.chunk_separation, std::pow(options.accuracy, 1.0 / (ch.order + 1)));
  std::vector<int> apart, stack;
  for (int ct = ch.group_first[gi]; ct < ch.group_first[gi + 1]; ++ct) {
    apart.clear();
    const Chunk& t = ch.chunks[ct];
    // Down the source group's runs, first half first (so the exact chunk
    // pairs come in the order of the contour).
    stack.assign(1, ch.root(gj));
    while (!stack.empty()) {
      const int c = stack.back();
      stack.pop_back();
      const Chunk& s = ch.chunks[c];
      const bool chunk = ch.halves[c][0] < 0;
      const double dist = std::abs(shift == cplx(0.0, 0.0) ? t.centre - s.centre : t.centre - s.centre - shift);
      if (t.radius + s.radius < (chunk ? options.chunk_separation : run_separation) * dist) {
        apart.push_back(c);
      } else if (chunk) {
        add_chunk_pair_exactly(w, ChunkPair{ChunkRows{gi, gj, ct, shift}, c}, block);
      } else {
        stack.push_back(ch.halves[c][1]);
        stack.push_back(ch.halves[c][0]);
      }
    }
    add_chunk_rows_by_series(w, ChunkRows{gi, gj, ct, shift}, apart, block);
  }
  // The rows of the members in their frames, as the operator turns them.
  if (w.cs.member_turn.empty()) return;
  const int mj = coarse_modes(w.cs, gj);
  for (int kt = w.cs.group_start[gi]; kt < w.cs.group_start[gi + 1]; ++kt) {
    const std::span<double> row = member_row(block, kt - w.cs.group_start[gi], mj);
    for (int m = 1; m <= mj; ++m) set_pair(row, m, row_of_member(w.cs, kt, pair_at(row, m)));
  }
}


}  // namespace

void build_close_blocks(const CoarseSpace& cs, const ModelView& model, const EquationConstants& eq,
                        const CoarseMatrixOptions& options, CoarseOperator& op) {
  const CoarseClusters& cl = op.clusters;
  const KernelScale scale = kernel_scale(eq.visc);
  const ChunkSeries chunks = build_chunk_series(cs, op, model, eq, std::max(1, options.chunk_members),
                                                 std::clamp(options.chunk_order, 2, max_chunk_order));
  const CloseBlockWork work{cs, chunks, model, eq, scale, options};
  // Every pair's block has its place before any is formed; each thread
  // writes the blocks of its own target groups there.
  const auto block_size = [&](int gi, int k) {
    return 2 * static_cast<std::size_t>(cs.group_start[gi + 1] - cs.group_start[gi]) * coarse_modes(cs, cl.close[k]);
  };
  op.close_offset.resize(cl.close.size());
  std::size_t total = 0;
  for (int gi = 0; gi < cs.ngroup; ++gi)
    for (int k = cl.close_start[gi]; k < cl.close_start[gi + 1]; ++k) {
      op.close_offset[k] = total;
      total += block_size(gi, k);
    }
  op.close_values = large_buffer<double>(total);
  RegionFailure failure;
#pragma omp parallel for schedule(dynamic, 1)
  for (int gi = 0; gi < cs.ngroup; ++gi)
    failure.guarded([&] {
      for (int k = cl.close_start[gi]; k < cl.close_start[gi + 1]; ++k) {
        const std::span<double> block = std::span<double>(op.close_values).subspan(op.close_offset[k], block_size(gi, k));
        if (cl.close_shift_start.empty()) {
          add_close_block(work, gi, cl.close[k], cplx(0.0, 0.0), block);
          continue;
        }
        // A periodic cell: the pair's blocks at every shift it is close at, summed.
        for (int q = cl.close_shift_start[k]; q < cl.close_shift_start[k + 1]; ++q)
          add_close_block(work, gi, cl.close[k], cl.close_shift[q], block);
      }
    });
  failure.stop_if_failed();
}

}  // namespace orm
