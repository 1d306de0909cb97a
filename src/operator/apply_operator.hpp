#pragma once
// The matrix-vector product of the boundary system (one upward and one
// downward pass) and its right-hand side (the same operator under the
// exchanged roles, applied to the prescribed values and negated).
//
// The system collocates alpha times the velocity equation plus beta times
// the traction equation of Stokes flow (C. Pozrikidis (1992), "Boundary
// Integral and Singularity Methods for Linearized Viscous Flow", Cambridge
// University Press), the combination of the conventional and the
// hypersingular equation of A.J. Burton, G.F. Miller (1971), "The
// application of integral equation methods to the numerical solution of
// some exterior boundary-value problems", Proc. R. Soc. Lond. A 323,
// 201-210.
//
// The operator's plan is built once per tree: the views of the block it
// reads (model, tree, expansions, constants), the roles of the system's
// unknowns, the interaction lists and the near-field store filled under
// those roles. Every application then only runs the two passes.
//
// Elements in their normal-tangential frame (the role bit in_frame): their
// columns read the unknowns along the normal and the tangent (the element
// integrals and the moments turn them), and their rows are the equation's
// components along their normal and tangent, z conj(n) of the global pair z
// the passes leave (turned once per application, after the passes; the
// near-field store keeps global rows). With Q the turn of the rows and R
// that of the columns, both orthogonal and block-diagonal per element, the
// system is Q A R of the global operator A: its residual norm is the global
// equations' and its element pairs stay pairs in tree order.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/views.hpp"
#include "operator/couplings.hpp"
#include "operator/interaction_lists.hpp"
#include "operator/near_field_store.hpp"
#include "operator/periodic_images.hpp"

namespace orm {

// The arrays of the block the operator reads and writes (the expansions are
// its work storage).
struct OperatorViews {
  ModelView model;
  TreeView tree;
  ExpansionView expansions;
  EquationConstants eq;
};

struct OperatorPlan {
  OperatorViews v;
  std::vector<std::uint8_t> roles;   // the system's: which unknown each element carries
  std::vector<int> frame_rows;       // tree positions whose elements are in their frames (rows turned)
  InteractionLists lists;
  NearFieldStore near_store;         // near pairs' coefficients under `roles`
  // The system's terms beside the boundary integrals (completions of its
  // null modes); empty unless the boundary system adds them.
  SystemCouplings couplings;
  // In a periodic cell, the images' lists and the far images' map; off
  // otherwise.
  PeriodicImages periodic;

  // Bytes held outside the work block: roles, lists, store and couplings.
  std::size_t bytes() const;
};

// The plan of the tree in `views` (leaf_table: the leaf table the lists are
// checked against), with the system's roles and a near-field store of at
// most `near_budget_bytes` (0: no store, every pair integrated afresh at
// every application); with a periodic cell, the lists of its images and
// the map of its far images as well.
OperatorPlan make_operator_plan(const OperatorViews& views, std::span<const int> leaf_table,
                                std::vector<std::uint8_t> roles, std::size_t near_budget_bytes,
                                const PeriodicCell* cell = nullptr);

// y := A x over 2*nelem values in tree order for the system's unknowns: the
// near field from the store, and the plan's couplings.
void apply_operator(const OperatorPlan& plan, std::span<const double> x, std::span<double> y);

// y := A_roles x, the boundary integrals alone with densities read by
// `roles`: the near field integrated directly (from the store, with the same
// bits, when `roles` are the system's); no couplings. The rows of the
// plan's frame_rows are turned: `roles` must put the same elements in their
// frames as the plan's (the exchanged roles do).
void apply_operator(const OperatorPlan& plan, Roles roles, std::span<const double> x, std::span<double> y);

// b := -A' v with v the prescribed values in tree order and A' the operator
// under the exchanged roles (every prescribed value then read in its own
// role: a prescribed velocity as a velocity density, a prescribed traction
// as a traction density), so that A x = b is the discretised equation
// A x + A' v = 0. s is scratch of 2*nelem values and holds A' v afterwards.
void form_right_hand_side(const OperatorPlan& plan, std::span<double> b, std::span<double> s);

}  // namespace orm
