// The operator as it was arranged before the interaction lists, the
// near-field store and the threads: the upward and downward passes searching
// each cell's partners on every application, integrating every near pair
// afresh, on one thread, and the leaf-block preconditioner on one thread.
// Kept verbatim so that benchmarks time both arrangements side by side.
#include "support/previous_operator.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "base/fatal.hpp"
#include "base/number_format.hpp"
#include "base/report.hpp"
#include "operator/cell_geometry.hpp"
#include "operator/cell_search.hpp"
#include "operator/near_field.hpp"
#include "dense/blas_lapack.hpp"
#include "precond/leaf_blocks.hpp"

namespace orm::previous {

namespace {

// A cell's place as the previous arrangement computed it: grid indices, size
// and absolute centre.
struct PreviousPlace {
  // Column and row of the cell in its level's grid, counted from 0 at the (xmin, ymin) corner.
  int ix = 0, iy = 0;
  double hx = 0.0, hy = 0.0;
  cplx centre;
};

// Decodes the row-by-row cell number q = iy * 2^level + ix. On level 2, q = 6 gives ix = 2, iy =
// 1, and in the unit square the centre (0.625, 0.375).
PreviousPlace previous_place(int q, int level, const Square& sq) {
  const int o = 1 << level;
  PreviousPlace c;
  c.ix = q % o;
  c.iy = q / o;
  c.hx = (sq.xmax - sq.xmin) / o;
  c.hy = (sq.ymax - sq.ymin) / o;
  c.centre = cplx((c.ix + 0.5) * c.hx + sq.xmin, (c.iy + 0.5) * c.hy + sq.ymin);
  return c;
}

// Centre of the parent, from the child's indices and cell size.
cplx parent_centre(const PreviousPlace& c, const Square& sq) {
  // The parent has index ix/2 and twice the child's size, so its centre lies at (2 (ix/2) + 1) hx
  // from xmin; the integer division must come first. Children 2 and 3 both give 3 hx, the edge
  // they share.
  return cplx((2 * (c.ix / 2) + 1) * c.hx + sq.xmin, (2 * (c.iy / 2) + 1) * c.hy + sq.ymin);
}

}  // namespace





// Adds the moments of the elements in run about zc into m1 and m2, which the caller must have
// cleared. x_slice is in tree order: pair i belongs to element run[i], while the model's arrays
// are looked up by the element number itself.
void compute_leaf_moments(const ModelView& model, double visc, std::span<const int> run,
                          std::span<const double> x_slice, cplx zc, int nexp, std::span<cplx> m1,
                          std::span<cplx> m2) {
  const std::span<const double> node_xy = model.node_xy, elem_normal = model.elem_normal, elem_bc = model.elem_bc;
  const std::span<const int> elem_nodes = model.elem_nodes;
  const int p = nexp;
  for (std::size_t i = 0; i < run.size(); ++i) {
    // Element and node numbers count from 1, hence the shifts in every index below.
    const int f = run[i];
    const int na = elem_nodes[2 * (f - 1)], nb = elem_nodes[2 * (f - 1) + 1];
    const double x1 = node_xy[2 * (na - 1)], y1 = node_xy[2 * (na - 1) + 1];
    const double x2 = node_xy[2 * (nb - 1)], y2 = node_xy[2 * (nb - 1) + 1];
    const cplx z1(x1, y1), z2(x2, y2);

    // Element frame: end points relative to the centre, length, unit tangent
    // tau and tau^2 = (b - a) / conj(b - a).
    const cplx a(x1 - zc.real(), y1 - zc.imag()), b(x2 - zc.real(), y2 - zc.imag());
    // The two end nodes must be distinct, since both the length and conj(ba) are divisors below.
    // For ba = 3 + 4i, tau = 0.6 + 0.8i and tau2 = -0.28 + 0.96i.
    const cplx ba = b - a;
    const double ell = std::abs(ba);
    const cplx tau = ba / ell;
    const cplx tau_bar = std::conj(tau);
    const cplx tau2 = ba / std::conj(ba);

    // The density pair read by the type codes: a direction with a prescribed
    // velocity (code 1.0) carries a traction density, any other a velocity.
    const double d_x = x_slice[2 * i], d_y = x_slice[2 * i + 1];
    // Each direction is decided on its own, so one element may carry a traction in x and a
    // velocity in y. The component that is not unknown enters as zero in t or u, which lets one
    // formula serve all cases.
    const bool t_x = elem_bc[4 * (f - 1)] == 1.0, t_y = elem_bc[4 * (f - 1) + 1] == 1.0;
    const cplx t(t_x ? d_x : 0.0, t_y ? d_y : 0.0);
    const double u_x = t_x ? 0.0 : d_x, u_y = t_y ? 0.0 : d_y;
    const cplx u(u_x, u_y);
    const double n_x = elem_normal[2 * (f - 1)], n_y = elem_normal[2 * (f - 1) + 1];
    const cplx w = u * cplx(n_x, n_y);
    const double s = 2.0 * (n_x * u_x + n_y * u_y);
    const cplx tp = t / (2.0 * visc);

    // A_m = tau_bar a^m/m!, B_m = tau_bar b^m/m!, J_m = B_{m+1} - A_{m+1}
    // = int I_m(z - z_c) ds; ca, cb = conj(a)^(k-1)/(k-1)!, conj(b)^(k-1)/(k-1)!;
    // G_k = tau (z2 cb - z1 ca) - tau^2 conj(J_{k-1}) = int z I_{k-2}(conj(z - z_c)) ds.
    cplx am = tau_bar * a / 1.0, bm = tau_bar * b / 1.0;
    // This is J_0 = tau_bar (b - a), the element's length.
    cplx j_prev = bm - am;
    cplx ca(1.0, 0.0), cb(1.0, 0.0);
    // Starts at G_1, which is zero up to rounding because tau (z2 - z1) equals tau^2 J_0. z1 and
    // z2 are absolute positions here, unlike a and b; evaluate_locals_at_leaf multiplies by the
    // absolute zm to match, so the origin cannot be moved in one place alone.
    cplx g_cur = tau * (z2 * cb - z1 * ca) - tau2 * std::conj(j_prev);

    // Only tractions feed order 0; velocities enter from order 1 on, through J_{k-1}.
    m1[0] -= j_prev * tp;
    m2[0] -= j_prev * tp;
    // On entry to step k, am and bm hold A_k and B_k, j_prev holds J_{k-1} and g_cur holds G_k.
    // The step raises them to A_{k+1}, J_k and G_{k+1} before using both the old and new values,
    // so the shift to j_prev and g_cur has to come last.
    for (int k = 1; k <= p; ++k) {
      am = am * a / static_cast<double>(k + 1);
      bm = bm * b / static_cast<double>(k + 1);
      const cplx j_k = bm - am;
      ca = ca * std::conj(a) / static_cast<double>(k);
      cb = cb * std::conj(b) / static_cast<double>(k);
      const cplx g_next = tau * (z2 * cb - z1 * ca) - tau2 * std::conj(j_k);

      m1[k] += j_prev * w - j_k * tp;
      m2[k] += std::conj(j_prev) * s - g_cur * std::conj(w) + g_next * std::conj(tp) - std::conj(j_k) * tp;
      j_prev = j_k;
      g_cur = g_next;
    }
  }
}

// Moves a child's moments to its parent's centre, with z0 the child centre minus the parent
// centre. It adds, so the children of one parent accumulate. Order k needs only child orders up to
// k, so the shift loses nothing to truncation: moments (1, 0, 0) with z0 = 2 become (1, 2, 2).
void translate_moments_to_parent(cplx z0, int nexp, std::span<const cplx> m1c, std::span<const cplx> m2c,
                                 std::span<cplx> m1p, std::span<cplx> m2p) {
  // M_k(P) += sum_{j=0..k} M_{k-j}(c) z0^j/j!, Y_j = z0^j/j! by recurrence.
  cplx y(1.0, 0.0);
  for (int j = 0; j <= nexp; ++j) {
    const cplx y_bar = std::conj(y);
    for (int k = j; k <= nexp; ++k) {
      m1p[k] += m1c[k - j] * y;
      m2p[k] += m2c[k - j] * y_bar;
    }
    y = y * z0 / static_cast<double>(j + 1);
  }
}

// Fills the moments of every cell from level 2 down to the finest. Leaves integrate their
// elements, and other cells receive the sums of their children.
void upward_pass(const ModelView& model, const TreeView& tree, const ExpansionView& expansions,
                 const EquationConstants& eq, std::span<const double> x) {
  const int nexp = expansions.nexp, nlevel = tree.nlevel;
  const std::span<cplx> moments_z = expansions.moments_z, moments_zbar = expansions.moments_zbar;
  const std::size_t np = static_cast<std::size_t>(nexp) + 1;
  // Capped at the number of whole series the array can hold, so that the fills stay inside it.
  const std::size_t ncell = std::min<std::size_t>(last_existing_cell(tree.level_start, nlevel), moments_z.size() / np);
  std::fill_n(moments_z.begin(), ncell * np, cplx(0.0, 0.0));
  std::fill_n(moments_zbar.begin(), ncell * np, cplx(0.0, 0.0));
  if (nlevel < 2) return;

  const auto series = [np](std::span<cplx> m, int c) { return m.subspan((c - 1) * np, np); };
  // Finest level first: a cell's moments must be complete, with all its children added, before
  // they are passed on to its own parent.
  for (int l = nlevel; l >= 2; --l) {
    for (int c = tree.level_start[l]; c < tree.level_start[l + 1]; ++c) {
      const PreviousPlace cp = previous_place(tree.cell_pos[c - 1], l, tree.square);
      const int first = tree.cell_first[c - 1], count = tree.cell_count[c - 1];
      if (is_leaf(count, tree.maxel, l, nlevel))
        previous::compute_leaf_moments(model, eq.visc, tree.elem_order.subspan(first - 1, count),
                             x.subspan(2 * (first - 1), 2 * count), cp.centre, nexp, series(moments_z, c),
                             series(moments_zbar, c));
      // Level 2 is the coarsest level the downward pass visits, so its moments go no higher.
      if (l > 2) {
        const cplx z0 = cp.centre - parent_centre(cp, tree.square);
        const int parent = tree.cell_parent[c - 1];
        previous::translate_moments_to_parent(z0, nexp, series(moments_z, c), series(moments_zbar, c),
                                    series(moments_z, parent), series(moments_zbar, parent));
      }
    }
  }
}






// Turns the moments of a distant cell into local coefficients, added to l1 and l2. z is the local
// centre minus the moment centre; the opposite sign would flip the odd powers. It must not be
// zero, which holds in downward_pass because only non-adjacent cells come here.
void multipole_to_local(cplx z, int nexp, int nexpl, std::span<const cplx> m1, std::span<const cplx> m2,
                        std::span<cplx> l1, std::span<cplx> l2) {
  // Logarithmic term (principal branch) and its derivatives:
  // c_k = (-1)^k (k-1)! / z^k.
  const cplx lg = std::log(z);
  // M_0 is handled apart from the other moments because the factorial form below has no value at j
  // = k = 0; the logarithm takes that place.
  l1[0] -= lg * m1[0];
  l2[0] -= std::conj(lg) * m2[0];
  // The recurrence gives -1/z, 1/z^2, -2/z^3 for k = 1, 2, 3.
  cplx c = cplx(-1.0, 0.0) / z;
  for (int k = 1; k <= nexpl; ++k) {
    l1[k] += c * m1[0];
    l2[k] += std::conj(c) * m2[0];
    c = static_cast<double>(-k) * c / z;
  }
  // Coefficient of M_j in L_k: (-1)^k (j+k-1)! / z^(j+k).
  cplx d = cplx(1.0, 0.0) / z;
  // d holds (j-1)!/z^j, the k = 0 coefficient, and e runs from it through k. For j = 2 the values
  // are 1/z^2, -2/z^3, 6/z^4.
  for (int j = 1; j <= nexp; ++j) {
    cplx e = d;
    for (int k = 0; k <= nexpl; ++k) {
      l1[k] += e * m1[j];
      l2[k] += std::conj(e) * m2[j];
      e = static_cast<double>(-(j + k)) * e / z;
    }
    d = static_cast<double>(j) * d / z;
  }
}

// Re-centres a parent's local series on a child, with q the child centre minus the parent centre.
// This is an exact shift of the truncated polynomial: coefficients (1, 2, 4) with q = 0.5 become
// (2.5, 4, 4).
void local_to_local(cplx q, int nexpl, std::span<const cplx> l1p, std::span<const cplx> l2p, std::span<cplx> l1,
                    std::span<cplx> l2) {
  // L_j += sum_{i=0..p_L-j} L_{i+j}(P) q^i/i!, K_i = q^i/i! by recurrence.
  cplx k_i(1.0, 0.0);
  for (int i = 0; i <= nexpl; ++i) {
    const cplx k_bar = std::conj(k_i);
    for (int j = 0; j <= nexpl - i; ++j) {
      l1[j] += k_i * l1p[i + j];
      l2[j] += k_bar * l2p[i + j];
    }
    k_i = k_i * q / static_cast<double>(i + 1);
  }
}

namespace {

// Adds the far field held in the local series (l1, l2) of a leaf with centre
// zh at the collocation points of its elements (run, in tree order), into
// y_slice (one pair per element of the run). The velocity equation uses the
// coefficients 0..p_L-1, the traction equation 1..p_L.
void evaluate_locals_at_leaf(const ModelView& model, const EquationConstants& eq, cplx zh,
                             std::span<const int> run, int nexpl, std::span<const cplx> l1,
                             std::span<const cplx> l2, std::span<double> y_slice) {
  const std::span<const double> elem_mid = model.elem_mid, elem_normal = model.elem_normal;
  const int pl = nexpl;
  const double c_m = eq.visc / 6.283185307179586;
  const double cbie = eq.alpha / 12.566370614359172;
  const double hbie = eq.beta * c_m;
  for (std::size_t j = 0; j < run.size(); ++j) {
    const int e = run[j];
    const double xm = elem_mid[2 * (e - 1)], ym = elem_mid[2 * (e - 1) + 1];
    const cplx zm(xm, ym);
    const cplx zeta(xm - zh.real(), ym - zh.imag());
    const cplx n(elem_normal[2 * (e - 1)], elem_normal[2 * (e - 1) + 1]);

    // S_k = zeta^k / k!; every sum in increasing coefficient index.
    cplx s(1.0, 0.0);
    // d1 is the derivative of phi1 and f1 that of e1, each cut at the same highest coefficient as
    // its parent sum. With p_L = 20, phi1 takes 0..19, d1 1..19, e1 1..20 and f1 2..20, which is
    // what the separate bounds in the loop enforce.
    cplx phi1, d1, e1, f1, phi2, e2;
    for (int k = 0; k <= pl; ++k) {
      const cplx s_bar = std::conj(s);
      if (k <= pl - 1) {
        phi1 += l1[k] * s;
        phi2 += l2[k] * s_bar;
      }
      if (k + 1 <= pl - 1) d1 += l1[k + 1] * s;
      if (k + 1 <= pl) {
        e1 += l1[k + 1] * s;
        e2 += l2[k + 1] * s_bar;
      }
      if (k + 2 <= pl) f1 += l1[k + 2] * s;
      s = s * zeta / static_cast<double>(k + 1);
    }

    const cplx v = cbie * (phi1 + phi2 - zm * std::conj(d1));
    const cplx w = hbie * (2.0 * e1.real() * n + std::conj(n) * (e2 - zm * std::conj(f1)));
    const cplx vw = v - w;
    // Added, not assigned, because the slice already holds the near-field contributions.
    y_slice[2 * j] += vw.real();
    y_slice[2 * j + 1] += vw.imag();
  }
}

// The leaf table disagrees with the traversal: one record to the diagnostics
// file, then the run stops.
[[noreturn]] void leaf_table_mismatch(int counter, int nleaf, int icell, int cell) {
  // A file that cannot be opened only loses the record; the run stops either way.
  if (std::FILE* f = std::fopen("output_diagnostics.dat", "w")) {
    put_line(f, FreeLine().integer(counter).integer(nleaf).integer(icell).integer(cell).text("aho").str());
    std::fclose(f);
  }
  fatal_stop(FreeLine().text(" icell error").str());
}

}  // namespace

// Overwrites y with the operator applied to x, using moments that upward_pass must have filled for
// the same x. Each cell h inherits its parent's local series, then meets its partners on the same
// level: distant ones add to the series, adjacent ones are integrated directly or left to the next
// level. A leaf finally evaluates its series at its own elements.
void downward_pass(const ModelView& model, const TreeView& tree, const ExpansionView& expansions,
                   const EquationConstants& eq, const LeafBlocks& blocks, std::span<const double> x,
                   std::span<double> y, PartnerSearch search) {
  const int nexp = expansions.nexp, nexpl = expansions.nexpl, nlevel = tree.nlevel, maxel = tree.maxel;
  const int nelem = model.nelem;
  const std::span<const int> elem_order = tree.elem_order, cell_pos = tree.cell_pos,
                             level_start = tree.level_start, cell_first = tree.cell_first,
                             cell_count = tree.cell_count, cell_parent = tree.cell_parent;
  const std::span<const cplx> moments_z = expansions.moments_z, moments_zbar = expansions.moments_zbar;
  const std::span<cplx> locals_z = expansions.locals_z, locals_zbar = expansions.locals_zbar;
  const std::span<const int> leaf_table = blocks.leaf_table;
  const std::size_t np = static_cast<std::size_t>(nexp) + 1, npl = static_cast<std::size_t>(nexpl) + 1;
  const std::size_t ncell = std::min<std::size_t>(last_existing_cell(level_start, nlevel), locals_z.size() / npl);
  std::fill_n(locals_z.begin(), ncell * npl, cplx(0.0, 0.0));
  std::fill_n(locals_zbar.begin(), ncell * npl, cplx(0.0, 0.0));
  std::fill_n(y.begin(), 2 * static_cast<std::size_t>(std::max(nelem, 0)), 0.0);
  if (nlevel < 2) return;

  const auto moments = [np](std::span<const cplx> m, int c) { return m.subspan((c - 1) * np, np); };
  const auto locals = [npl](std::span<cplx> l, int c) { return l.subspan((c - 1) * npl, npl); };
  const auto run = [&](int c) { return elem_order.subspan(cell_first[c - 1] - 1, cell_count[c - 1]); };
  const auto pairs_in = [](auto v, int c, std::span<const int> first, std::span<const int> count) {
    return v.subspan(2 * (first[c - 1] - 1), 2 * count[c - 1]);
  };

  int counter = 0;   // leaves met with themselves so far
  // Coarse to fine, so that a parent's series already holds all its contributions when its
  // children read it.
  for (int l = 2; l <= nlevel; ++l) {
    const int first = level_start[l], last = level_start[l + 1] - 1;
    for (int h = first; h <= last; ++h) {
      const PreviousPlace ph = previous_place(cell_pos[h - 1], l, tree.square);
      const std::span<cplx> l1 = locals(locals_z, h), l2 = locals(locals_zbar, h);
      if (l > 2) {
        const int parent = cell_parent[h - 1];
        previous::local_to_local(ph.centre - parent_centre(ph, tree.square), nexpl, locals(locals_z, parent),
                       locals(locals_zbar, parent), l1, l2);
      }
      const bool h_leaf = is_leaf(cell_count[h - 1], maxel, l, nlevel);

      const auto meet = [&](int a) {
        const PreviousPlace pa = previous_place(cell_pos[a - 1], l, tree.square);
        if (!cells_adjacent(ph.ix, ph.iy, pa.ix, pa.iy)) {
          previous::multipole_to_local(ph.centre - pa.centre, nexp, nexpl, moments(moments_z, a), moments(moments_zbar, a),
                             l1, l2);
          return;
        }
        // Two adjacent cells that are both divided are left to their children, who meet on the
        // next level. If either is a leaf the pair must be integrated now, over all elements of
        // both, since it will not come up again further down.
        if (!(is_leaf(cell_count[a - 1], maxel, l, nlevel) || h_leaf || l == nlevel)) return;
        std::span<double> block;
        int status = 0;
        if (a == h) {
          ++counter;
          // Entry 0 of the table is the leaf count; leaf i then has its cell, block offset and
          // status at 3i-2, 3i-1 and 3i, so leaf 2 uses entries 4 to 6. The table must list leaves
          // in the order this traversal meets them.
          const std::size_t entry = 3 * static_cast<std::size_t>(counter);
          // A position past the table's end yields 0, which is no cell number, and so ends in the
          // mismatch stop below.
          const int icell = entry < leaf_table.size() ? leaf_table[entry - 2] : 0;
          if (icell != h) previous::leaf_table_mismatch(counter, leaf_table[0], icell, h);
          const int offset = leaf_table[entry - 1];
          status = leaf_table[entry];
          const std::size_t c = cell_count[h - 1];
          // Two unknowns per element make the block 2c by 2c: 400 reals for a leaf of 10 elements.
          // The offset counts from 1.
          block = blocks.prec_blocks.subspan(offset - 1, 4 * c * c);
        }
        // Results go to h's part of y from a's part of x; the reverse effect is added when a takes
        // its turn as h. For a pair of different cells the block stays empty and the status 0.
        near_field_pair(model, eq, run(h), run(a), pairs_in(y, h, cell_first, cell_count),
                        pairs_in(x, a, cell_first, cell_count), SelfBlock{h, a, block, status});
      };

      if (search == PartnerSearch::morton) {
        PartnerCells partners;
        const int n = partner_cells(ph.ix, ph.iy, l, first, last, cell_pos, partners);
        for (int i = 0; i < n; ++i) meet(partners[i]);
      } else {
        // The plain scan tests every cell of the level for each h, so its cost grows with the
        // square of the cells on a level. Both searches hand their partners to the same meet.
        const int o = 1 << l;
        for (int a = first; a <= last; ++a)
          if (parents_adjacent_or_equal(ph.ix, ph.iy, cell_pos[a - 1] % o, cell_pos[a - 1] / o)) meet(a);
      }

      // Must follow the partner loop, since the series is complete only after the last distant
      // partner has been added.
      if (h_leaf && cell_count[h - 1] >= 1)
        previous::evaluate_locals_at_leaf(model, eq, ph.centre, run(h), nexpl, l1, l2,
                                pairs_in(y, h, cell_first, cell_count));
    }
  }
}


// The moments and local series live in the work block and are rewritten on each call, so
// concurrent calls on one block would overwrite each other's series, even though wb is const.
void apply_operator(std::span<const double> x, std::span<double> y, const WorkBlock& wb) {
  const ModelView model = model_view(wb);
  const TreeView tree = tree_view(wb);
  const ExpansionView expansions = expansion_view(wb);
  const EquationConstants eq = equation_constants(wb);
  previous::upward_pass(model, tree, expansions, eq, x);
  previous::downward_pass(model, tree, expansions, eq, leaf_blocks(wb), x, y, PartnerSearch::morton);
}

// Solves one independent dense system per leaf, in place in z, and leaves r unchanged unless the
// two overlap. Factors, pivots and status are kept in the work block between calls.
void precond_solve(std::span<const double> r, std::span<double> z, const WorkBlock& wb) {
  const std::span<int> prec_index = wb.prec_index();
  const std::span<double> prec_blocks = wb.prec_blocks();
  const std::span<const int> cell_first = wb.cell_first();
  const std::span<const int> cell_count = wb.cell_count();

  const int nleaf = prec_index[0];
  // With no leaves z is left as it was, not cleared.
  if (nleaf <= 0) return;
  for (int leaf = 1; leaf <= nleaf; ++leaf) {
    const int c = prec_index[3 * leaf - 2];
    const int f = cell_first[c - 1];
    const std::size_t m_l = 2 * static_cast<std::size_t>(cell_count[c - 1]);
    // Start of the leaf's unknowns, counted from 0: a leaf whose first element is 6 and which
    // holds 4 elements covers entries 10 to 17.
    const std::size_t seg = 2 * static_cast<std::size_t>(f) - 2;
    blas::copy(r.subspan(seg, m_l), z.subspan(seg, m_l));
    const std::size_t block_offset = static_cast<std::size_t>(prec_index[3 * leaf - 1]);
    // A reference into the table, so the update below persists; downward_pass reads the same entry
    // as the status it gives near_field_pair.
    int& block_status = prec_index[3 * leaf];
    // Pivots sit behind the table in the same array, two per element in tree order, and this
    // position counts from 1. With 2 leaves the table fills indices 0 to 6, and the leaf starting
    // at element 1 gets position 8, index 7.
    const std::size_t pivot_pos = 3 * static_cast<std::size_t>(nleaf) + 2 * static_cast<std::size_t>(f);
    const int order = static_cast<int>(m_l);
    const int info = factor_solve_block(prec_blocks.subspan(block_offset - 1, m_l * m_l), order, order,
                                        z.subspan(seg, m_l), block_status, prec_index.subspan(pivot_pos - 1, m_l));
    if (info != 0) fatal_stop(FreeLine().text(" dluax error, icon =").integer(info).str());
    // Reached only when the solve reported no error; the next call passes this status back to
    // factor_solve_block with the block and pivots left here.
    block_status = 2;
  }
}

}  // namespace orm::previous
