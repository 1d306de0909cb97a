/*
 * Couples the tree to its copies shifted by lattice vectors. The build walks each nonzero shift
 * within reach, sorts the pairs found into rows by target cell, and fixes the offset of each near
 * block before the blocks are filled in parallel. At application, one function gathers the level-2
 * moments into a root series for the far images and another lists a cell's translated sources;
 * both need the moments of a finished upward pass. A third adds the direct part and reads only
 * densities. Cells and elements are numbered from 1, arrays from 0.
 */
#include "operator/periodic_images.hpp"

#include <algorithm>
#include <cmath>

#include "base/constants.hpp"
#include "base/pairs.hpp"
#include "operator/cell_geometry.hpp"
#include "operator/cell_radii.hpp"
#include "operator/element_integrals.hpp"
#include "operator/near_field.hpp"
#include "operator/scaled_expansions.hpp"
#include "operator/upward_pass.hpp"

namespace orm {

// Counts the entries held, not the vectors' capacity. Roles are single bytes and need no factor.
std::size_t PeriodicImages::bytes() const {
  return sizeof(int) * (far_start.size() + near_start.size()) + sizeof(ImageFarPair) * far_pairs.size() +
         sizeof(ImageNearPair) * near_pairs.size() + sizeof(double) * (coeffs.size() + far.map.size()) +
         roles.size();
}

namespace {

// One entry type serves both lists, so that by_target can sort either; only the member belonging
// to its list is filled, and the getter picks that one.
struct ListEntry {
  int target = 0;
  ImageFarPair far;
  ImageNearPair near;
};

// The pairs of the tree and its copy shifted by s: level-l cells h (target)
// and a (source, shifted).
struct ImageWalk {
  const TreeView& tree;
  const InteractionLists& lists;
  cplx s;
  std::vector<ListEntry>& far;
  std::vector<ListEntry>& near;

  // Both cells descend together, so they are on the same level l throughout;
  // append_image_far_sources relies on this when it places a source with its target's level.
  void visit(int h, int a, int l) {
    const CellPlace ph = cell_place(tree.cell_pos[h - 1], l, tree.square);
    const CellPlace pa = cell_place(tree.cell_pos[a - 1], l, tree.square);
    const cplx z = ph.centred - (pa.centred + s);
    // The product is formed in double because two large integer counts could overflow.
    const double pair_elements = static_cast<double>(tree.count(h)) * tree.count(a);
    // Tested before the leaf rule, so that a well separated pair is translated even when one of
    // its cells is a leaf.
    if (expansions_converge(moment_radius(pa.radius, lists.node_radius[a - 1]), lists.point_radius[h - 1],
                            std::abs(z), pair_elements, tree.maxel)) {
      far.push_back({h, {a, z}, {}});
      return;
    }
    const bool h_leaf = is_leaf(tree.count(h), tree.maxel, l, tree.nlevel);
    const bool a_leaf = is_leaf(tree.count(a), tree.maxel, l, tree.nlevel);
    // A single leaf ends the descent for both cells, and the larger partner is then integrated
    // whole. The deepest level ends it in any case, which bounds the recursion.
    if (h_leaf || a_leaf || l == tree.nlevel) {
      near.push_back({h, {}, {a, s, 0}});
      return;
    }
    const CellChildren& ch = lists.children;
    // Every child of h meets every child of a: 4 and 3 children give 12 visits. The pair itself is
    // not recorded, so no interaction is counted twice.
    for (int hc = ch.first[h - 1]; hc < ch.first[h - 1] + ch.count[h - 1]; ++hc)
      for (int ac = ch.first[a - 1]; ac < ch.first[a - 1] + ch.count[a - 1]; ++ac) visit(hc, ac, l + 1);
  }
};

// Compressed rows by target cell, keeping the walk's order within a cell.
template <class Pair, class Get>
void by_target(std::vector<ListEntry>& entries, int ncell, std::vector<int>& start, std::vector<Pair>& out,
               Get get) {
  // The sort must be stable to keep the walk's order within a cell, and it reorders the caller's
  // entries in place.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ListEntry& x, const ListEntry& y) { return x.target < y.target; });
  start.assign(static_cast<std::size_t>(ncell) + 1, 0);
  // Targets start at 1, so the count of cell c lands in start[c] and the running sum turns it into
  // the end of its row. With three cells and targets 1, 3, 3 the counts 0, 1, 0, 2 become 0, 1, 1,
  // 3; cell 2 has the empty row from 1 to 1.
  for (const ListEntry& e : entries) ++start[static_cast<std::size_t>(e.target)];
  for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  out.clear();
  for (const ListEntry& e : entries) out.push_back(get(e));
}

// The shifted segment of element f.
Segment shifted_segment(const ModelView& model, int f, cplx s) {
  // Only the end points move, since a translation leaves an element's length and normal unchanged.
  Segment seg = element_segment(model, f);
  seg.x1 += s.real();
  seg.x2 += s.real();
  seg.y1 += s.imag();
  seg.y2 += s.imag();
  return seg;
}

Collocation image_collocation(const ModelView& model, int target) {
  Collocation c = collocation_point(model, target, 0);
  c.own = false;   // an image of an element is never the element itself
  return c;
}

}  // namespace

PeriodicImages build_periodic_images(const PeriodicCell& cell, const ModelView& model, const TreeView& tree,
                                     const ExpansionView& expansions, const EquationConstants& eq,
                                     const InteractionLists& lists, Roles roles) {
  PeriodicImages im;
  im.on = true;
  im.cell = cell;
  // A copy is kept because the coefficients hold for these roles alone; image_near_field_of_cell
  // compares against it.
  im.roles.assign(roles.begin(), roles.end());
  const int ncell = lists.ncell;
  std::vector<ListEntry> far, near;
  // A tree without level 2 yields no pairs, and by_target then leaves every row empty.
  if (tree.nlevel >= 2) {
    const int first = tree.level_start[2], last = tree.level_start[3] - 1;
    // The zero shift is the tree itself and is skipped. Reaches of 2 in both directions leave 5 x
    // 5 - 1 = 24 shifts, and a source can appear in a target's row once for each of them.
    for (int a = -cell.reach_x(); a <= cell.reach_x(); ++a)
      for (int b = -cell.reach_y(); b <= cell.reach_y(); ++b) {
        if (a == 0 && b == 0) continue;
        ImageWalk walk{tree, lists, cell.lattice(a, b), far, near};
        for (int h = first; h <= last; ++h)
          for (int c = first; c <= last; ++c) walk.visit(h, c, 2);
      }
  }
  by_target(far, ncell, im.far_start, im.far_pairs, [](const ListEntry& e) { return e.far; });
  by_target(near, ncell, im.near_start, im.near_pairs, [](const ListEntry& e) { return e.near; });

  // Room for every near pair's block, then its coefficients (the layout of
  // near_field.hpp's stored blocks, with the sources shifted).
  std::size_t at = 0;
  for (int h = 1; h <= ncell; ++h)
    for (int k = im.near_start[static_cast<std::size_t>(h - 1)]; k < im.near_start[static_cast<std::size_t>(h)]; ++k) {
      ImageNearPair& pr = im.near_pairs[static_cast<std::size_t>(k)];
      pr.block_at = at;
      // A source element takes its stored width for each target. Widths 3 and 4 against five
      // targets need 15 + 20 = 35 numbers, so the next block begins 35 further on.
      for (const int f : tree.run(pr.source)) at += stored_width(roles[static_cast<std::size_t>(f - 1)]) * tree.run(h).size();
    }
  // Sized once before the parallel loop, so that the pointers into it stay valid while the threads
  // write.
  im.coeffs.assign(at, 0.0);
  const KernelScale scale = kernel_scale(eq.visc);
#pragma omp parallel for schedule(dynamic, 4)
  // Each near pair belongs to one target cell and has its own range of coefficients, so the
  // threads need no lock.
  for (int h = 1; h <= ncell; ++h)
    for (int k = im.near_start[static_cast<std::size_t>(h - 1)]; k < im.near_start[static_cast<std::size_t>(h)]; ++k) {
      const ImageNearPair& pr = im.near_pairs[static_cast<std::size_t>(k)];
      double* out = im.coeffs.data() + pr.block_at;
      for (const int f : tree.run(pr.source)) {
        const std::uint8_t role = roles[static_cast<std::size_t>(f - 1)];
        // With width 3 the two off-diagonal entries are equal, and cy.x is left out. The order
        // written here, sources outside and targets inside, is the one the stored block is later
        // read in.
        const bool symmetric = stored_width(role) == 3;
        const Segment seg = shifted_segment(model, f, pr.shift);
        for (const int g : tree.run(h)) {
          const auto [cx, cy] = dual_equation_columns(seg, image_collocation(model, g), role, eq, scale);
          *out++ = cx.x;
          *out++ = cx.y;
          if (!symmetric) *out++ = cy.x;
          *out++ = cy.y;
        }
      }
    }

  // The far images' map: sources within the moment radius of the origin,
  // collocation points within the root's half diagonal.
  double source_radius = 0.0, target_radius = 0.0;
  if (tree.nlevel >= 2)
    for (int c = tree.level_start[2]; c < tree.level_start[3]; ++c) {
      const CellPlace pc = cell_place(tree.cell_pos[c - 1], 2, tree.square);
      // The centre's distance plus the cell's own radius encloses its disc about the origin; the
      // largest over level 2 encloses them all.
      source_radius = std::max(source_radius, std::abs(pc.centred) + moment_radius(pc.radius, lists.node_radius[c - 1]));
      target_radius = std::max(target_radius, std::abs(pc.centred) + pc.radius);
    }
  im.far = periodic_far_field(cell, source_radius, target_radius, expansions.moments.order, expansions.locals.order,
                              eq.visc);
  return im;
}

// Goes from level 2 straight to the root. Each child radius must be the one its moments were
// scaled with, and the parent radius the one the far map was built for, or the powers in the
// series would be scaled wrongly.
void far_images_local(const PeriodicImages& images, const TreeView& tree, const InteractionLists& lists,
                      const SeriesTable& moments, Series root_local) {
  SeriesStore root(moments.order, 1);
  for (int c = tree.level_start[2]; c < tree.level_start[3]; ++c) {
    const CellPlace pc = cell_place(tree.cell_pos[c - 1], 2, tree.square);
    shift_moments_to_parent_by_sums(ChildShift{pc.centred, moment_radius(pc.radius, lists.node_radius[c - 1]),
                                               images.far.source_radius},
                                    moments[c], root[1]);
  }
  images.far.apply(root[1], root_local);
}

void append_image_far_sources(const PeriodicImages& images, const TreeView& tree, const InteractionLists& lists,
                              const SeriesTable& moments, int h, int level, std::vector<FarSource>& far) {
  for (int k = images.far_start[static_cast<std::size_t>(h - 1)]; k < images.far_start[static_cast<std::size_t>(h)]; ++k) {
    const ImageFarPair& pr = images.far_pairs[static_cast<std::size_t>(k)];
    const CellPlace pa = cell_place(tree.cell_pos[pr.source - 1], level, tree.square);
    // All images of a cell share its one moment series; only the displacement z tells them apart.
    far.push_back(FarSource{pr.z, displacement_log(pr.z), moment_radius(pa.radius, lists.node_radius[pr.source - 1]),
                            moments[pr.source]});
  }
}

void image_near_field_of_cell(const PeriodicImages& images, const ModelView& model, const TreeView& tree,
                              const EquationConstants& eq, const RoleDensities& d, int h, std::span<double> y) {
  // Only the part of y belonging to cell h is written. Densities and results follow the tree's
  // order, whereas roles are looked up by element number.
  const std::span<double> y_h = tree.pairs_of(y, h);
  const bool stored = std::ranges::equal(d.roles, images.roles);
  const KernelScale scale = kernel_scale(eq.visc);
  for (int k = images.near_start[static_cast<std::size_t>(h - 1)]; k < images.near_start[static_cast<std::size_t>(h)]; ++k) {
    const ImageNearPair& pr = images.near_pairs[static_cast<std::size_t>(k)];
    const std::span<const double> x_a = tree.pairs_of(d.x, pr.source);
    const std::span<const int> target_run = tree.run(h), source_run = tree.run(pr.source);
    if (stored) {
      // The pair keeps only its offset, so the block's length is summed again by the rule used in
      // the build.
      std::size_t size = 0;
      for (const int f : source_run) size += stored_width(images.roles[static_cast<std::size_t>(f - 1)]) * target_run.size();
      const StoredBlock b{std::span<double>(const_cast<double*>(images.coeffs.data()) + pr.block_at, size), target_run,
                          source_run, images.roles};
      apply_stored_block(b, x_a, y_h);
      continue;
    }
    for (std::size_t i = 0; i < source_run.size(); ++i) {
      const int f = source_run[i];
      const cplx density = pair_at(x_a, static_cast<int>(i) + 1);
      const std::uint8_t role = d.roles[static_cast<std::size_t>(f - 1)];
      const Segment seg = shifted_segment(model, f, pr.shift);
      for (std::size_t j = 0; j < target_run.size(); ++j) {
        const auto [cx, cy] = dual_equation_columns(seg, image_collocation(model, target_run[j]), role, eq, scale);
        // The first column goes with the real part of the density and the second with the
        // imaginary part: density 2 + 3i adds 2 cx + 3 cy.
        add_pair(y_h, static_cast<int>(j) + 1, cplx(density.real() * cx.x, density.real() * cx.y));
        add_pair(y_h, static_cast<int>(j) + 1, cplx(density.imag() * cy.x, density.imag() * cy.y));
      }
    }
  }
}

void add_mean_force_completions(const PeriodicCell& cell, const ModelView& model, const TreeView& tree,
                                const EquationConstants& eq, Roles roles, SystemCouplings& couplings) {
  if (cell.channel()) return;   // the walls hold a channel's force
  for (const std::uint8_t direction : {traction_x, traction_y}) {
    const cplx unit = direction == traction_x ? cplx(1.0, 0.0) : cplx(0.0, 1.0);
    RankOneTerm t;
    // Positions p follow the tree's order, while geometry and roles belong to element e.
    for (int p = 1; p <= model.nelem; ++p) {
      const int e = tree.elem_order[p - 1];
      const double len = std::abs(model.end_of(e) - model.start_of(e));
      t.v.pos.push_back(p);
      t.v.value.push_back(eq.alpha * unit);
      t.w.pos.push_back(p);
      // Traction times length is force, so w sums the force of the direction. An element of length
      // 0.2 whose only traction unknown is along x gives 0.2 to the first term and zero to the
      // second.
      t.w.value.push_back((roles[static_cast<std::size_t>(e - 1)] & direction) != 0 ? len * unit : cplx(0.0, 0.0));
    }
    // Dividing by the area weakens the term for larger cells: viscosity 1 and area 1 give about
    // 0.8, area 4 about 0.2.
    t.s = 10.0 / (4.0 * pi * eq.visc * cell.area());
    couplings.completions.push_back(std::move(t));
  }
}

}  // namespace orm
