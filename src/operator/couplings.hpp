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
#include <cstddef>
#include <span>
#include <vector>

#include "base/views.hpp"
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

struct SystemCouplings {
  std::vector<RankOneTerm> completions;

  bool empty() const { return completions.empty(); }
  std::size_t bytes() const;
};

// The completions of the modes, in the tree order of `tree`.
SystemCouplings completions_of_null_modes(const ModelView& model, const TreeView& tree, const EquationConstants& eq,
                                          const NullModes& modes);

// y += C x over the element pairs (x and y in tree order).
void apply_couplings(const SystemCouplings& c, std::span<const double> x, std::span<double> y);

}  // namespace orm
