#include "operator/downward_pass.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "base/large_allocation.hpp"
#include "operator/batched_translations.hpp"
#include "operator/cell_geometry.hpp"
#include "operator/near_field.hpp"
#include "operator/scaled_expansions.hpp"
#include "operator/upward_pass.hpp"

namespace orm {

namespace {

// Far partners of one level lie a whole number of cells apart, so their
// displacements are (dx h_x, dy h_y) for small integers dx, dy: formed so,
// exactly up to one rounding, and with the logarithm of every offset up to
// `reach` cells formed once per level (an arc tangent and a logarithm per
// pair were a tenth of an application on an array of small bodies).
struct LevelDisplacements {
  static constexpr int reach = 7, side = 2 * reach + 1;
  double hx = 0.0, hy = 0.0;
  std::array<cplx, side * side> logs;
  cplx z(int dx, int dy) const { return cplx(dx * hx, dy * hy); }
  cplx log_of(int dx, int dy) const {
    if (std::abs(dx) > reach || std::abs(dy) > reach) return displacement_log(z(dx, dy));
    return logs[static_cast<std::size_t>((dy + reach) * side + dx + reach)];
  }
};

LevelDisplacements level_displacements(int level, const Square& sq) {
  const CellPlace c = cell_place(0, level, sq);
  LevelDisplacements d;
  d.hx = c.hx;
  d.hy = c.hy;
  for (int dy = -d.reach; dy <= d.reach; ++dy)
    for (int dx = -d.reach; dx <= d.reach; ++dx)
      d.logs[static_cast<std::size_t>((dy + d.reach) * d.side + dx + d.reach)] =
          dx == 0 && dy == 0 ? cplx(0.0, 0.0) : displacement_log(d.z(dx, dy));
  return d;
}

// Adds the far field held in the local series (l1, l2) of a leaf (in the
// frame of its centre and local radius) at the collocation points of its
// elements (run, in tree order), into y_slice (one pair per element of the run).
void evaluate_locals_at_leaf(const ModelView& model, const EquationConstants& eq, const SeriesFrame& frame,
                             std::span<const int> run, int nexpl, std::span<const cplx> l1,
                             std::span<const cplx> l2, std::span<double> y_slice) {
  evaluate_local_at_elements(
      model, frame.origin, static_cast<int>(run.size()), [&](int j) { return run[j]; }, frame.centre, frame.radius,
      nexpl, l1, l2, eq, [&](int j, cplx vw) {
        y_slice[2 * j] += vw.real();
        y_slice[2 * j + 1] += vw.imag();
      });
}

// The near field of target cell h: every near pair in list order, from the
// store when one is given and the pair has room there, else integrated
// afresh under `roles`.
void near_field_of_cell(const ModelView& model, const TreeView& tree, const EquationConstants& eq, Roles roles,
                        const InteractionLists& lists, const NearFieldStore* store, int h, std::span<const double> x,
                        std::span<double> y) {
  const auto run = [&](int c) { return tree.elem_order.subspan(tree.cell_first[c - 1] - 1, tree.cell_count[c - 1]); };
  const std::size_t c_t = static_cast<std::size_t>(tree.cell_count[h - 1]);
  const std::span<double> y_h = y.subspan(2 * static_cast<std::size_t>(tree.cell_first[h - 1] - 1), 2 * c_t);
  for (std::size_t k = lists.near_begin(h); k < lists.near_end(h); ++k) {
    const int a = lists.near[k].source;
    const std::size_t c_s = static_cast<std::size_t>(tree.cell_count[a - 1]);
    const std::span<const double> x_a = x.subspan(2 * static_cast<std::size_t>(tree.cell_first[a - 1] - 1), 2 * c_s);
    if (store != nullptr && store->block_at[k] != NearFieldStore::not_stored)
      apply_stored_block(stored_block(*store, lists, tree, h, k), x_a, y_h);
    else
      near_field_pair(model, eq, roles, run(h), run(a), y_h, x_a);
  }
}

}  // namespace

void downward_pass(const ModelView& model, const TreeView& tree, const ExpansionView& expansions,
                   const EquationConstants& eq, Roles roles, std::span<const double> x, std::span<double> y,
                   const InteractionLists& lists, const NearFieldStore* store) {
  const int nexp = expansions.nexp, nexpl = expansions.nexpl, nlevel = tree.nlevel, maxel = tree.maxel;
  const int nelem = model.nelem;
  const std::span<const int> elem_order = tree.elem_order, cell_pos = tree.cell_pos,
                             level_start = tree.level_start, cell_first = tree.cell_first,
                             cell_count = tree.cell_count, cell_parent = tree.cell_parent;
  const std::span<const cplx> moments_z = expansions.moments_z, moments_zbar = expansions.moments_zbar;
  const std::span<cplx> locals_z = expansions.locals_z, locals_zbar = expansions.locals_zbar;
  const std::size_t np = static_cast<std::size_t>(nexp) + 1, npl = static_cast<std::size_t>(nexpl) + 1;
  const std::size_t ncell = std::min<std::size_t>(last_existing_cell(level_start, nlevel), locals_z.size() / npl);
  zero_shared(locals_z.first(ncell * npl));
  zero_shared(locals_zbar.first(ncell * npl));
  std::fill_n(y.begin(), 2 * static_cast<std::size_t>(std::max(nelem, 0)), 0.0);
  if (nlevel < 2) return;

  const auto moments = [np](std::span<const cplx> m, int c) { return m.subspan((c - 1) * np, np); };
  const auto locals = [npl](std::span<cplx> l, int c) { return l.subspan((c - 1) * npl, npl); };

  const cplx origin = expansion_origin(tree.square);

  // Level by level from the top; within a level every target cell writes
  // only its own local series and its own elements' results, reading its
  // parent's finished series and the moments, so the cells of a level are
  // shared among the threads without changing any sum.
  for (int l = 2; l <= nlevel; ++l) {
    const int first = level_start[l], last = level_start[l + 1] - 1;
    const LevelDisplacements shifts = level_displacements(l, tree.square);
#pragma omp parallel
    {
    std::vector<FarSource> far;
#pragma omp for schedule(dynamic, 4)
    for (int h = first; h <= last; ++h) {
      const CellPlace ph = cell_place(cell_pos[h - 1], l, tree.square);
      const std::span<cplx> l1 = locals(locals_z, h), l2 = locals(locals_zbar, h);
      if (l > 2) {
        const int parent = cell_parent[h - 1];
        shift_local_to_child(shift_from_parent(ph), 2.0 * ph.radius, ph.radius, nexpl, locals(locals_z, parent),
                             locals(locals_zbar, parent), l1, l2);
      }
      far.clear();
      for (const int a : lists.far_of(h)) {
        const CellPlace pa = cell_place(cell_pos[a - 1], l, tree.square);
        const int dx = ph.ix - pa.ix, dy = ph.iy - pa.iy;
        far.push_back(FarSource{shifts.z(dx, dy), shifts.log_of(dx, dy),
                                moment_radius(pa.radius, lists.node_radius[a - 1]), moments(moments_z, a).data(),
                                moments(moments_zbar, a).data()});
      }
      translate_far_sources(far, ph.radius, nexp, nexpl, l1, l2);
      near_field_of_cell(model, tree, eq, roles, lists, store, h, x, y);

      if (is_leaf(cell_count[h - 1], maxel, l, nlevel) && cell_count[h - 1] >= 1)
        evaluate_locals_at_leaf(model, eq, SeriesFrame{origin, ph.centred, ph.radius},
                                elem_order.subspan(cell_first[h - 1] - 1, cell_count[h - 1]), nexpl, l1, l2,
                                y.subspan(2 * static_cast<std::size_t>(cell_first[h - 1] - 1),
                                          2 * static_cast<std::size_t>(cell_count[h - 1])));
    }
    }
  }
}

void downward_pass(const ModelView& model, const TreeView& tree, const ExpansionView& expansions,
                   const EquationConstants& eq, Roles roles, std::span<const double> x, std::span<double> y,
                   std::span<const int> leaf_table, const CellRadii& radii, PartnerSearch search) {
  const InteractionLists lists = build_interaction_lists(tree, leaf_table, radii, search);
  downward_pass(model, tree, expansions, eq, roles, x, y, lists, nullptr);
}

}  // namespace orm
