#pragma once
// The parts of the system's operator beside the boundary integrals: sparse
// terms of low rank that act on the element pairs in tree order.
//
// Completions of the null modes (model/null_modes.hpp): for a mode with the
// normal density n on its elements, the term
//   s v w^T,   v = w = (n_e L_e) on the mode's elements,
// added to the operator. Its rows make the system regular: its solution
// satisfies the original equations up to a multiple of v (the consistency
// the discretisation gives the right-hand side only approximately) and
// w^T x = 0, the mean normal traction over the mode's elements being zero
// (a body's inner pressure, a closed container's pressure level). With
// s = alpha / (4 pi mu L_mean) the completed mode's eigenvalue,
// s |v|^2 ~ alpha P / (4 pi mu) for a contour of length P, is that of the
// single layer's smooth modes on it.
//
// The rigid motions of free bodies (model/free_bodies.hpp): three unknowns
// per body in the extra block of the system vector, (U, V, W = Omega R) with
// R the body's length / 2 pi, so that all three are velocities. The velocity
// of a rigid motion is a double layer that vanishes outside the body and
// whose traction vanishes everywhere (a rigid motion carries no stress), so
// at the body's own collocation points the dual equation reads alpha times
// the rigid velocity (the same identity the right-hand side of a body of
// prescribed velocity gives, to the discretisation's accuracy): the border
// columns B hold alpha (U + Omega x (x_m - c)) on the body's elements. The
// border rows C are the balance of the fluid's force and torque with the
// external ones, sum t L = F and sum ((x_m - c) x t) L = T, scaled by
// alpha / (4 pi mu) (and 1/R) so that their residuals are velocities too.
#include <cstddef>
#include <span>
#include <vector>

#include "base/views.hpp"
#include "model/free_bodies.hpp"
#include "model/null_modes.hpp"

namespace orm {

// A sparse vector of element pairs: tree positions (increasing) and the pair
// at each.
struct PairVector {
  std::vector<int> pos;
  std::vector<cplx> value;

  // sum of value . x over the pairs (x in tree order).
  double dot(std::span<const double> x) const;
  // y += a value at the pairs.
  void add_to(std::span<double> y, double a) const;
  std::size_t bytes() const { return sizeof(int) * pos.size() + sizeof(cplx) * value.size(); }
};

// s v w^T.
struct RankOneTerm {
  double s = 0.0;
  PairVector v, w;
};

// The border of the system: column j of B (over the pair rows) and row j of
// C (over the pair unknowns) for extra unknown j, and the right-hand side
// of row j. Every three extras belong to one mover (a free body), with its
// centre and radius.
struct BorderTerms {
  std::vector<PairVector> columns, rows;
  std::vector<double> rhs;
  std::vector<cplx> mover_centre;
  std::vector<double> mover_radius;
  int nextra() const { return static_cast<int>(columns.size()); }
  int movers() const { return static_cast<int>(mover_centre.size()); }
};

struct SystemCouplings {
  std::vector<RankOneTerm> completions;
  BorderTerms border;

  bool empty() const { return completions.empty() && border.nextra() == 0; }
  std::size_t bytes() const;
};

// The completions of the modes, in the tree order of `tree` (the pairs of
// the elements in their frames in the frame: (L_e, 0)).
SystemCouplings completions_of_null_modes(const ModelView& model, const TreeView& tree, const EquationConstants& eq,
                                          const NullModes& modes);

// The border terms of the free bodies, in the tree order of `tree`.
BorderTerms free_body_border(const ModelView& model, const TreeView& tree, const EquationConstants& eq,
                             std::span<const FreeBody> bodies);

// The bodies' rigid motions from the extra block of the solution.
std::vector<RigidMotion> rigid_motions(std::span<const FreeBody> bodies, std::span<const double> extra);

// y += C x over the element pairs (x and y in tree order): the completions.
void apply_couplings(const SystemCouplings& c, std::span<const double> x, std::span<double> y);

// The border: y_pairs += B x_extra, y_extra := C x_pairs (pairs, then the
// extra block, as the system vector lays them out).
void apply_border(const BorderTerms& b, std::span<const double> x_pairs, std::span<const double> x_extra,
                  std::span<double> y_pairs, std::span<double> y_extra);

}  // namespace orm
