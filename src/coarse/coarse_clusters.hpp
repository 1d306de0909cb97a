#pragma once
// A hierarchy of clusters over the groups of the coarse space, and the pairs
// of clusters whose interaction the coarse operator takes through series.
//
// The groups are the leaves. Above them, a cluster of grid level l is the set
// of groups whose centres fall in one cell of a 2^l x 2^l grid over the
// square holding every group centre; level 0 is a single cluster. Every
// cluster has a centre and the radius of a disc about it holding every node
// of its groups' elements.
//
// Pairs are found by descending from (root, root): a pair of clusters that
// are distinct and apart (the sum of their radii below `separation` times
// the distance of their centres) is a far pair, whose series meet at that
// level; any other pair is split into the pairs of their children. Pairs of
// groups that are not apart are close pairs, integrated directly. So every
// pair of groups is met exactly once, far at the coarsest level where their
// clusters are apart, and a group meets about as many clusters per level as a
// quadtree cell meets in its interaction list: the far field of the coarse
// space costs O(ngroup) translations instead of O(ngroup^2).
//
// The descent over pairs of clusters is the dual tree traversal of fast
// multipole methods: L. Greengard, V. Rokhlin (1987), "A fast algorithm for
// particle simulations", J. Comput. Phys. 73, 325-348; J. Carrier,
// L. Greengard, V. Rokhlin (1988), "A fast adaptive multipole algorithm for
// particle simulations", SIAM J. Sci. Stat. Comput. 9, 669-686.
#include <span>
#include <vector>

#include "base/views.hpp"
#include "coarse/coarse_space.hpp"

namespace orm {

struct CoarseClusters {
  int ngroup = 0;
  // Clusters of level l are level_start[l] .. level_start[l+1]-1; the last
  // level holds the groups, cluster group_cluster(g) being group g.
  std::vector<int> level_start;
  std::vector<int> parent;                 // -1 at level 0
  std::vector<int> child_start, child;     // children of cluster c: child[child_start[c] .. child_start[c+1]-1]
  // Groups under cluster c: group[group_begin[c] .. group_end[c]-1].
  std::vector<int> group, group_begin, group_end;
  std::vector<cplx> centre;                // relative to the coarse operator's origin
  std::vector<double> radius;
  // Far sources of target cluster c: far[far_start[c] .. far_start[c+1]-1],
  // ascending, with the order of each pair's translation in far_order.
  std::vector<int> far_start, far;
  std::vector<unsigned char> far_order;
  // The logarithm of every far pair's displacement (target centre less
  // source centre), formed once for the inner solves' many applications.
  std::vector<cplx> far_log;
  // Close source groups of target group g: close[close_start[g] .. close_start[g+1]-1], ascending.
  std::vector<int> close_start, close;
  // In a periodic cell, pairs also meet across the near images' lattice
  // shifts: far pair k translates from the source shifted by far_shift[k]
  // (empty: no shifts); close pair k sums its blocks over the shifts
  // close_shift[close_shift_start[k] .. close_shift_start[k+1]-1]. The far
  // images reach the root (far_images).
  std::vector<cplx> far_shift;
  std::vector<int> close_shift_start;
  std::vector<cplx> close_shift;
  bool far_images = false;
  // The displacement of far pair k: target centre less the source's.
  cplx far_displacement(int a, int k) const {
    const cplx d = centre[a] - centre[far[k]];
    return far_shift.empty() ? d : d - far_shift[k];
  }

  int ncluster() const { return static_cast<int>(parent.size()); }
  int nlevel() const { return static_cast<int>(level_start.size()) - 1; }
  int group_cluster(int g) const { return level_start[nlevel() - 1] + g; }
  std::size_t bytes() const;
};

struct ClusterRule {
  int grid_levels = 1;      // grid levels 0 .. grid_levels-1 above the groups
  double separation = 0.75; // (r_a + r_b) / |c_a - c_b| below this: apart
  double accuracy = 1e-6;   // a far pair's order: that ratio to its power below this
  int order = 16;           // largest order of a far pair
  // A periodic cell's near lattice shifts (none: a model in the plane); the
  // descent starts from (root, root shifted) for each of them as well.
  std::vector<cplx> shifts;
};

// The order of a far pair whose radii sum to `ratio` times the distance of
// its centres: the truncation error is about ratio^(p+1), so the least p
// that brings it below `accuracy`, between 2 and `order`.
int far_pair_order(double ratio, double accuracy, int order);

// The clusters of the groups (centres relative to the origin, radii as the
// coarse operator scales their series) and their far and close pairs.
CoarseClusters build_coarse_clusters(std::span<const cplx> group_centre, std::span<const double> group_radius,
                                     const ClusterRule& rule);

}  // namespace orm
