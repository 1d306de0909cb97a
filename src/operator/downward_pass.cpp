#include "operator/downward_pass.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "operator/cell_geometry.hpp"
#include "operator/cell_radii.hpp"
#include "operator/cell_search.hpp"
#include "operator/near_field.hpp"
#include "operator/scaled_expansions.hpp"
#include "operator/upward_pass.hpp"
#include "base/fatal.hpp"
#include "base/number_format.hpp"
#include "base/report.hpp"

namespace orm {

namespace {

// Adds the far field held in the local series (l1, l2) of a leaf (centre zh
// relative to the origin, local radius r) at the collocation points of its
// elements (run, in tree order), into y_slice (one pair per element of the run).
void evaluate_locals_at_leaf(const ModelView& model, const EquationConstants& eq, cplx origin, cplx zh, double r,
                             std::span<const int> run, int nexpl, std::span<const cplx> l1,
                             std::span<const cplx> l2, std::span<double> y_slice) {
  for (std::size_t j = 0; j < run.size(); ++j) {
    const int e = run[j];
    const cplx zm(model.elem_mid[2 * (e - 1)] - origin.real(), model.elem_mid[2 * (e - 1) + 1] - origin.imag());
    const cplx n(model.elem_normal[2 * (e - 1)], model.elem_normal[2 * (e - 1) + 1]);
    const cplx vw = evaluate_local(zm, zh, r, n, nexpl, l1, l2, eq.alpha, eq.beta, eq.visc);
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
                   std::span<double> y, const CellRadii& radii, PartnerSearch search) {
  const std::span<const double> node_radius = radii.nodes, point_radius = radii.points;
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

  const cplx origin = expansion_origin(tree.square);
  int counter = 0;   // leaves met with themselves so far
  for (int l = 2; l <= nlevel; ++l) {
    const int first = level_start[l], last = level_start[l + 1] - 1;
    for (int h = first; h <= last; ++h) {
      const CellPlace ph = cell_place(cell_pos[h - 1], l, tree.square);
      const std::span<cplx> l1 = locals(locals_z, h), l2 = locals(locals_zbar, h);
      if (l > 2) {
        const int parent = cell_parent[h - 1];
        shift_local_to_child(shift_from_parent(ph), 2.0 * ph.radius, ph.radius, nexpl, locals(locals_z, parent),
                             locals(locals_zbar, parent), l1, l2);
      }
      const bool h_leaf = is_leaf(cell_count[h - 1], maxel, l, nlevel);

      const auto meet = [&](int a) {
        const CellPlace pa = cell_place(cell_pos[a - 1], l, tree.square);
        if (!cells_adjacent(ph.ix, ph.iy, pa.ix, pa.iy)) {
          const cplx z = ph.centred - pa.centred;
          const double pair_elements = static_cast<double>(cell_count[h - 1]) * cell_count[a - 1];
          if (expansions_converge(node_radius[a - 1], point_radius[h - 1], std::abs(z), pair_elements, maxel)) {
            moments_to_local(z, moment_radius(pa.radius, node_radius[a - 1]), ph.radius, nexp, nexpl,
                             moments(moments_z, a), moments(moments_zbar, a), l1, l2);
            return;
          }
          // The source's elements reach too close: integrate the pair directly.
        } else if (!(is_leaf(cell_count[a - 1], maxel, l, nlevel) || h_leaf || l == nlevel)) {
          return;
        }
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
        evaluate_locals_at_leaf(model, eq, origin, ph.centred, ph.radius, run(h), nexpl, l1, l2,
                                pairs_in(y, h, cell_first, cell_count));
    }
  }
}

}  // namespace orm
