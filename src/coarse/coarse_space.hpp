#pragma once
// The coarse space of the two-level preconditioner: a few piecewise smooth
// vectors per group of elements, where a group is the part of one closed
// contour (elements joined through shared nodes) that lies in one quadtree
// cell of a chosen level and whose type codes give the same roles (per
// direction, a prescribed velocity with the traction unknown or the
// reverse, and the same frame), so that no column mixes tractions and
// velocities. Each group carries up to three columns of Z:
// uniform x density, uniform y density and, for groups of two elements or
// more, a rotation density (-(y - y_g), x - x_g) about the group centroid.
// Together they span, on every body made of whole groups, the uniform
// tractions and the rotation that the leaf blocks cannot see.
//
// The columns are densities in global axes; a member in its
// normal-tangential frame holds them turned into its frame (member_turn),
// as the system's unknowns there are. Where its two directions have
// different roles (a slip wall: the normal traction and the tangential
// velocity unknown), a turned column would mix a traction with a velocity
// whose ratio is no property of the flow, so such a group (a split group)
// carries columns of one component each instead (split_columns in
// coarse_space.cpp): the uniform normal and tangential components, then the
// normal and the tangential components of the uniform x and y densities,
// then those of the rotation, as many as are independent, up to four,
// orthonormal. On a slip body they are its pressure, its slip and the
// normal tractions of its force; on a straight slip wall the uniform
// components and a normal traction varying along it; gathered into coarser
// groups (bodies, pieces of one wall) they stay in the span of their parts'
// columns.
//
// A group on a closed contour with the velocity prescribed in both
// directions (a body, or a piece of one) may also carry its normal density
// n, made orthogonal to the other three and normalised (`normal_beta` in
// coarse_space_from_groups; the pieces' columns together span the body's n).
// The single layer of n on a closed curve has zero velocity everywhere and
// a pressure that is constant inside and zero outside, so n is a null
// vector of the velocity equation and, with beta > 0, an eigenvector of
// eigenvalue O(beta) that couples to no other body: one slow mode per body,
// which neither the leaf blocks nor the other columns reach.
//
// The level is the deepest one whose coarse dimension stays within a cap,
// so the dense coarse matrix stays small; when even whole contours exceed
// the cap (hundreds of bodies) whole contours keep their uniform columns
// only, and beyond that (thousands of bodies) the contours are no longer
// separated and the groups are plain cells of the deepest level that fits
// (still split by roles); at the very last the whole boundary is one group.
//
// Coarse spaces of the rigid motions of each piece: P. Vanek, J. Mandel,
// M. Brezina (1996), "Algebraic multigrid by smoothed aggregation for second
// and fourth order elliptic problems", Computing 56, 179-196 (rigid body
// modes on aggregates); R.A. Nicolaides (1987), "Deflation of conjugate
// gradients with applications to boundary value problems", SIAM J. Numer.
// Anal. 24, 355-365 (piecewise constant coarse vectors).
#include <cstddef>
#include <span>
#include <vector>

#include "base/views.hpp"

namespace orm {

struct CoarseSpace {
  Roles roles;                      // the system's roles, by which the columns' densities are read
  int ndof = 0;                     // number of columns of Z
  int ngroup = 0;
  int level = 0;                    // tree level of the group cells
  bool by_contour = true;           // groups split along contours
  std::vector<int> group_start;     // group g holds members group_start[g] .. group_start[g+1]-1
  std::vector<int> member_pos;      // tree positions (1-based), group after group, increasing
  std::vector<int> member_elem;     // element numbers of the same members
  std::vector<double> member_rot;   // normalised rotation density (x, y) per member
  std::vector<double> member_nrm;   // normal column's density (x, y) per member; empty without normal columns
  // Per member its element's normal n for a member in its frame, (1, 0)
  // otherwise: a global density d is global_to_frame(d, n) there. Empty
  // when no member is in its frame.
  std::vector<double> member_turn;
  // The split groups: per group 1 when split (empty when none is), and per
  // member of a split group its columns' pairs in its frame, coarse_max_split
  // pairs per member (member k's column m at item coarse_max_split k + m + 1).
  std::vector<char> group_split;
  std::vector<double> member_split;
  std::vector<int> group_col;       // first column of the group: x, then y, then rotation, then normal
  std::vector<char> group_has_rot;
  std::vector<char> group_has_nrm;  // empty without normal columns
  std::vector<double> group_weight; // 1/sqrt(size): the uniform columns have unit norm
  std::vector<double> group_centre; // centroid of the members' midpoints, x and y
  std::vector<double> group_radius; // largest distance from the centre to a member's node
};

// Bytes held by the space's arrays.
std::size_t coarse_space_bytes(const CoarseSpace& cs);

// Groups and columns for the model, its tree and the system's roles, with
// at most max_dim columns (a cap below 3 still gives one group, the whole
// boundary).
CoarseSpace build_coarse_space(const ModelView& model, const TreeView& tree, Roles roles, int max_dim);

// Whether the groups on bodies carry their normal column: with beta > 0
// those whose body is large against beta (the system's beta; see
// coarse_space.cpp), with beta = 0 all (the system completes their mode).
struct NormalColumns {
  bool on = false;
  double beta = 0.0;
};

// Columns for a given grouping: group[p] is the group (0 .. ngroup-1,
// numbered in order of first appearance along the tree order) of tree
// position p + 1; rotation columns for groups of two members or more when
// `rotation` is set, and normal columns as `normals` says. Level and
// by_contour are left for the caller to set.
CoarseSpace coarse_space_from_groups(const ModelView& model, const TreeView& tree, Roles roles,
                                     std::span<const int> group, int ngroup, bool rotation,
                                     NormalColumns normals = {});

// Per tree position: role_labels x (contour number - 1) + roles of the type
// codes (bit 0: x traction prescribed, bit 1: y traction prescribed, bit 2:
// in its normal-tangential frame); the roles alone are the label modulo
// role_labels.
inline constexpr int role_labels = 8;
std::vector<int> contour_role_labels(const ModelView& model, const TreeView& tree, Roles roles);

// Per tree position: the cell of the tree level holding it (or its leaf,
// when the leaf lies above that level).
std::vector<int> cells_at_tree_level(const TreeView& tree, int nelem, int level);

// g := Z^T r (ndof values) and q := Z c (2 nelem values, overwritten).
void coarse_restrict(const CoarseSpace& cs, std::span<const double> r, std::span<double> g);
void coarse_prolong(const CoarseSpace& cs, std::span<const double> c, std::span<double> q);

// Density pair of column `mode` (0 x, 1 y, 2 rotation, 3 normal) of group g
// at its member k (index into the member arrays, from 0; the pair arrays
// member_rot and member_nrm hold member k's pair as item k + 1) in global
// axes, and as the system's unknowns hold it (in the member's frame).
inline constexpr int coarse_max_split = 4;
inline bool coarse_is_split(const CoarseSpace& cs, int g) { return !cs.group_split.empty() && cs.group_split[g] != 0; }
inline cplx coarse_split_density(const CoarseSpace& cs, int mode, int k) {
  return pair_at(cs.member_split, coarse_max_split * k + mode + 1);
}
inline cplx coarse_global_density(const CoarseSpace& cs, int g, int mode, int k) {
  if (coarse_is_split(cs, g)) return frame_to_global(coarse_split_density(cs, mode, k), pair_at(cs.member_turn, k + 1));
  const double w = cs.group_weight[g];
  switch (mode) {
    case 0: return {w, 0.0};
    case 1: return {0.0, w};
    case 2: return pair_at(cs.member_rot, k + 1);
    default: return pair_at(cs.member_nrm, k + 1);
  }
}
inline cplx coarse_mode_density(const CoarseSpace& cs, int g, int mode, int k) {
  if (coarse_is_split(cs, g)) return coarse_split_density(cs, mode, k);
  const cplx d = coarse_global_density(cs, g, mode, k);
  return cs.member_turn.empty() ? d : global_to_frame(d, pair_at(cs.member_turn, k + 1));
}

// A pair of member k's row (an equation pair in global axes) as the system
// holds it: turned into the member's frame.
inline cplx row_of_member(const CoarseSpace& cs, int k, cplx z) {
  return cs.member_turn.empty() ? z : global_to_frame(z, pair_at(cs.member_turn, k + 1));
}

inline bool coarse_has_normal(const CoarseSpace& cs, int g) {
  return !cs.group_has_nrm.empty() && cs.group_has_nrm[g] != 0;
}

// A normal column comes only with a rotation column, so the modes of a group
// are always 0 .. coarse_modes - 1 (a split group's count, 2 to 4, is kept
// in the same two flags).
inline int coarse_modes(const CoarseSpace& cs, int g) {
  return (cs.group_has_rot[g] ? 3 : 2) + (coarse_has_normal(cs, g) ? 1 : 0);
}

}  // namespace orm
