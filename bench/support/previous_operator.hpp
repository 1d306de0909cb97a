#pragma once
// The previous arrangement of the operator and the preconditioner (partner
// search on every application, near pairs integrated afresh, one thread),
// for side-by-side timings.
#include <span>

#include "base/views.hpp"
#include "operator/cell_search.hpp"

namespace orm::previous {

void compute_leaf_moments(const ModelView& model, double visc, std::span<const int> run,
                          std::span<const double> x_slice, cplx zc, int nexp, std::span<cplx> m1,
                          std::span<cplx> m2);
void translate_moments_to_parent(cplx z0, int nexp, std::span<const cplx> m1c, std::span<const cplx> m2c,
                                 std::span<cplx> m1p, std::span<cplx> m2p);
void upward_pass(const ModelView& model, const TreeView& tree, const ExpansionView& expansions,
                 const EquationConstants& eq, std::span<const double> x);
void multipole_to_local(cplx z, int nexp, int nexpl, std::span<const cplx> m1, std::span<const cplx> m2,
                        std::span<cplx> l1, std::span<cplx> l2);
void local_to_local(cplx q, int nexpl, std::span<const cplx> l1p, std::span<const cplx> l2p, std::span<cplx> l1,
                    std::span<cplx> l2);
void downward_pass(const ModelView& model, const TreeView& tree, const ExpansionView& expansions,
                   const EquationConstants& eq, const LeafBlocks& blocks, std::span<const double> x,
                   std::span<double> y, PartnerSearch search);

// y := A x and z := M^-1 r as arranged before.
void apply_operator(std::span<const double> x, std::span<double> y, const WorkBlock& wb);
void precond_solve(std::span<const double> r, std::span<double> z, const WorkBlock& wb);

}  // namespace orm::previous
