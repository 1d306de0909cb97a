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

// Adds the far field held in the local series of a leaf (in the frame of
// its centre and local radius) at the collocation points of its elements
// (run, in tree order), into y_slice (one pair per element of the run).
void evaluate_locals_at_leaf(const ModelView& model, const EquationConstants& eq, ConstSeries local,
                             const SeriesFrame& frame, std::span<const int> run, std::span<double> y_slice) {
  evaluate_local_at_elements(model, local, frame, run, eq,
                             [&](int j, cplx vw) { add_pair(y_slice, j + 1, vw); });
}

// The near field of target cell h: every near pair in list order, from the
// store when one is given and the pair has room there, else integrated
// afresh under d.roles.
void near_field_of_cell(const OperatorPlan& plan, const NearFieldStore* store, const RoleDensities& d, int h,
                        std::span<double> y) {
  const TreeView& tree = plan.v.tree;
  const InteractionLists& lists = plan.lists;
  const std::span<double> y_h = tree.pairs_of(y, h);
  for (std::size_t k = lists.near_begin(h); k < lists.near_end(h); ++k) {
    const int a = lists.near[k].source;
    const std::span<const double> x_a = tree.pairs_of(d.x, a);
    if (store != nullptr && store->block_at[k] != NearFieldStore::not_stored)
      apply_stored_block(stored_block(*store, lists, tree, h, k), x_a, y_h);
    else
      near_field_pair(plan.v.model, plan.v.eq, tree.run(h), tree.run(a), RoleDensities{d.roles, x_a}, y_h);
  }
}

}  // namespace

void downward_pass(const OperatorPlan& plan, Roles roles, std::span<const double> x, std::span<double> y) {
  const ModelView& model = plan.v.model;
  const TreeView& tree = plan.v.tree;
  const EquationConstants& eq = plan.v.eq;
  const InteractionLists& lists = plan.lists;
  const SeriesTable& moments = plan.v.expansions.moments;
  const SeriesTable& locals = plan.v.expansions.locals;
  const int nlevel = tree.nlevel, maxel = tree.maxel;
  const std::size_t ncell = std::min<std::size_t>(last_existing_cell(tree.level_start, nlevel), locals.capacity());
  zero_shared(locals.z_of_first(ncell));
  zero_shared(locals.zbar_of_first(ncell));
  std::fill_n(y.begin(), 2 * static_cast<std::size_t>(std::max(model.nelem, 0)), 0.0);
  if (nlevel < 2) return;

  // The store serves the densities read by the roles its coefficients were
  // formed under (the plan's) only.
  const NearFieldStore& held = plan.near_store;
  const NearFieldStore* store = held.pairs_stored > 0 && std::ranges::equal(roles, held.roles) ? &held : nullptr;
  const RoleDensities d{roles, x};
  const cplx origin = expansion_origin(tree.square);
  // A periodic cell's far images: one local series about the origin.
  const PeriodicImages& images = plan.periodic;
  SeriesStore far_images(images.on ? locals.order : 0, images.on ? 1 : 0);
  if (images.on) far_images_local(images, tree, lists, moments, far_images[1]);

  // Level by level from the top; within a level every target cell writes
  // only its own local series and its own elements' results, reading its
  // parent's finished series and the moments, so the cells of a level are
  // shared among the threads without changing any sum.
  for (int l = 2; l <= nlevel; ++l) {
    const int first = tree.level_start[l], last = tree.level_start[l + 1] - 1;
    const LevelDisplacements shifts = level_displacements(l, tree.square);
#pragma omp parallel
    {
    std::vector<FarSource> far;
#pragma omp for schedule(dynamic, 4)
    for (int h = first; h <= last; ++h) {
      const CellPlace ph = cell_place(tree.cell_pos[h - 1], l, tree.square);
      const Series local = locals[h];
      if (l > 2)
        shift_local_to_child(ChildShift{shift_from_parent(ph), ph.radius, 2.0 * ph.radius},
                             locals[tree.cell_parent[h - 1]], local);
      else if (images.on)
        shift_local_to_child(ChildShift{ph.centred, ph.radius, images.far.target_radius}, far_images[1], local);
      far.clear();
      for (const int a : lists.far_of(h)) {
        const CellPlace pa = cell_place(tree.cell_pos[a - 1], l, tree.square);
        const int dx = ph.ix - pa.ix, dy = ph.iy - pa.iy;
        far.push_back(FarSource{shifts.z(dx, dy), shifts.log_of(dx, dy),
                                moment_radius(pa.radius, lists.node_radius[a - 1]), moments[a]});
      }
      if (images.on) append_image_far_sources(images, tree, lists, moments, h, l, far);
      translate_far_sources(far, ph.radius, local);
      near_field_of_cell(plan, store, d, h, y);
      if (images.on) image_near_field_of_cell(images, model, tree, eq, d, h, y);

      if (is_leaf(tree.count(h), maxel, l, nlevel) && tree.count(h) >= 1)
        evaluate_locals_at_leaf(model, eq, local, SeriesFrame{origin, ph.centred, ph.radius}, tree.run(h),
                                tree.pairs_of(y, h));
    }
    }
  }
}

}  // namespace orm
