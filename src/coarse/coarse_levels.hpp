#pragma once
// A nested sequence of coarse spaces, finest first, for the multilevel
// preconditioner.
//
// Every level is a partition of the elements into groups, each carrying the
// uniform x, uniform y and rotation columns of the coarse space (see
// coarse_space.hpp), and every group of a level is a union of groups of the
// level below, so each level's columns lie in the span of the finer level's:
// a uniform column of a union is the weighted sum of its parts' uniform
// columns, and the rotation about the union's centroid is each part's
// rotation about its own centroid plus a uniform motion of the part.
//
// The finest level: every contour (split by the roles of its type codes)
// cut top-down along the quadtree, a piece splitting into its parts in the
// child cells only while every part keeps half of `first_members` elements,
// so walls fall into pieces of that size and small bodies stay whole. The
// coarser candidates gather the groups of the last one by the cell of tree
// level L holding their first member, L from the deepest level to the root:
// first pieces of the same contour, then groups of any contour with the same
// roles, so that many small bodies become one group. A candidate is kept
// when its dimension is at most 1/`coarsening` of the last level kept; the
// last level is the first candidate whose dimension fits `top_dim`, which
// the preconditioner factors densely. With `normal_beta` > 0, the groups on bodies
// of the finest level carry their normal column as well (the coarser levels
// of a hierarchy do not, so they stay nested in it; a single level only
// while it stays within `top_dim`).
//
// Nested aggregates with Galerkin operators: P. Vanek, J. Mandel,
// M. Brezina (1996), "Algebraic multigrid by smoothed aggregation for second
// and fourth order elliptic problems", Computing 56, 179-196.
#include <vector>

#include "base/views.hpp"
#include "coarse/coarse_space.hpp"

namespace orm {

struct CoarseLevelRule {
  // The finest level: bodies (closed contours with the fluid outside) of up
  // to whole_body elements stay whole, longer ones fall into pieces of about
  // body_members; every other contour (an outer boundary, an open wall) into
  // pieces of wall_members elements near other contours, up to
  // wall_members_far where the nearest other contour is far against the
  // piece (a piece no longer than about twice its distance to it).
  int whole_body = 128;
  double body_members = 16.0;
  double wall_members = 2.0;
  double wall_members_far = 16.0;
  double coarsening = 3.0;      // least ratio of the dimensions of two successive levels
  int top_dim = 2500;           // the coarsest level's dimension is at most this (multilevel: 0 = the two-level cap)
  bool hierarchy = true;        // false: more bodies than one level can hold take the two-level space
  bool normal_columns = false;  // the groups on bodies of the finest level carry their normal column too,
  double normal_beta = 0.0;     // those large against this beta (coarse_space_from_groups)
};

std::vector<CoarseSpace> build_coarse_levels(const ModelView& model, const TreeView& tree, Roles roles,
                                             const CoarseLevelRule& rule);

}  // namespace orm
