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
// The candidates, from fine to coarse: the pieces of every contour (split by
// the roles of the type codes) inside the cells of tree level L, for L from
// the deepest level up to the root (whole contours); then whole groups
// gathered by the cell of tree level L that holds their first member (split
// by roles only), for L from deep to the root, so that many small bodies
// become one group. The finest level kept is the first candidate whose
// groups hold `first_members` elements on average (at the latest the whole
// contours, so that bodies are gathered only above them); then every candidate
// whose dimension is at most 1/`coarsening` of the last level kept; the last
// level is the first candidate whose dimension fits `top_dim`, which the
// preconditioner factors densely.
#include <vector>

#include "base/views.hpp"
#include "coarse/coarse_space.hpp"

namespace orm {

struct CoarseLevelRule {
  double first_members = 16.0;  // mean members per group of the finest level
  double coarsening = 3.0;      // least ratio of the dimensions of two successive levels
  int top_dim = 2500;           // the coarsest level's dimension is at most this
};

std::vector<CoarseSpace> build_coarse_levels(const ModelView& model, const TreeView& tree, const CoarseLevelRule& rule);

}  // namespace orm
