#include "coarse/coarse_matrix.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/region_failure.hpp"
#include "operator/apply_operator.hpp"
#include "operator/scaled_expansions.hpp"
#include "coarse/coarse_close_blocks.hpp"
#include "coarse/coarse_far_field.hpp"

namespace orm {

namespace {

constexpr int max_modes = coarse_max_modes;

// The centre of group g (numbered from 0) as given, and relative to the origin.
cplx group_centre(const CoarseSpace& cs, int g) { return pair_at(cs.group_centre, g + 1); }

// The frame of group g's series: its centre and the radius of its cluster.
SeriesFrame group_frame(const CoarseSpace& cs, const CoarseOperator& op, int g) {
  return {op.origin, group_centre(cs, g) - op.origin, op.clusters.radius[op.clusters.group_cluster(g)]};
}

// The middle of the box of the group centres: positions measured from it
// keep their precision wherever the model sits.
cplx origin_of(const CoarseSpace& cs) {
  if (cs.ngroup == 0) return cplx(0.0, 0.0);
  double x0 = group_centre(cs, 0).real(), x1 = x0, y0 = group_centre(cs, 0).imag(), y1 = y0;
  for (int g = 1; g < cs.ngroup; ++g) {
    const cplx c = group_centre(cs, g);
    x0 = std::min(x0, c.real());
    x1 = std::max(x1, c.real());
    y0 = std::min(y0, c.imag());
    y1 = std::max(y1, c.imag());
  }
  return cplx(x0 + 0.5 * (x1 - x0), y0 + 0.5 * (y1 - y0));
}

// The target side of a distant pair: the functional (a, b) on the scaled
// local series in the group's frame f that gives the column's Galerkin
// weight of the far field at the group's members (run), Re(sum_k a_k L1_k +
// b_k L2_k) = sum over the members of Re(conj(w) (velocity - traction)) with
// w the column's density there (density: one pair per member; the adjoint
// of the local evaluation, member by member).
void add_target_functional(const ModelView& model, const EquationConstants& eq, std::span<const int> run,
                           std::span<const double> density, const SeriesFrame& f, Series functional) {
  for (int i = 1; i <= static_cast<int>(run.size()); ++i) {
    const int e = run[i - 1];
    add_adjoint_of_local_evaluation(f, model.midpoint(e) - f.origin, model.normal(e), pair_at(density, i), eq,
                                    functional);
  }
}

}  // namespace

std::size_t CoarseOperator::bytes() const {
  return clusters.bytes() + sizeof(std::size_t) * close_offset.size() + sizeof(double) * close_values.size() +
         moments.bytes() + functionals.bytes() + cluster_moments.bytes() + cluster_locals.bytes() + has_local.size();
}

namespace {

// The root's far pairs with its own images (the near images whose cells the
// root reaches apart at once) are one map on the root's moments, as the far
// images are: they join that map and leave the lists, so that the coarse
// matrix meets them once per column instead of once per image.
void fold_root_pairs_into_far_images(CoarseOperator& op) {
  CoarseClusters& cl = op.clusters;
  const int k0 = cl.far_start[0], k1 = cl.far_start[1];
  if (k1 == k0) return;
  PeriodicFarField& f = op.far_images;
  const std::size_t tp = static_cast<std::size_t>(f.p) + 1, nl = 4 * (static_cast<std::size_t>(f.pl) + 1);
  SeriesStore m(f.p, 1), local(f.pl, 1);
  for (std::size_t b = 0; b < 4 * tp; ++b) {
    m.set_zero();
    local.set_zero();
    const bool conj_part = b >= 2 * tp;
    const std::size_t k = (conj_part ? b - 2 * tp : b) / 2;
    (conj_part ? m[1].zbar : m[1].z)[k] = b % 2 == 1 ? cplx(0.0, 1.0) : cplx(1.0, 0.0);
    for (int q = k0; q < k1; ++q)
      moments_to_local_by_sums(FarShift{cl.far_displacement(0, q), cl.radius[0], cl.radius[0]}, m[1], local[1]);
    for (std::size_t i = 0; i <= static_cast<std::size_t>(f.pl); ++i) {
      f.map[b * nl + 2 * i] += local[1].z[i].real();
      f.map[b * nl + 2 * i + 1] += local[1].z[i].imag();
      f.map[b * nl + 2 * (f.pl + 1) + 2 * i] += local[1].zbar[i].real();
      f.map[b * nl + 2 * (f.pl + 1) + 2 * i + 1] += local[1].zbar[i].imag();
    }
  }
  const auto erase = [&](auto& v) { v.erase(v.begin() + k0, v.begin() + k1); };
  erase(cl.far);
  erase(cl.far_shift);
  erase(cl.far_order);
  erase(cl.far_log);
  for (std::size_t a = 1; a < cl.far_start.size(); ++a) cl.far_start[a] -= k1 - k0;
}

}  // namespace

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
    centre[g] = group_centre(cs, g) - op.origin;
    radius[g] = cs.group_radius[g] > 0.0 ? cs.group_radius[g] : 1.0;
  }
  ClusterRule rule{std::max(1, cs.level), options.separation, options.accuracy, op.order, {}};
  // A periodic cell's images: the near ones meet the clusters across their
  // shifts, the far ones act through the root.
  if (options.periodic != nullptr)
    for (int a = -options.periodic->reach_x(); a <= options.periodic->reach_x(); ++a)
      for (int b = -options.periodic->reach_y(); b <= options.periodic->reach_y(); ++b)
        if (a != 0 || b != 0) rule.shifts.push_back(options.periodic->lattice(a, b));
  op.clusters = build_coarse_clusters(centre, radius, rule);
  if (options.periodic != nullptr && op.clusters.ncluster() > 0) {
    op.far_images =
        periodic_far_field(*options.periodic, op.clusters.radius[0], op.clusters.radius[0], op.order, op.order, eq.visc);
    fold_root_pairs_into_far_images(op);
  }
  const CoarseClusters& cl = op.clusters;

  // Moments of every column about its group centre, and the target
  // functionals.
  op.moments = SeriesStore(op.order, static_cast<std::size_t>(ng) * max_modes, 0);
  op.functionals = op.moments;
  RegionFailure failure;
#pragma omp parallel
  {
    std::vector<double> density, weight;
#pragma omp for schedule(dynamic, 8)
    for (int g = 0; g < ng; ++g) failure.guarded([&] {
      const int k0 = cs.group_start[g], k1 = cs.group_start[g + 1];
      const std::span<const int> run(cs.member_elem.data() + k0, static_cast<std::size_t>(k1 - k0));
      density.assign(2 * static_cast<std::size_t>(k1 - k0), 0.0);
      for (int mode = 0; mode < coarse_modes(cs, g); ++mode) {
        for (int k = k0; k < k1; ++k) set_pair(density, k - k0 + 1, coarse_mode_density(cs, g, mode, k));
        add_leaf_moments(model, eq.visc, run, RoleDensities{cs.roles, density},
                         SeriesFrame{op.origin, centre[g], radius[g]}, op.moments[column_entry(g, mode)]);
        // The Galerkin weight of a member's global row: its column's global
        // density (the row turned into its frame meets the turned column).
        if (!cs.member_turn.empty()) {
          weight.assign(density.size(), 0.0);
          for (int k = k0; k < k1; ++k) set_pair(weight, k - k0 + 1, coarse_global_density(cs, g, mode, k));
        }
        add_target_functional(model, eq, run, cs.member_turn.empty() ? density : weight, group_frame(cs, op, g),
                              op.functionals[column_entry(g, mode)]);
      }
    });
  }
  failure.stop_if_failed();

  if (options.close_blocks) build_close_blocks(cs, model, eq, options, op);
  op.cluster_moments = SeriesStore(op.order, static_cast<std::size_t>(cl.ncluster()), 0);
  op.cluster_locals = op.cluster_moments;
  op.has_local = clusters_with_locals(cl);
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
      const std::span<const double> block = close_block(cs, op, gi, q);
      for (int kt = cs.group_start[gi]; kt < cs.group_start[gi + 1]; ++kt) {
        const std::span<const double> row = member_row(block, kt - cs.group_start[gi], mj);
        for (int a = 0; a < mi; ++a) {
          const cplx w = coarse_mode_density(cs, gi, a, kt);
          for (int m = 0; m < mj; ++m) {
            const cplx b = pair_at(row, m + 1);
            e_mat[cs.group_col[gi] + a + (cs.group_col[gj] + m) * nc] += w.real() * b.real() + w.imag() * b.imag();
          }
        }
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
      const std::span<const double> block = close_block(cs, op, gi, q);
      for (int kt = cs.group_start[gi]; kt < cs.group_start[gi + 1]; ++kt) {
        const std::span<const double> row = member_row(block, kt - cs.group_start[gi], mj);
        for (int m = 0; m < mj; ++m) {
          const cplx b = pair_at(row, m + 1);
          add_pair(y, cs.member_pos[kt], cplx(b.real() * cj[m], b.imag() * cj[m]));
        }
      }
    }
    const int gc = cl.group_cluster(gi);
    if (!op.has_local[gc]) continue;
    const int k0 = cs.group_start[gi], k1 = cs.group_start[gi + 1];
    const std::span<const int> members(cs.member_elem.data() + k0, static_cast<std::size_t>(k1 - k0));
    evaluate_local_at_elements(model, op.cluster_locals[gc], group_frame(cs, op, gi), members, eq, [&](int j, cplx vw) {
      add_pair(y, cs.member_pos[k0 + j], row_of_member(cs, k0 + j, vw));
    });
  }
}

std::vector<double> coarse_matrix_by_operator(const CoarseSpace& cs, const OperatorPlan& plan) {
  const std::size_t nc = static_cast<std::size_t>(cs.ndof), n = 2 * static_cast<std::size_t>(plan.v.model.nelem);
  std::vector<double> e_mat(nc * nc, 0.0), unit(nc, 0.0), q(n, 0.0), aq(n, 0.0);
  for (std::size_t col = 0; col < nc; ++col) {
    unit[col] = 1.0;
    coarse_prolong(cs, unit, q);
    apply_operator(plan, q, aq);
    coarse_restrict(cs, aq, std::span<double>(e_mat).subspan(col * nc, nc));
    unit[col] = 0.0;
  }
  return e_mat;
}

}  // namespace orm
