#include "model/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/fatal.hpp"
#include "base/number_format.hpp"

namespace orm {

namespace {

// Half side of the bounding square per unit of the larger midpoint extent:
// 0.525 rounded to single precision, applied in double arithmetic, so the
// side is 1.05 times the larger extent of the midpoints and no midpoint lies
// on the edge of the root cell.
constexpr double half_side_factor = 0.5249999761581421;

[[noreturn]] void reject_element(std::string_view source, int e, const std::string& fault) {
  fatal_stop(" " + std::string(source) + ": element " + std::to_string(e) + " " + fault);
}

void check_node_number(std::string_view source, int e, int node, int nelem) {
  if (node < 1 || node > nelem)
    reject_element(source, e,
                   "refers to node " + std::to_string(node) + ", outside 1.." + std::to_string(nelem));
}

}  // namespace

void element_midpoints_and_normals(const ModelView& model, std::string_view source) {
  const int nelem = model.nelem;
  for (int e = 1; e <= nelem; ++e) {
    const int a = model.first_node(e), b = model.second_node(e);
    check_node_number(source, e, a, nelem);
    check_node_number(source, e, b, nelem);
    const cplx pa = model.node(a), pb = model.end_of(e);
    const double xa = pa.real(), ya = pa.imag(), xb = pb.real(), yb = pb.imag();

    const cplx mid((xb + xa) * 0.5, (yb + ya) * 0.5);
    set_pair(model.elem_mid, e, mid);

    // The tangent a -> b turned clockwise by a right angle, divided by the length.
    // hypot: the length of a tiny element must not underflow to a false zero.
    const double len = std::hypot(yb - ya, xa - xb);
    if (!(len > 0.0)) reject_element(source, e, "has zero length (its two nodes coincide)");
    if (len < smallest_element_length) {
      reject_element(source, e,
                     "is shorter than the supported model size allows (length " + message_number(len) + "): " +
                         model_size_remedy);
    }
    // Squared coordinate differences past the double range give an infinite
    // length and a zero normal; the kernels would then produce NaN.
    if (!std::isfinite(len) || !std::isfinite(mid.real()) || !std::isfinite(mid.imag()))
      reject_element(source, e, "is too long for double arithmetic (coordinates too large)");
    set_pair(model.elem_normal, e, cplx((yb - ya) / len, (xa - xb) / len));
  }
}

Square bounding_square(int nelem, std::span<const double> elem_mid) {
  if (nelem < 1) return {};   // no midpoints: a degenerate square at the origin
  double xmin = x_of(elem_mid, 1), xmax = xmin;
  double ymin = y_of(elem_mid, 1), ymax = ymin;
  for (int e = 2; e <= nelem; ++e) {
    const double x = x_of(elem_mid, e), y = y_of(elem_mid, e);
    if (x <= xmin) xmin = x;
    else if (x >= xmax) xmax = x;
    if (y <= ymin) ymin = y;
    else if (y >= ymax) ymax = y;
  }
  const double cx = (xmin + xmax) * 0.5, cy = (ymin + ymax) * 0.5;
  const double dx = xmax - xmin, dy = ymax - ymin;
  const double h = std::max(dx, dy) * half_side_factor;
  if (!std::isfinite(h) || !std::isfinite(cx) || !std::isfinite(cy))
    fatal_stop(" input.dat: the extent of the model is too large for double arithmetic");
  return {cx - h, cx + h, cy - h, cy + h};
}

Square compute_element_geometry(const ModelView& model, std::string_view source) {
  element_midpoints_and_normals(model, source);
  return bounding_square(model.nelem, model.elem_mid);
}

}  // namespace orm
