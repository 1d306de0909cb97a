#pragma once
// The images of a periodic cell in the fast operator. The quadtree covers
// the model once; its images are the same tree shifted by the lattice
// vectors. The near images (model/periodic_cell.hpp: within two cell sizes)
// meet the tree through lists of their own, built by walking the tree
// against each shifted copy from level 2 down with the rule of the
// interaction lists (interaction_lists.hpp): a pair whose expansions
// converge is translated, a pair with a leaf (or on the deepest level) is
// integrated directly with the source elements shifted, any other pair is
// left to its children. The far images enter through one local series of
// the root, from the root's moments through the lattice sums
// (lattice_sums.hpp), shifted to every cell of level 2. This is the periodic
// fast multipole method of L. Greengard, V. Rokhlin (1987), "A fast
// algorithm for particle simulations", J. Comput. Phys. 73, 325-348, on the
// adaptive tree.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/series.hpp"
#include "base/views.hpp"
#include "model/periodic_cell.hpp"
#include "operator/batched_translations.hpp"
#include "operator/couplings.hpp"
#include "operator/interaction_lists.hpp"
#include "operator/lattice_sums.hpp"

namespace orm {

// A source cell of a target met across a lattice shift: z = the target's
// centre less the shifted source's (far pairs); the shift itself (near
// pairs), with the first coefficient of its stored block.
struct ImageFarPair {
  int source = 0;
  cplx z;
};
struct ImageNearPair {
  int source = 0;
  cplx shift;
  std::size_t block_at = 0;
};

struct PeriodicImages {
  bool on = false;
  PeriodicCell cell;
  // The far images: the map from the root's moments (about the origin,
  // radius far.source_radius) to its local series (radius far.target_radius).
  PeriodicFarField far;
  // Per target cell c: far[far_start[c-1] .. far_start[c]), near likewise.
  std::vector<int> far_start, near_start;
  std::vector<ImageFarPair> far_pairs;
  std::vector<ImageNearPair> near_pairs;
  // The near pairs' coefficients under `roles` (those of the plan).
  std::vector<double> coeffs;
  std::vector<std::uint8_t> roles;

  std::size_t bytes() const;
};

// The images' lists of the tree, their near pairs' coefficients under
// `roles`, and the far images' map at the orders of the expansions.
PeriodicImages build_periodic_images(const PeriodicCell& cell, const ModelView& model, const TreeView& tree,
                                     const ExpansionView& expansions, const EquationConstants& eq,
                                     const InteractionLists& lists, Roles roles);

// The far images' local series about the origin (order of `root_local`),
// from the moments of the level-2 cells the upward pass left.
void far_images_local(const PeriodicImages& images, const TreeView& tree, const InteractionLists& lists,
                      const SeriesTable& moments, Series root_local);

// The far sources of target cell h across the near images, appended to `far`.
void append_image_far_sources(const PeriodicImages& images, const TreeView& tree, const InteractionLists& lists,
                              const SeriesTable& moments, int h, int level, std::vector<FarSource>& far);

// y += the near images' direct part on the elements of cell h, for the
// densities d: from the stored coefficients when d.roles are the images'
// own, else integrated afresh.
void image_near_field_of_cell(const PeriodicImages& images, const ModelView& model, const TreeView& tree,
                              const EquationConstants& eq, const RoleDensities& d, int h, std::span<double> y);

// For the preconditioner of a doubly periodic cell: the solve prescribes the
// mean flow and leaves the bodies' net force free, and the periodic
// Green's function answers a uniform traction on every body with the small
// flow of the pressure gradient that balances it (Darcy's law): a mode of
// small eigenvalue per direction, which the coarse levels' inner solves
// otherwise spend most of their steps on. Two rank-one terms s v w^T (as
// the null modes' completions, operator/couplings.hpp) raise it: w^T x the
// net traction force of the direction, v alpha on the velocity rows of that
// direction, s = 10 / (4 pi mu A). They act in the preconditioner only, so
// the system solved is unchanged; on 2,500 cylinders they took the inner
// solves from 21-34 steps to 4-25 and the outer from 7 to 4 iterations
// (s = 1: 5, s = 100: 4).
void add_mean_force_completions(const PeriodicCell& cell, const ModelView& model, const TreeView& tree,
                                const EquationConstants& eq, Roles roles, SystemCouplings& couplings);

}  // namespace orm
