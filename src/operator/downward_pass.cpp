#include "operator/downward_pass.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "operator/cell_geometry.hpp"
#include "operator/cell_search.hpp"
#include "operator/near_field.hpp"
#include "base/fatal.hpp"
#include "base/number_format.hpp"
#include "base/report.hpp"

namespace orm {

void multipole_to_local(cplx z, int nexp, int nexpl, std::span<const cplx> m1, std::span<const cplx> m2,
                        std::span<cplx> l1, std::span<cplx> l2) {
  // Logarithmic term (principal branch) and its derivatives:
  // c_k = (-1)^k (k-1)! / z^k.
  const cplx lg = std::log(z);
  l1[0] -= lg * m1[0];
  l2[0] -= std::conj(lg) * m2[0];
  cplx c = cplx(-1.0, 0.0) / z;
  for (int k = 1; k <= nexpl; ++k) {
    l1[k] += c * m1[0];
    l2[k] += std::conj(c) * m2[0];
    c = static_cast<double>(-k) * c / z;
  }
  // Coefficient of M_j in L_k: (-1)^k (j+k-1)! / z^(j+k).
  cplx d = cplx(1.0, 0.0) / z;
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
    y_slice[2 * j] += vw.real();
    y_slice[2 * j + 1] += vw.imag();
  }
}

// The leaf table disagrees with the traversal: one record to the diagnostics
// file, then the run stops.
[[noreturn]] void leaf_table_mismatch(int counter, int nleaf, int icell, int cell) {
  if (std::FILE* f = std::fopen("output_diagnostics.dat", "w")) {
    put_line(f, FreeLine().integer(counter).integer(nleaf).integer(icell).integer(cell).text("aho").str());
    std::fclose(f);
  }
  fatal_stop(FreeLine().text(" icell error").str());
}

}  // namespace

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
  for (int l = 2; l <= nlevel; ++l) {
    const int first = level_start[l], last = level_start[l + 1] - 1;
    for (int h = first; h <= last; ++h) {
      const CellPlace ph = cell_place(cell_pos[h - 1], l, tree.square);
      const std::span<cplx> l1 = locals(locals_z, h), l2 = locals(locals_zbar, h);
      if (l > 2) {
        const int parent = cell_parent[h - 1];
        local_to_local(ph.centre - parent_centre(ph, tree.square), nexpl, locals(locals_z, parent),
                       locals(locals_zbar, parent), l1, l2);
      }
      const bool h_leaf = is_leaf(cell_count[h - 1], maxel, l, nlevel);

      const auto meet = [&](int a) {
        const CellPlace pa = cell_place(cell_pos[a - 1], l, tree.square);
        if (!cells_adjacent(ph.ix, ph.iy, pa.ix, pa.iy)) {
          multipole_to_local(ph.centre - pa.centre, nexp, nexpl, moments(moments_z, a), moments(moments_zbar, a),
                             l1, l2);
          return;
        }
        if (!(is_leaf(cell_count[a - 1], maxel, l, nlevel) || h_leaf || l == nlevel)) return;
        std::span<double> block;
        int status = 0;
        if (a == h) {
          ++counter;
          const std::size_t entry = 3 * static_cast<std::size_t>(counter);
          const int icell = entry < leaf_table.size() ? leaf_table[entry - 2] : 0;
          if (icell != h) leaf_table_mismatch(counter, leaf_table[0], icell, h);
          const int offset = leaf_table[entry - 1];
          status = leaf_table[entry];
          const std::size_t c = cell_count[h - 1];
          block = blocks.prec_blocks.subspan(offset - 1, 4 * c * c);
        }
        near_field_pair(model, eq, run(h), run(a), pairs_in(y, h, cell_first, cell_count),
                        pairs_in(x, a, cell_first, cell_count), SelfBlock{h, a, block, status});
      };

      if (search == PartnerSearch::morton) {
        PartnerCells partners;
        const int n = partner_cells(ph.ix, ph.iy, l, first, last, cell_pos, partners);
        for (int i = 0; i < n; ++i) meet(partners[i]);
      } else {
        const int o = 1 << l;
        for (int a = first; a <= last; ++a)
          if (parents_adjacent_or_equal(ph.ix, ph.iy, cell_pos[a - 1] % o, cell_pos[a - 1] / o)) meet(a);
      }

      if (h_leaf && cell_count[h - 1] >= 1)
        evaluate_locals_at_leaf(model, eq, ph.centre, run(h), nexpl, l1, l2,
                                pairs_in(y, h, cell_first, cell_count));
    }
  }
}

}  // namespace orm
