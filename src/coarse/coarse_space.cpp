#include "coarse/coarse_space.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <numeric>
#include <utility>

#include "base/constants.hpp"
#include "model/contours.hpp"

namespace orm {

namespace {

// Contour number (1, 2, ... in the order of their lowest element) of every
// element: the model checks' contours when the model carries them, else
// found here from the connectivity in the same way.
std::vector<int> contours_of_elements(const ModelView& model) {
  if (!model.contour_of.empty()) return {model.contour_of.begin(), model.contour_of.end()};
  return find_contours(model).contour_of;
}

// The cell that holds tree position p at level `level`, or p's leaf when the
// leaf lies above that level; one entry per tree position.
std::vector<int> cells_at_level(const TreeView& tree, int nelem, int level) {
  std::vector<int> cell(static_cast<std::size_t>(nelem), 1);
  for (int l = 1; l <= std::min(level, tree.nlevel); ++l)
    for (int c = tree.level_start[l]; c < tree.level_start[l + 1]; ++c)
      for (int p = tree.first(c); p < tree.first(c) + tree.count(c); ++p) cell[p - 1] = c;
  return cell;
}

// Group index of every tree position: one group per (cell, contour) pair met,
// numbered in the order of first appearance along the tree order. Returns
// the number of groups; sizes receives the member count of each.
int assign_groups(std::span<const int> cell, std::span<const int> contour_at_pos, std::vector<int>& group,
                  std::vector<int>& sizes) {
  const std::size_t n = cell.size();
  const int ncontour = n == 0 ? 0 : *std::max_element(contour_at_pos.begin(), contour_at_pos.end()) + 1;
  std::vector<int> seen_in(static_cast<std::size_t>(ncontour), 0), group_of(static_cast<std::size_t>(ncontour), 0);
  group.assign(n, 0);
  sizes.clear();
  for (std::size_t p = 0; p < n; ++p) {
    const int k = contour_at_pos[p];
    if (seen_in[k] != cell[p]) {   // cell numbers are positive; each cell's run is contiguous
      seen_in[k] = cell[p];
      group_of[k] = static_cast<int>(sizes.size());
      sizes.push_back(0);
    }
    group[p] = group_of[k];
    ++sizes[group_of[k]];
  }
  return static_cast<int>(sizes.size());
}

int coarse_dimension(const std::vector<int>& sizes, bool rotation) {
  int dim = 0;
  for (int s : sizes) dim += rotation && s >= 2 ? 3 : 2;
  return dim;
}

}  // namespace

std::vector<int> contour_role_labels(const ModelView& model, const TreeView& tree, Roles roles) {
  const int n = model.nelem;
  const std::vector<int> contour = contours_of_elements(model);
  std::vector<int> label(static_cast<std::size_t>(n));
  for (int p = 0; p < n; ++p) {
    const int e = tree.elem_order[p] - 1;
    label[p] = role_labels * (contour[e] - 1) + ((roles[e] & traction_x) != 0 ? 0 : 1) +
               ((roles[e] & traction_y) != 0 ? 0 : 2) + ((roles[e] & in_frame) != 0 ? 4 : 0);
  }
  return label;
}

std::vector<int> cells_at_tree_level(const TreeView& tree, int nelem, int level) {
  return cells_at_level(tree, nelem, level);
}

CoarseSpace build_coarse_space(const ModelView& model, const TreeView& tree, Roles roles, int max_dim) {
  const int n = model.nelem;
  int chosen_level = 0;
  bool by_contour = true;
  // Members of a group share their contour and the roles of their type
  // codes: a uniform column then holds unknowns of one kind (tractions where
  // the velocity is prescribed, velocities elsewhere), never a mixture.
  const std::vector<int> contour_at_pos = contour_role_labels(model, tree, roles);
  std::vector<int> roles_at_pos(static_cast<std::size_t>(n)), none(static_cast<std::size_t>(n), 0);
  for (int p = 0; p < n; ++p) roles_at_pos[p] = contour_at_pos[p] % role_labels;

  // Deepest level that fits: first contour groups with rotation, then
  // contour groups with the uniform columns only, then plain cells split by
  // roles, and at last the whole boundary as one group.
  std::vector<int> group, sizes;
  bool rotation = true;
  bool found = false;
  for (int pass = 0; pass < 4 && !found; ++pass) {
    const std::span<const int> split = pass < 2    ? std::span<const int>(contour_at_pos)
                                       : pass == 2 ? std::span<const int>(roles_at_pos)
                                                   : std::span<const int>(none);
    rotation = pass != 1;
    for (int level = pass == 1 || pass == 3 ? 0 : std::max(tree.nlevel, 0); level >= 0; --level) {
      assign_groups(cells_at_level(tree, n, level), split, group, sizes);
      if (coarse_dimension(sizes, rotation) <= max_dim || pass == 3) {
        chosen_level = level;
        by_contour = pass < 2;
        found = true;
        break;
      }
    }
  }
  CoarseSpace cs = coarse_space_from_groups(model, tree, roles, group, static_cast<int>(sizes.size()), rotation);
  cs.level = chosen_level;
  cs.by_contour = by_contour;
  return cs;
}

namespace {

// Per group: 1 when its members lie on one closed contour on which the
// velocity is prescribed everywhere in both directions (the tractions are
// the unknowns; in a frame, the normal velocity, so that the normal traction
// is), a body or a piece of one, whose length exceeds 20 pi beta
// (an equivalent radius of 10 beta). A contour is taken as closed when it
// has as many distinct nodes as elements.
//
// The normal mode's eigenvalue is O(beta) against O(radius) for the body's
// smooth modes: with the generator's beta (a tenth of an element) it is a
// slow mode (100 cylinders of 12 elements: 11 iterations with the columns,
// 19 without), with beta = 0.1 on cylinders of radius 0.25 to 0.04 it is
// not, and the columns only cost set-up (1.3 to 1.4 times the time).
std::vector<char> body_groups(const ModelView& model, const CoarseSpace& cs, Roles roles, double beta) {
  const int n = model.nelem;
  const std::vector<int> contour = contours_of_elements(model);   // from 1: entry 0 of the tables below unused
  const int ncontour = contour.empty() ? 0 : *std::max_element(contour.begin(), contour.end()) + 1;
  std::vector<int> elements(static_cast<std::size_t>(ncontour), 0), nodes(static_cast<std::size_t>(ncontour), 0);
  std::vector<char> velocity_everywhere(static_cast<std::size_t>(ncontour), 1);
  std::vector<double> length(static_cast<std::size_t>(ncontour), 0.0);
  int max_node = 0;
  for (int e = 0; e < 2 * n; ++e) max_node = std::max(max_node, model.elem_nodes[e]);
  std::vector<char> seen(static_cast<std::size_t>(max_node) + 1, 0);
  for (int e = 0; e < n; ++e) {
    const int c = contour[e];
    ++elements[c];
    const cplx a = model.start_of(e + 1), b = model.end_of(e + 1);
    length[c] += std::hypot(b.real() - a.real(), b.imag() - a.imag());
    if (!normal_traction_unknown(roles[e])) velocity_everywhere[c] = 0;
    for (const int node : {model.first_node(e + 1), model.second_node(e + 1)}) {
      if (!seen[node]) {
        seen[node] = 1;
        ++nodes[c];
      }
    }
  }
  std::vector<char> body(static_cast<std::size_t>(cs.ngroup), 0);
  for (int g = 0; g < cs.ngroup; ++g) {
    const int k0 = cs.group_start[g], k1 = cs.group_start[g + 1];
    const int c = contour[cs.member_elem[k0] - 1];
    bool on_body = velocity_everywhere[c] && nodes[c] == elements[c] && length[c] > 20.0 * pi * beta;
    for (int k = k0; k < k1 && on_body; ++k) on_body = contour[cs.member_elem[k] - 1] == c;
    body[g] = on_body ? 1 : 0;
  }
  return body;
}

// The normal density of group g made orthogonal to its uniform and rotation
// columns and normalised; false (and nothing written) when nothing is left
// of it. On a whole round body the normal density is orthogonal to the
// other three already; on a piece of a body what is left is its change
// along the piece (the bodies' normal densities lie in the span of their
// pieces' columns); on a straight piece nothing is left.
bool normal_column(const ModelView& model, CoarseSpace& cs, int g) {
  const int k0 = cs.group_start[g], k1 = cs.group_start[g + 1];
  double sx = 0.0, sy = 0.0, sr = 0.0, before = 0.0;
  for (int k = k0; k < k1; ++k) {
    const cplx n = model.normal(cs.member_elem[k]), rot = pair_at(std::as_const(cs.member_rot), k + 1);
    const double nx = n.real(), ny = n.imag();
    sx += nx;
    sy += ny;
    sr += rot.real() * nx + rot.imag() * ny;
    before += nx * nx + ny * ny;
  }
  const double w = cs.group_weight[g];
  double after = 0.0;
  for (int k = k0; k < k1; ++k) {
    const cplx n = model.normal(cs.member_elem[k]), rot = pair_at(std::as_const(cs.member_rot), k + 1);
    const double vx = n.real() - w * w * sx - sr * rot.real();
    const double vy = n.imag() - w * w * sy - sr * rot.imag();
    set_pair(cs.member_nrm, k + 1, cplx(vx, vy));
    after += vx * vx + vy * vy;
  }
  const std::span<double> column = pair_run(std::span<double>(cs.member_nrm), k0 + 1, k1 - k0);
  if (!(after > 1e-6 * before)) {
    std::fill(column.begin(), column.end(), 0.0);
    return false;
  }
  const double s = 1.0 / std::sqrt(after);
  for (double& v : column) v *= s;
  return true;
}

// Normal columns for the groups on bodies that have a rotation column; the
// columns are numbered again, group after group.
void add_normal_columns(const ModelView& model, CoarseSpace& cs, Roles roles, double beta) {
  const std::vector<char> body = body_groups(model, cs, roles, beta);
  cs.member_nrm.assign(cs.member_rot.size(), 0.0);
  cs.group_has_nrm.assign(static_cast<std::size_t>(cs.ngroup), 0);
  int col = 0;
  for (int g = 0; g < cs.ngroup; ++g) {
    cs.group_col[g] = col;
    if (body[g] && cs.group_has_rot[g]) cs.group_has_nrm[g] = normal_column(model, cs, g) ? 1 : 0;
    col += coarse_modes(cs, g);
  }
  cs.ndof = col;
}

// Whether a member's two directions are in its frame with different roles.
bool split_member(const CoarseSpace& cs, Roles roles, int k) {
  const std::uint8_t r = roles[cs.member_elem[k] - 1];
  return (r & in_frame) != 0 && ((r & traction_normal) != 0) != ((r & traction_tangential) != 0);
}

// The columns of a split group g (see the header), by modified Gram-Schmidt
// over the candidates in their order: a candidate keeps what is left of it
// once the columns before it are taken out, when that is more than 1e-6 of
// its square norm. Candidates are frame pairs per member: the normal (N) or
// the tangential (T) component of a global density d, (n.d, 0) or (0, t.d).
void split_group_columns(CoarseSpace& cs, int g) {
  const int k0 = cs.group_start[g], k1 = cs.group_start[g + 1], m = k1 - k0;
  std::vector<cplx> kept;   // m pairs per column
  std::vector<cplx> c(static_cast<std::size_t>(m));
  const auto candidate = [&](int which) {
    for (int i = 0; i < m; ++i) {
      const int k = k0 + i;
      const cplx n = pair_at(std::as_const(cs.member_turn), k + 1);
      const cplx rot = pair_at(std::as_const(cs.member_rot), k + 1);
      const cplx d = which == 2 || which == 5 ? cplx(1.0, 0.0) : which == 3 || which == 6 ? cplx(0.0, 1.0) : rot;
      const cplx p = global_to_frame(d, n);
      c[static_cast<std::size_t>(i)] = which == 0 ? cplx(1.0, 0.0)
                                       : which == 1 ? cplx(0.0, 1.0)
                                       : which <= 4 ? cplx(p.real(), 0.0)
                                                    : cplx(0.0, p.imag());
    }
  };
  // In order: N uniform, T uniform, N of the uniform x and y densities, T of
  // them, N and T of the rotation. On a slip body the first four (its pressure and
  // slip, the normal tractions of its force) took 9 to 12 iterations on 40
  // to 1,000 slip cylinders in a channel where columns turned as a whole took
  // 40 to 143; at the corners of a slip channel the uniform densities' T
  // components (a slip along one side only) take the place of the rotation's
  // (6 iterations at any angle, 5 in x and y along the axes; with the
  // rotation first: 11 to 13).
  static constexpr int order[8] = {0, 1, 2, 3, 5, 6, 4, 7};
  for (const int which : order) {
    if (static_cast<int>(kept.size()) >= coarse_max_split * m) break;
    candidate(which);
    double before = 0.0;
    for (const cplx& v : c) before += std::norm(v);
    if (!(before > 0.0)) continue;
    for (std::size_t col = 0; col < kept.size() / static_cast<std::size_t>(m); ++col) {
      double dot = 0.0;
      for (int i = 0; i < m; ++i) {
        const cplx a = kept[col * m + i], b = c[static_cast<std::size_t>(i)];
        dot += a.real() * b.real() + a.imag() * b.imag();
      }
      for (int i = 0; i < m; ++i) c[static_cast<std::size_t>(i)] -= dot * kept[col * m + i];
    }
    double after = 0.0;
    for (const cplx& v : c) after += std::norm(v);
    if (!(after > 1e-6 * before)) continue;
    const double s = 1.0 / std::sqrt(after);
    for (const cplx& v : c) kept.push_back(s * v);
  }
  const int ncol = static_cast<int>(kept.size()) / m;   // at least the two uniform components
  for (int col = 0; col < ncol; ++col)
    for (int i = 0; i < m; ++i)
      set_pair(cs.member_split, coarse_max_split * (k0 + i) + col + 1, kept[static_cast<std::size_t>(col * m + i)]);
  cs.group_has_rot[g] = ncol >= 3 ? 1 : 0;
  cs.group_has_nrm[g] = ncol == 4 ? 1 : 0;
}

// The groups whose members all have their two directions in their frames
// with different roles take columns of one component each; the columns are
// numbered again, group after group.
void split_columns(CoarseSpace& cs, Roles roles) {
  std::vector<char> split(static_cast<std::size_t>(cs.ngroup), 0);
  bool any = false;
  for (int g = 0; g < cs.ngroup; ++g) {
    bool all = cs.group_start[g + 1] > cs.group_start[g];
    for (int k = cs.group_start[g]; k < cs.group_start[g + 1] && all; ++k) all = split_member(cs, roles, k);
    split[g] = all ? 1 : 0;
    any = any || all;
  }
  if (!any) return;
  cs.group_split = std::move(split);
  cs.member_split.assign(2 * static_cast<std::size_t>(coarse_max_split) * cs.member_elem.size(), 0.0);
  if (cs.group_has_nrm.empty()) cs.group_has_nrm.assign(static_cast<std::size_t>(cs.ngroup), 0);
  int col = 0;
  for (int g = 0; g < cs.ngroup; ++g) {
    cs.group_col[g] = col;
    if (cs.group_split[g]) split_group_columns(cs, g);
    col += coarse_modes(cs, g);
  }
  cs.ndof = col;
}

}  // namespace

CoarseSpace coarse_space_from_groups(const ModelView& model, const TreeView& tree, Roles roles,
                                     std::span<const int> group, int ngroup, bool rotation, NormalColumns normals) {
  const int n = model.nelem;
  CoarseSpace cs;
  cs.roles = roles;
  cs.ngroup = ngroup;
  std::vector<int> sizes(static_cast<std::size_t>(ngroup), 0);
  for (int p = 0; p < n; ++p) ++sizes[group[p]];

  // Members group after group, each group in tree order.
  cs.group_start.assign(static_cast<std::size_t>(cs.ngroup) + 1, 0);
  for (int g = 0; g < cs.ngroup; ++g) cs.group_start[g + 1] = cs.group_start[g] + sizes[g];
  cs.member_pos.assign(static_cast<std::size_t>(n), 0);
  cs.member_elem.assign(static_cast<std::size_t>(n), 0);
  std::vector<int> fill(cs.group_start.begin(), cs.group_start.end() - 1);
  for (int p = 0; p < n; ++p) {
    const int k = fill[group[p]]++;
    cs.member_pos[k] = p + 1;
    cs.member_elem[k] = tree.elem_order[p];
  }

  // Centres, radii and the normalised columns.
  cs.group_col.assign(static_cast<std::size_t>(cs.ngroup), 0);
  cs.group_has_rot.assign(static_cast<std::size_t>(cs.ngroup), 0);
  cs.group_weight.assign(static_cast<std::size_t>(cs.ngroup), 0.0);
  cs.group_centre.assign(2 * static_cast<std::size_t>(cs.ngroup), 0.0);
  cs.group_radius.assign(static_cast<std::size_t>(cs.ngroup), 0.0);
  cs.member_rot.assign(2 * static_cast<std::size_t>(n), 0.0);
  int col = 0;
  for (int g = 0; g < cs.ngroup; ++g) {
    const int k0 = cs.group_start[g], k1 = cs.group_start[g + 1];
    double xc = 0.0, yc = 0.0;
    for (int k = k0; k < k1; ++k) {
      const cplx m = model.midpoint(cs.member_elem[k]);
      xc += m.real();
      yc += m.imag();
    }
    xc /= k1 - k0;
    yc /= k1 - k0;
    double rot_norm2 = 0.0, radius = 0.0;
    for (int k = k0; k < k1; ++k) {
      const int e = cs.member_elem[k];
      const cplx m = model.midpoint(e);
      const double rx = -(m.imag() - yc), ry = m.real() - xc;
      set_pair(cs.member_rot, k + 1, cplx(rx, ry));
      rot_norm2 += rx * rx + ry * ry;
      for (const cplx node : {model.start_of(e), model.end_of(e)})
        radius = std::max(radius, std::hypot(node.real() - xc, node.imag() - yc));
    }
    // The rotation about the centroid is orthogonal to both uniform columns;
    // it exists when the members' midpoints do not all coincide.
    const bool rot = rotation && k1 - k0 >= 2 && rot_norm2 > 0.0;
    const double s = rot ? 1.0 / std::sqrt(rot_norm2) : 0.0;
    for (double& v : pair_run(std::span<double>(cs.member_rot), k0 + 1, k1 - k0)) v *= s;
    cs.group_col[g] = col;
    cs.group_has_rot[g] = rot ? 1 : 0;
    cs.group_weight[g] = 1.0 / std::sqrt(static_cast<double>(k1 - k0));
    set_pair(cs.group_centre, g + 1, cplx(xc, yc));
    cs.group_radius[g] = radius;
    col += rot ? 3 : 2;
  }
  cs.ndof = col;
  if (normals.on) add_normal_columns(model, cs, roles, normals.beta);
  // The members in their frames hold the columns turned.
  bool framed = false;
  for (int k = 0; k < n && !framed; ++k) framed = (roles[cs.member_elem[k] - 1] & in_frame) != 0;
  if (framed) {
    cs.member_turn.assign(2 * static_cast<std::size_t>(n), 0.0);
    for (int k = 0; k < n; ++k) {
      const int e = cs.member_elem[k];
      set_pair(cs.member_turn, k + 1, (roles[e - 1] & in_frame) != 0 ? model.normal(e) : cplx(1.0, 0.0));
    }
    split_columns(cs, roles);
  }
  return cs;
}

std::size_t coarse_space_bytes(const CoarseSpace& cs) {
  return sizeof(int) * (cs.group_start.size() + cs.member_pos.size() + cs.member_elem.size() + cs.group_col.size()) +
         sizeof(double) * (cs.member_rot.size() + cs.member_nrm.size() + cs.member_turn.size() + cs.member_split.size() +
                           cs.group_weight.size() +
                           cs.group_centre.size() + cs.group_radius.size()) +
         cs.group_has_rot.size() + cs.group_has_nrm.size() + cs.group_split.size();
}

namespace {

// Member k's pair of a system vector in global axes.
cplx global_pair_of_member(const CoarseSpace& cs, std::span<const double> r, int k) {
  const cplx p = pair_at(r, cs.member_pos[k]);
  return cs.member_turn.empty() ? p : frame_to_global(p, pair_at(cs.member_turn, k + 1));
}

}  // namespace

void coarse_restrict(const CoarseSpace& cs, std::span<const double> r, std::span<double> g) {
  for (int grp = 0; grp < cs.ngroup; ++grp) {
    if (coarse_is_split(cs, grp)) {
      for (int m = 0; m < coarse_modes(cs, grp); ++m) {
        double s = 0.0;
        for (int k = cs.group_start[grp]; k < cs.group_start[grp + 1]; ++k) {
          const cplx ri = pair_at(r, cs.member_pos[k]), z = coarse_split_density(cs, m, k);
          s += z.real() * ri.real() + z.imag() * ri.imag();
        }
        g[cs.group_col[grp] + m] = s;
      }
      continue;
    }
    double sx = 0.0, sy = 0.0, sr = 0.0;
    for (int k = cs.group_start[grp]; k < cs.group_start[grp + 1]; ++k) {
      const cplx ri = global_pair_of_member(cs, r, k), rot = pair_at(cs.member_rot, k + 1);
      sx += ri.real();
      sy += ri.imag();
      sr += rot.real() * ri.real() + rot.imag() * ri.imag();
    }
    const int c = cs.group_col[grp];
    g[c] = cs.group_weight[grp] * sx;
    g[c + 1] = cs.group_weight[grp] * sy;
    if (cs.group_has_rot[grp]) g[c + 2] = sr;
    if (coarse_has_normal(cs, grp)) {
      double sn = 0.0;
      for (int k = cs.group_start[grp]; k < cs.group_start[grp + 1]; ++k) {
        const cplx ri = global_pair_of_member(cs, r, k), nrm = pair_at(cs.member_nrm, k + 1);
        sn += nrm.real() * ri.real() + nrm.imag() * ri.imag();
      }
      g[c + 3] = sn;
    }
  }
}

void coarse_prolong(const CoarseSpace& cs, std::span<const double> c, std::span<double> q) {
  for (int grp = 0; grp < cs.ngroup; ++grp) {
    const int col = cs.group_col[grp];
    if (coarse_is_split(cs, grp)) {
      for (int k = cs.group_start[grp]; k < cs.group_start[grp + 1]; ++k) {
        cplx z(0.0, 0.0);
        for (int m = 0; m < coarse_modes(cs, grp); ++m) z += c[col + m] * coarse_split_density(cs, m, k);
        set_pair(q, cs.member_pos[k], z);
      }
      continue;
    }
    const double ux = cs.group_weight[grp] * c[col], uy = cs.group_weight[grp] * c[col + 1];
    const double ur = cs.group_has_rot[grp] ? c[col + 2] : 0.0;
    for (int k = cs.group_start[grp]; k < cs.group_start[grp + 1]; ++k) {
      const cplx rot = pair_at(cs.member_rot, k + 1);
      set_pair(q, cs.member_pos[k], cplx(ux + ur * rot.real(), uy + ur * rot.imag()));
    }
    if (coarse_has_normal(cs, grp)) {
      const double un = c[col + 3];
      for (int k = cs.group_start[grp]; k < cs.group_start[grp + 1]; ++k) {
        const cplx nrm = pair_at(cs.member_nrm, k + 1);
        add_pair(q, cs.member_pos[k], cplx(un * nrm.real(), un * nrm.imag()));
      }
    }
    if (!cs.member_turn.empty())
      for (int k = cs.group_start[grp]; k < cs.group_start[grp + 1]; ++k)
        set_pair(q, cs.member_pos[k], global_to_frame(pair_at(q, cs.member_pos[k]), pair_at(cs.member_turn, k + 1)));
  }
}

}  // namespace orm
