#include "field/fast_field.hpp"

#include <numeric>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "base/constants.hpp"
#include "field/field_interactions.hpp"
#include "field/field_kernels.hpp"
#include "field/field_point_tree.hpp"
#include "field/field_velocities.hpp"
#include "operator/cell_geometry.hpp"
#include "operator/element_integrals.hpp"
#include "operator/scaled_expansions.hpp"
#include "operator/upward_pass.hpp"

namespace orm {

namespace {

// The field of a local series (radius r) at zeta from its centre. The
// series hold the velocity of the boundary equation's operator, whose
// traction densities enter with the opposite sign of the representation
// formula's:
//   operator  (1/(4 pi)) (phi1 + phi2 - zeta conj(phi1')),
// so the formula's velocity is its negative. Of a flow written
// f - z conj(f') + conj(g) the vorticity is 4 Im f' and p - i mu omega is
// analytic, so the pressure is -4 mu Re f' (no constant: the far field of
// every cell dies out at infinity); with f = -phi1/(4 pi) it is
// (mu/pi) Re phi1', and the vorticity -(1/pi) Im phi1'. The velocity takes
// the coefficients 0..p_L-1 as the operator does, the pressure's and the
// vorticity's derivative 1..p_L.
}  // namespace

FieldValue field_of_local(ConstSeries local, cplx zeta, double r, double mu) {
  const int pl = local.order();
  const std::span<const cplx> l1 = local.z, l2 = local.zbar;
  const double inv_r = 1.0 / r;
  const cplx eta = zeta * inv_r;
  cplx s(1.0, 0.0), phi1, phi2, d1, e1;
  for (int k = 0; k <= pl; ++k) {
    if (k <= pl - 1) {
      phi1 += l1[k] * s;
      phi2 += l2[k] * std::conj(s);
    }
    if (k + 1 <= pl) {
      const cplx t1 = static_cast<double>(k + 1) * l1[k + 1] * s;
      if (k + 1 <= pl - 1) d1 += t1;
      e1 += t1;
    }
    s *= eta;
  }
  d1 *= inv_r;
  e1 *= inv_r;
  return {-(phi1 + phi2 - zeta * std::conj(d1)) / four_pi, mu / pi * e1.real(), -e1.imag() / pi};
}

namespace {

// The pairs of the points' tree with one image of the boundary (shift 0:
// the boundary itself).
struct ImagePairs {
  cplx shift;
  FieldInteractions pairs;
};

// What the passes share.
struct FieldPass {
  const ModelView& model;
  const TreeView& tree;
  const ExpansionView& ex;
  const InteractionLists& lists;
  const PointTree& points;
  std::span<const ImagePairs> images;
  std::span<const int> level;   // of the boundary's cells
  cplx origin;
  double visc;
  const BoundarySolution& solution;
  cplx uniform;   // the uniform velocity the expansions' Stokeslet leaves out
};

// Local series of every cell of the points' tree, level by level from the
// root: the parent's series shifted to the cell, then the far sources'
// moments in list order, image after image.
void local_series_of_point_cells(const FieldPass& f, SeriesStore& locals) {
  for (std::size_t l = 0; l + 1 < f.points.level_start.size(); ++l) {
    const int first = f.points.level_start[l], last = f.points.level_start[l + 1];
#pragma omp parallel for schedule(dynamic, 4)
    for (int t = first; t < last; ++t) {
      const PointCell& c = f.points.cells[static_cast<std::size_t>(t)];
      if (c.parent >= 0) {
        const PointCell& p = f.points.cells[static_cast<std::size_t>(c.parent)];
        shift_local_to_child(ChildShift{c.centre - p.centre, c.half_diagonal, p.half_diagonal}, locals[c.parent],
                             locals[t]);
      }
      for (const ImagePairs& image : f.images)
        for (const int s : image.pairs.far_of(t)) {
          const CellPlace ps =
              cell_place(f.tree.cell_pos[s - 1], f.level[static_cast<std::size_t>(s - 1)], f.tree.square);
          const double rs = moment_radius(ps.radius, f.lists.node_radius[static_cast<std::size_t>(s - 1)]);
          const cplx source = image.shift == cplx(0.0, 0.0) ? ps.centred : ps.centred + image.shift;
          moments_to_local(FarShift{c.centre - source, rs, c.half_diagonal}, f.ex.moments[s], locals[t]);
        }
    }
  }
}

// The points of every leaf: its local series, then its near sources'
// elements in list and tree order with the boundary equation's Stokeslet
// (the field kernel less L t / (8 pi mu)), image after image (an image's
// element at x acts as the element at x less the shift), then the uniform
// velocity f.uniform once per image. A point found on an element of the
// boundary itself is marked in on_boundary (0-based).
void values_at_leaf_points(const FieldPass& f, const SeriesStore& locals, FieldPoints& field,
                           std::vector<std::uint8_t>& on_boundary) {
  const double four_pi_mu = four_pi * f.visc, mu_over_pi = f.visc / pi, eight_pi_mu = 2.0 * four_pi_mu;
  const int ncell = static_cast<int>(f.points.cells.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (int t = 0; t < ncell; ++t) {
    const PointCell& c = f.points.cells[static_cast<std::size_t>(t)];
    if (c.nchild != 0) continue;
    const ConstSeries local = locals[t];
    for (int i = c.first; i < c.first + c.count; ++i) {
      const int j = f.points.order[static_cast<std::size_t>(i)];
      const cplx at = field.position(j + 1);
      const double x = at.real(), y = at.imag();
      const FieldValue fv = field_of_local(local, (at - f.origin) - c.centre, c.half_diagonal, f.visc);
      double vx = fv.v.real(), vy = fv.v.imag(), p = fv.p, w = fv.w;
      for (const ImagePairs& image : f.images) {
        const bool itself = image.shift == cplx(0.0, 0.0);
        const double xs = itself ? x : x - image.shift.real(), ys = itself ? y : y - image.shift.imag();
        for (const int s : image.pairs.near_of(t)) {
          for (const int e : f.tree.run(s)) {
            const Segment seg = element_segment(f.model, e);
            if (itself && on_element(seg, x, y)) on_boundary[static_cast<std::size_t>(j)] = 1;
            const FieldKernels kn = field_kernels(seg, xs, ys, four_pi_mu, mu_over_pi);
            const cplx u = f.solution.velocity(e), tr = f.solution.traction(e);
            const double ux = u.real(), uy = u.imag(), tx = tr.real(), ty = tr.imag();
            const double half_log = seg.len / eight_pi_mu;
            vx += (kn.ue.xx - half_log) * tx + kn.ue.xy * ty - kn.te.xx * ux - kn.te.xy * uy;
            vy += kn.ue.yx * tx + (kn.ue.yy - half_log) * ty - kn.te.yx * ux - kn.te.yy * uy;
            p += kn.pt_x * tx + kn.pt_y * ty + kn.pu_x * ux + kn.pu_y * uy;
            w += kn.wt_x * tx + kn.wt_y * ty + kn.wu_x * ux + kn.wu_y * uy;
          }
        }
      }
      field.set_values(j + 1, cplx(vx + f.uniform.real(), vy + f.uniform.imag()), p, w);
    }
  }
}

}  // namespace

bool field_by_direct_summation(long long nelem, long long nfield) {
  // Direct summation costs one element integral per pair of an element and
  // a point. The fast evaluation costs about as many integrals as 120 per
  // element (moments, translations into the points' tree) and 30 per point
  // (its series and its near elements), measured on lattices in channels of
  // cylinders from 1,600 to 100,000 elements. Below a million pairs (a tenth
  // of a second) the sum stays direct whatever the estimate says: the run's
  // other parts outweigh it there, and small models keep the exact sums they
  // always had.
  constexpr double per_element = 120.0, per_point = 30.0, always_direct_pairs = 1e6;
  const double pairs = static_cast<double>(nelem) * static_cast<double>(nfield);
  return pairs <= always_direct_pairs ||
         pairs <= per_element * static_cast<double>(nelem) + per_point * static_cast<double>(nfield);
}

FastFieldMemory fast_field_values(const OperatorPlan& plan, const BoundarySolution& solution, FieldPoints& field) {
  const cplx itself[1] = {cplx(0.0, 0.0)};
  return fast_field_values_over_images(plan, solution, itself, field);
}

FastFieldMemory fast_field_values_over_images(const OperatorPlan& plan, const BoundarySolution& solution,
                                              std::span<const cplx> shifts, FieldPoints& field,
                                              std::vector<int>* on_boundary_points) {
  FastFieldMemory memory;
  const int nfield = field.count();
  if (nfield <= 0) return memory;
  const OperatorViews& v = plan.v;
  const int nelem = v.model.nelem;
  if (v.tree.nlevel < 2 && shifts.size() == 1 && shifts[0] == cplx(0.0, 0.0)) {
    field_velocities(v.model, v.eq.visc, solution, field);   // no cell carries moments: nothing to expand
    return memory;
  }
  if (v.tree.nlevel < 2) {   // the images summed directly; every point may lie on one of the few elements
    if (on_boundary_points != nullptr) {
      on_boundary_points->resize(static_cast<std::size_t>(nfield));
      std::iota(on_boundary_points->begin(), on_boundary_points->end(), 1);
    }
    field_velocities_over_images(v.model, v.eq.visc, solution, shifts, field);
    return memory;
  }

  // The densities in tree order and the roles that read them: every
  // direction a velocity in one vector, a traction in the other.
  std::vector<double> u_tree(2 * static_cast<std::size_t>(nelem)), t_tree(u_tree.size());
  for (int p = 1; p <= nelem; ++p) {
    const int e = v.tree.elem_order[p - 1];
    set_pair(u_tree, p, solution.velocity(e));
    set_pair(t_tree, p, solution.traction(e));
  }
  const std::vector<std::uint8_t> velocity_roles(static_cast<std::size_t>(nelem), 0),
      traction_roles(static_cast<std::size_t>(nelem), traction_x | traction_y);
  const RoleDensities densities[2] = {{velocity_roles, u_tree}, {traction_roles, t_tree}};
  upward_pass(plan, densities);

  // The uniform velocity the boundary equation's Stokeslet leaves out.
  double ltx = 0.0, lty = 0.0;
  for (int e = 1; e <= nelem; ++e) {
    const double len = element_segment(v.model, e).len;
    const cplx t = solution.traction(e);
    ltx += len * t.real();
    lty += len * t.imag();
  }
  const double eight_pi_mu = 2.0 * four_pi * v.eq.visc;
  cplx uniform(ltx / eight_pi_mu, lty / eight_pi_mu);
  if (shifts.size() > 1) uniform *= static_cast<double>(shifts.size());

  const cplx origin = expansion_origin(v.tree.square);
  const PointTree points = build_point_tree(field.xy, origin, field_leaf_points);
  const std::vector<int> level = cell_levels(v.tree);
  std::vector<ImagePairs> images;
  std::size_t pair_bytes = 0;
  for (const cplx s : shifts) {
    images.push_back({s, build_field_interactions(points, v.tree, plan.lists, level, s)});
    pair_bytes += images.back().pairs.bytes();
  }
  // The local series of the points' cells, numbered as the cells from 0.
  SeriesStore locals(v.expansions.locals.order, points.cells.size(), 0);
  const FieldPass f{v.model, v.tree, v.expansions, plan.lists, points, images, level, origin, v.eq.visc,
                    solution, uniform};
  local_series_of_point_cells(f, locals);
  std::vector<std::uint8_t> on_boundary(static_cast<std::size_t>(nfield), 0);
  values_at_leaf_points(f, locals, field, on_boundary);

  std::vector<int> boundary_points;
  for (int j = 1; j <= nfield; ++j)
    if (on_boundary[static_cast<std::size_t>(j - 1)] != 0) boundary_points.push_back(j);
  boundary_values_on_the_boundary(v.model, v.eq.visc, solution, boundary_points, field);
  if (on_boundary_points != nullptr) *on_boundary_points = boundary_points;

  memory.bytes = (u_tree.size() + t_tree.size()) * sizeof(double) + 2 * velocity_roles.size() + points.bytes() +
                 pair_bytes + level.size() * sizeof(int) + locals.bytes() +
                 on_boundary.size();
  return memory;
}

}  // namespace orm
