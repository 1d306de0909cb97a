#pragma once
// What a Krylov solve sees of its problem: the matrix-vector product and
// the preconditioner solve as two operations on vectors of n values, and an
// opaque context both receive unchanged.
#include <span>

namespace orm {

// out := Op(in) over n values; `context` is handed through unchanged.
using SolverOperation = void (*)(int n, std::span<const double> in, std::span<double> out, void* context);

// The matrix-vector product, the preconditioner solve and the context both
// receive unchanged.
struct GmresOperations {
  SolverOperation apply = nullptr;
  SolverOperation precond = nullptr;
  void* context = nullptr;
};

}  // namespace orm
