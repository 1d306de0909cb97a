#pragma once
// The dense matrix of the same discretisation the fast operator applies:
// every source element integrated in closed form at every collocation point.
// O(nelem^2) in time and memory: the reference the fast operator and the
// solver are checked against, for small models only.
#include <vector>

#include "base/views.hpp"

namespace orm {

// Column-major, 2 nelem rows and columns in tree order (rows 2j, 2j+1 and
// columns 2i, 2i+1 for target position j and source position i), for the
// densities read by `roles`.
std::vector<double> dense_operator(const ModelView& model, const TreeView& tree, const EquationConstants& eq,
                                   Roles roles);

}  // namespace orm
