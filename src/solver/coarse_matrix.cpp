#include "solver/coarse_matrix.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "operator/apply_operator.hpp"
#include "operator/element_integrals.hpp"
#include "operator/cell_geometry.hpp"
#include "operator/scaled_expansions.hpp"
#include "solver/coarse_far_field.hpp"

namespace orm {

namespace {

constexpr int max_modes = coarse_max_modes;

// A position relative to the expansions' origin.
cplx relative_to(cplx origin, double x, double y) { return cplx(x - origin.real(), y - origin.imag()); }

// The centre of group g relative to the origin.
cplx group_centre(const CoarseSpace& cs, const CoarseOperator& op, int g) {
  return relative_to(op.origin, cs.group_centre[2 * g], cs.group_centre[2 * g + 1]);
}

// The radius group g's series are scaled by.
double group_radius(const CoarseOperator& op, int g) { return op.clusters.radius[op.clusters.group_cluster(g)]; }

// The middle of the box of the group centres: positions measured from it
// keep their precision wherever the model sits.
cplx origin_of(const CoarseSpace& cs) {
  if (cs.ngroup == 0) return cplx(0.0, 0.0);
  double x0 = cs.group_centre[0], x1 = x0, y0 = cs.group_centre[1], y1 = y0;
  for (int g = 1; g < cs.ngroup; ++g) {
    x0 = std::min(x0, cs.group_centre[2 * g]);
    x1 = std::max(x1, cs.group_centre[2 * g]);
    y0 = std::min(y0, cs.group_centre[2 * g + 1]);
    y1 = std::max(y1, cs.group_centre[2 * g + 1]);
  }
  return cplx(x0 + 0.5 * (x1 - x0), y0 + 0.5 * (y1 - y0));
}

// A run of consecutive members of one group (members k0 .. k1-1): the unit
// by which a close pair of groups is split into parts integrated exactly and
// parts taken through series. Its centre is the centroid of the members'
// midpoints, its radius that of the disc about the centre holding their
// nodes (hence their collocation points).
struct Chunk {
  int k0 = 0, k1 = 0;
  cplx centre;
  double radius = 0.0;
};

// The chunks of every group and the scaled moments of every column of every
// chunk about its centre; slot (chunk, mode) holds order + 1 coefficients.
struct ChunkSeries {
  int order = 0;
  cplx origin;                    // positions are taken relative to it
  std::vector<int> group_first;   // group g: chunks group_first[g] .. group_first[g+1]-1
  // The members of every group in the order of its contour (indices into the
  // member arrays; group g's in positions group_start[g] ..
  // group_start[g+1]-1); a chunk's k0 .. k1-1 are positions here.
  std::vector<int> member;
  std::vector<Chunk> chunks;
  std::vector<cplx> m1, m2;
  std::span<const cplx> slot(const std::vector<cplx>& v, int chunk, int mode) const {
    const std::size_t np = static_cast<std::size_t>(order) + 1;
    return std::span<const cplx>(v).subspan((static_cast<std::size_t>(chunk) * max_modes + mode) * np, np);
  }
};

// Members at positions k0 .. k1-1 as a chunk: centre and radius.
Chunk make_chunk(const CoarseSpace& cs, const ChunkSeries& ch, const ModelView& model, int k0, int k1) {
  Chunk c{k0, k1, cplx(0.0, 0.0), 0.0};
  for (int k = k0; k < k1; ++k) {
    const int e = cs.member_elem[ch.member[k]];
    c.centre += relative_to(ch.origin, model.elem_mid[2 * (e - 1)], model.elem_mid[2 * (e - 1) + 1]);
  }
  c.centre /= static_cast<double>(k1 - k0);
  for (int k = k0; k < k1; ++k) {
    const Segment s = element_segment(model, cs.member_elem[ch.member[k]]);
    c.radius = std::max({c.radius, std::abs(relative_to(ch.origin, s.x1, s.y1) - c.centre),
                         std::abs(relative_to(ch.origin, s.x2, s.y2) - c.centre)});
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
  const auto node = [&](int k, int end) { return model.elem_nodes[2 * (cs.member_elem[k0 + k] - 1) + end]; };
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
  const std::size_t np = static_cast<std::size_t>(order) + 1;
  ch.m1.assign(ch.chunks.size() * max_modes * np, cplx(0.0, 0.0));
  ch.m2 = ch.m1;
#pragma omp parallel
  {
    std::vector<double> density;
    std::vector<int> run;
#pragma omp for schedule(dynamic, 16)
    for (int g = 0; g < cs.ngroup; ++g)
      for (int c = ch.group_first[g]; c < ch.group_first[g + 1]; ++c) {
        const Chunk& u = ch.chunks[c];
        run.clear();
        for (int k = u.k0; k < u.k1; ++k) run.push_back(cs.member_elem[ch.member[k]]);
        density.assign(2 * run.size(), 0.0);
        for (int mode = 0; mode < coarse_modes(cs, g); ++mode) {
          for (int k = u.k0; k < u.k1; ++k)
            coarse_mode_density(cs, g, mode, ch.member[k], density[2 * (k - u.k0)], density[2 * (k - u.k0) + 1]);
          const std::size_t at = (static_cast<std::size_t>(c) * max_modes + mode) * np;
          add_leaf_moments(model, eq.visc, run, density, SeriesFrame{op.origin, u.centre, u.radius}, order,
                           std::span<cplx>(ch.m1).subspan(at, np), std::span<cplx>(ch.m2).subspan(at, np));
        }
      }
  }
  return ch;
}

// The order a pair of chunks needs: the truncation error of the translation
// falls as ((r_s + r_t) / d)^(p+1).
int chunk_pair_order(const Chunk& t, const Chunk& s, double accuracy, int max_order) {
  const double ratio = (t.radius + s.radius) / std::abs(t.centre - s.centre);
  const double want = std::ceil(std::log(accuracy) / std::log(ratio));
  return std::clamp(static_cast<int>(want), 2, max_order);
}

// A pair of chunks: target chunk ct of group gi, source chunk cs of group gj.
struct ChunkPair {
  int gi = 0, gj = 0, ct = 0, cs = 0;
};

// The close-block rows of the target chunk from the source chunk element
// by element: every source element integrated in closed form at every
// target collocation point, as in the near field. Adds to `block` as above.
void add_chunk_pair_exactly(const CoarseSpace& cs, const ChunkSeries& ch, const ChunkPair& pair,
                            const ModelView& model, const EquationConstants& eq, const KernelScale& scale,
                            std::span<double> block) {
  const int gi = pair.gi, gj = pair.gj, mj = coarse_modes(cs, gj);
  const Chunk& t = ch.chunks[pair.ct];
  const Chunk& s = ch.chunks[pair.cs];
  for (int pt = t.k0; pt < t.k1; ++pt) {
    const int kt = ch.member[pt];
    const int g = cs.member_elem[kt];
    const double xc = model.elem_mid[2 * (g - 1)], yc = model.elem_mid[2 * (g - 1) + 1];
    const double mx = model.elem_normal[2 * (g - 1)], my = model.elem_normal[2 * (g - 1) + 1];
    double* row = block.data() + 2 * static_cast<std::size_t>(kt - cs.group_start[gi]) * mj;
    for (int ps = s.k0; ps < s.k1; ++ps) {
      const int ks = ch.member[ps];
      const int f = cs.member_elem[ks];
      ElementIntegrals ei = element_integrals(element_segment(model, f), xc, yc, mx, my, scale);
      if (f == g) own_element_free_terms(ei);
      const Column cx = dual_equation_column(ei, 0, model.elem_bc[4 * (f - 1)], eq.alpha, eq.beta);
      const Column cy = dual_equation_column(ei, 1, model.elem_bc[4 * (f - 1) + 1], eq.alpha, eq.beta);
      for (int m = 0; m < mj; ++m) {
        double dx, dy;
        coarse_mode_density(cs, gj, m, ks, dx, dy);
        row[2 * m] += dx * cx.x + dy * cy.x;
        row[2 * m + 1] += dx * cx.y + dy * cy.y;
      }
    }
  }
}

// The series part of one target chunk's rows from source group gj: the
// local series about the chunk's centre that the moments of every source
// chunk apart from it produce (each at the order its ratio of radii to
// distance needs), summed per column, and evaluated once at every member.
// Adds to `block` as above; `apart` lists the source chunks.
void add_chunk_rows_by_series(const CoarseSpace& cs, const ChunkSeries& ch, const ChunkPair& rows,
                              std::span<const int> apart, const ModelView& model, const EquationConstants& eq,
                              const CoarseMatrixOptions& options, std::span<double> block) {
  if (apart.empty()) return;
  const int gi = rows.gi, gj = rows.gj;
  const Chunk& t = ch.chunks[rows.ct];
  const int mj = coarse_modes(cs, gj);
  constexpr int np_max = max_chunk_order + 1;
  cplx l1[max_modes][np_max] = {}, l2[max_modes][np_max] = {};
  int p_max = 2;
  for (int src : apart) {
    const Chunk& s = ch.chunks[src];
    const int p = chunk_pair_order(t, s, options.accuracy, ch.order);
    const std::size_t np = static_cast<std::size_t>(p) + 1;
    p_max = std::max(p_max, p);
    for (int m = 0; m < mj; ++m)
      moments_to_local(t.centre - s.centre, s.radius, t.radius, p, p, ch.slot(ch.m1, src, m).first(np),
                       ch.slot(ch.m2, src, m).first(np), std::span<cplx>(l1[m], np), std::span<cplx>(l2[m], np));
  }
  const std::size_t np = static_cast<std::size_t>(p_max) + 1;
  for (int pt = t.k0; pt < t.k1; ++pt) {
    const int kt = ch.member[pt];
    const int e = cs.member_elem[kt];
    const cplx zm = relative_to(ch.origin, model.elem_mid[2 * (e - 1)], model.elem_mid[2 * (e - 1) + 1]);
    const cplx n(model.elem_normal[2 * (e - 1)], model.elem_normal[2 * (e - 1) + 1]);
    double* row = block.data() + 2 * static_cast<std::size_t>(kt - cs.group_start[gi]) * mj;
    for (int m = 0; m < mj; ++m) {
      const cplx vw = evaluate_local(zm, t.centre, t.radius, n, p_max, std::span<const cplx>(l1[m], np),
                                     std::span<const cplx>(l2[m], np), eq);
      row[2 * m] += vw.real();
      row[2 * m + 1] += vw.imag();
    }
  }
}

// The block A_ij Z_j of two close groups, per target member, per source
// column, (x, y). Chunk pairs far apart against their radii go through the
// series, the others are integrated exactly.
std::vector<double> close_block(const CoarseSpace& cs, int gi, int gj, const ChunkSeries& ch, const ModelView& model,
                                const EquationConstants& eq, const KernelScale& scale,
                                const CoarseMatrixOptions& options) {
  std::vector<double> block(
      2 * static_cast<std::size_t>(cs.group_start[gi + 1] - cs.group_start[gi]) * coarse_modes(cs, gj), 0.0);
  std::vector<int> apart;
  for (int ct = ch.group_first[gi]; ct < ch.group_first[gi + 1]; ++ct) {
    apart.clear();
    const Chunk& t = ch.chunks[ct];
    for (int c = ch.group_first[gj]; c < ch.group_first[gj + 1]; ++c) {
      const Chunk& s = ch.chunks[c];
      if (t.radius + s.radius < options.chunk_separation * std::abs(t.centre - s.centre))
        apart.push_back(c);
      else
        add_chunk_pair_exactly(cs, ch, ChunkPair{gi, gj, ct, c}, model, eq, scale, block);
    }
    add_chunk_rows_by_series(cs, ch, ChunkPair{gi, gj, ct, -1}, apart, model, eq, options, block);
  }
  return block;
}

// The target side of a distant pair. The far field at a collocation point
// zm comes from the scaled local series (L1, L2) of radius r about the group
// centre zc, as the fast operator evaluates it (evaluate_local): with
// zeta = zm - zc and S_k = (zeta / r)^k, the velocity equation
//   alpha/(4 pi) (phi1 + phi2 - zeta conj(d1)),
// the traction equation
//   beta mu/(2 pi) (2 Re(e1) n + conj(n) (e2 - zeta conj(f1))),
// with phi1 = sum_{k<p} L1_k S_k, phi2 = sum_{k<p} L2_k conj(S_k),
// d1 = (1/r) sum_{1<=k<p} k L1_k S_{k-1}, e1 the same up to k = p,
// e2 = (1/r) sum_{1<=k<=p} k L2_k conj(S_{k-1}) and
// f1 = (1/r^2) sum_{2<=k<=p} k (k-1) L1_k S_{k-2}. Weighted by a column's
// density w = wx + i wy and summed over the group, Re(conj(w) (velocity -
// traction)) is real-linear in the coefficients, so it equals
// Re(sum_k a_k L1_k + b_k L2_k); this adds a, b (using Re(c conj(x)) =
// Re(conj(c) x) for the conjugated sums).
void add_target_functional(const CoarseSpace& cs, int gi, int mode, const CoarseOperator& op, const ModelView& model,
                           const EquationConstants& eq, std::span<cplx> a, std::span<cplx> b) {
  const double cbie = eq.alpha / 12.566370614359172;
  const double hbie = eq.beta * (eq.visc / 6.283185307179586);
  const cplx zc = group_centre(cs, op, gi);
  const double r = group_radius(op, gi), inv_r = 1.0 / r;
  const int pl = op.order;
  for (int kt = cs.group_start[gi]; kt < cs.group_start[gi + 1]; ++kt) {
    const int e = cs.member_elem[kt];
    double wx, wy;
    coarse_mode_density(cs, gi, mode, kt, wx, wy);
    const cplx w(wx, wy), wb = std::conj(w);
    const cplx zm = relative_to(op.origin, model.elem_mid[2 * (e - 1)], model.elem_mid[2 * (e - 1) + 1]);
    const cplx n(model.elem_normal[2 * (e - 1)], model.elem_normal[2 * (e - 1) + 1]);
    const cplx zeta = zm - zc, eta = zeta * inv_r;
    const double wn = (wb * n).real();
    cplx s(1.0, 0.0);   // S_k
    for (int k = 0; k <= pl; ++k) {
      if (k <= pl - 1) {
        a[k] += cbie * wb * s;
        b[k] += cbie * wb * std::conj(s);
      }
      if (k + 1 <= pl) {
        const double k1 = (k + 1) * inv_r;
        if (k + 1 <= pl - 1) a[k + 1] -= cbie * k1 * w * std::conj(zeta) * s;
        a[k + 1] -= 2.0 * hbie * wn * k1 * s;
        b[k + 1] -= hbie * k1 * wb * std::conj(n) * std::conj(s);
      }
      if (k + 2 <= pl)
        a[k + 2] += hbie * (static_cast<double>(k + 1) * (k + 2) * inv_r * inv_r) * w * n * std::conj(zeta) * s;
      s *= eta;
    }
  }
}

}  // namespace

std::size_t CoarseOperator::bytes() const {
  return clusters.bytes() + sizeof(std::size_t) * close_offset.size() + sizeof(double) * close_values.size() +
         sizeof(cplx) * (m1.size() + m2.size() + fa.size() + fb.size() + work.size()) + has_local.size();
}

CoarseOperator build_coarse_operator(const CoarseSpace& cs, const ModelView& model, const EquationConstants& eq,
                                     const CoarseMatrixOptions& options) {
  const int ng = cs.ngroup;
  CoarseOperator op;
  op.order = options.order;
  op.origin = origin_of(cs);
  // Every group's series are scaled by the radius of the disc about its
  // centre that holds its elements' nodes (hence its collocation points).
  std::vector<cplx> centre(static_cast<std::size_t>(ng));
  std::vector<double> radius(static_cast<std::size_t>(ng));
  for (int g = 0; g < ng; ++g) {
    centre[g] = relative_to(op.origin, cs.group_centre[2 * g], cs.group_centre[2 * g + 1]);
    radius[g] = cs.group_radius[g] > 0.0 ? cs.group_radius[g] : 1.0;
  }
  op.clusters = build_coarse_clusters(
      centre, radius, ClusterRule{std::max(1, cs.level), options.separation, options.accuracy, op.order});
  const CoarseClusters& cl = op.clusters;
  const std::size_t np = static_cast<std::size_t>(op.order) + 1;

  // Moments of every column about its group centre, and the target
  // functionals; slot (group, mode) holds np coefficients.
  op.m1.assign(static_cast<std::size_t>(ng) * max_modes * np, cplx(0.0, 0.0));
  op.m2 = op.fa = op.fb = op.m1;
#pragma omp parallel
  {
    std::vector<double> density;
#pragma omp for schedule(dynamic, 8)
    for (int g = 0; g < ng; ++g) {
      const int k0 = cs.group_start[g], k1 = cs.group_start[g + 1];
      const std::span<const int> run(cs.member_elem.data() + k0, static_cast<std::size_t>(k1 - k0));
      density.assign(2 * static_cast<std::size_t>(k1 - k0), 0.0);
      for (int mode = 0; mode < coarse_modes(cs, g); ++mode) {
        for (int k = k0; k < k1; ++k)
          coarse_mode_density(cs, g, mode, k, density[2 * (k - k0)], density[2 * (k - k0) + 1]);
        const std::size_t at = (static_cast<std::size_t>(g) * max_modes + mode) * np;
        add_leaf_moments(model, eq.visc, run, density, SeriesFrame{op.origin, centre[g], radius[g]}, op.order,
                         std::span<cplx>(op.m1).subspan(at, np), std::span<cplx>(op.m2).subspan(at, np));
        add_target_functional(cs, g, mode, op, model, eq, std::span<cplx>(op.fa).subspan(at, np),
                              std::span<cplx>(op.fb).subspan(at, np));
      }
    }
  }

  // The close blocks, each target group's on its own, then laid end to end
  // in the order of the close pairs.
  const KernelScale scale = kernel_scale(eq.visc);
  const ChunkSeries chunks = build_chunk_series(cs, op, model, eq, std::max(1, options.chunk_members),
                                                 std::clamp(options.chunk_order, 2, max_chunk_order));
  std::vector<std::vector<double>> blocks(cl.close.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (int gi = 0; gi < ng; ++gi)
    for (int k = cl.close_start[gi]; k < cl.close_start[gi + 1]; ++k)
      blocks[k] = close_block(cs, gi, cl.close[k], chunks, model, eq, scale, options);
  std::size_t total = 0;
  op.close_offset.resize(blocks.size());
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    op.close_offset[k] = total;
    total += blocks[k].size();
  }
  op.close_values.resize(total);
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    std::copy(blocks[k].begin(), blocks[k].end(), op.close_values.begin() + static_cast<std::ptrdiff_t>(op.close_offset[k]));
    std::vector<double>().swap(blocks[k]);
  }
  op.work.assign(4 * static_cast<std::size_t>(cl.ncluster()) * np, cplx(0.0, 0.0));
  op.has_local.assign(static_cast<std::size_t>(cl.ncluster()), 0);
  return op;
}

std::vector<double> coarse_matrix(const CoarseSpace& cs, const CoarseOperator& op) {
  const std::size_t nc = static_cast<std::size_t>(cs.ndof);
  const CoarseClusters& cl = op.clusters;
  std::vector<double> e_mat(nc * nc, 0.0);

  // Close pairs: Z_i^T times the stored block (rows of group gi only).
#pragma omp parallel for schedule(dynamic, 8)
  for (int gi = 0; gi < cs.ngroup; ++gi) {
    const int mi = coarse_modes(cs, gi);
    for (int q = cl.close_start[gi]; q < cl.close_start[gi + 1]; ++q) {
      const int gj = cl.close[q], mj = coarse_modes(cs, gj);
      const double* b = op.close_values.data() + op.close_offset[q];
      for (int kt = cs.group_start[gi]; kt < cs.group_start[gi + 1]; ++kt, b += 2 * mj)
        for (int a = 0; a < mi; ++a) {
          double wx, wy;
          coarse_mode_density(cs, gi, a, kt, wx, wy);
          for (int m = 0; m < mj; ++m)
            e_mat[cs.group_col[gi] + a + (cs.group_col[gj] + m) * nc] += wx * b[2 * m] + wy * b[2 * m + 1];
        }
    }
  }
  add_far_part_to_coarse_matrix(cs, op, e_mat);
  return e_mat;
}

void apply_coarse_operator(const CoarseSpace& cs, CoarseOperator& op, const ModelView& model,
                           const EquationConstants& eq, std::span<const double> c, std::span<double> y) {
  const CoarseClusters& cl = op.clusters;
  std::fill(y.begin(), y.end(), 0.0);
  form_coarse_locals(cs, op, c);

  // Every target group's members: the close pairs from the stored blocks,
  // then the group's local series, as the fast operator evaluates it at the
  // leaves.
#pragma omp parallel for schedule(dynamic, 8)
  for (int gi = 0; gi < cs.ngroup; ++gi) {
    for (int q = cl.close_start[gi]; q < cl.close_start[gi + 1]; ++q) {
      const int gj = cl.close[q], mj = coarse_modes(cs, gj);
      const double* cj = c.data() + cs.group_col[gj];
      const double* b = op.close_values.data() + op.close_offset[q];
      for (int kt = cs.group_start[gi]; kt < cs.group_start[gi + 1]; ++kt, b += 2 * mj) {
        const std::size_t i = 2 * static_cast<std::size_t>(cs.member_pos[kt] - 1);
        for (int m = 0; m < mj; ++m) {
          y[i] += b[2 * m] * cj[m];
          y[i + 1] += b[2 * m + 1] * cj[m];
        }
      }
    }
    const int gc = cl.group_cluster(gi);
    if (!op.has_local[gc]) continue;
    const cplx zi = group_centre(cs, op, gi);
    for (int kt = cs.group_start[gi]; kt < cs.group_start[gi + 1]; ++kt) {
      const int e = cs.member_elem[kt];
      const cplx zm = relative_to(op.origin, model.elem_mid[2 * (e - 1)], model.elem_mid[2 * (e - 1) + 1]);
      const cplx n(model.elem_normal[2 * (e - 1)], model.elem_normal[2 * (e - 1) + 1]);
      const cplx vw =
          evaluate_local(zm, zi, group_radius(op, gi), n, op.order, coarse_local(op, gc, 0), coarse_local(op, gc, 1), eq);
      const std::size_t i = 2 * static_cast<std::size_t>(cs.member_pos[kt] - 1);
      y[i] += vw.real();
      y[i + 1] += vw.imag();
    }
  }
}

std::vector<double> coarse_matrix_by_operator(const CoarseSpace& cs, const WorkBlock& wb) {
  const std::size_t nc = static_cast<std::size_t>(cs.ndof), n = 2 * static_cast<std::size_t>(wb.nelem());
  std::vector<double> e_mat(nc * nc, 0.0), unit(nc, 0.0), q(n, 0.0), aq(n, 0.0);
  for (std::size_t col = 0; col < nc; ++col) {
    unit[col] = 1.0;
    coarse_prolong(cs, unit, q);
    apply_operator(static_cast<int>(n), q, aq, wb);
    coarse_restrict(cs, aq, std::span<double>(e_mat).subspan(col * nc, nc));
    unit[col] = 0.0;
  }
  return e_mat;
}

}  // namespace orm
