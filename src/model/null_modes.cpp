#include "model/null_modes.hpp"

#include <algorithm>

#include "model/roles.hpp"

namespace orm {

namespace {

// Whether the normal traction is an unknown on every element of contour k:
// the velocity prescribed in both directions, or the normal velocity of an
// element in its frame (a slip wall: c n is then as free as on a wall at rest).
bool velocity_all_round(const ModelView& model, const Contours& contours, int k) {
  for (const int e : contours.elements_of(k))
    if (!normal_traction_unknown(model, e)) return false;
  return true;
}

}  // namespace

NullModes find_null_modes(const ModelView& model, const Contours& contours, const Nesting& nesting, double beta) {
  NullModes out;
  const int n = contours.count();
  std::vector<char> closed_velocity(static_cast<std::size_t>(n) + 1, 0);
  bool all_closed = true;
  for (int k = 1; k <= n; ++k) {
    const Contour& c = contours.list[static_cast<std::size_t>(k - 1)];
    closed_velocity[k] = c.closed && velocity_all_round(model, contours, k) ? 1 : 0;
    all_closed = all_closed && c.closed && orientation(c) != 0;
  }
  if (beta == 0.0) {
    // Every closed contour of prescribed velocity, the container as well as
    // the bodies (the pressure level of a region is the sum of them).
    for (int k = 1; k <= n; ++k)
      if (closed_velocity[k]) {
        const std::span<const int> e = contours.elements_of(k);
        out.modes.emplace_back(e.begin(), e.end());
      }
    return out;
  }
  // A bounded region: a counter-clockwise contour and the clockwise ones it
  // holds directly. An open contour or one of no area leaves the regions'
  // boundaries unknown, and none is completed.
  if (!all_closed) return out;
  for (int k = 1; k <= n; ++k) {
    if (orientation(contours.list[static_cast<std::size_t>(k - 1)]) != 1) continue;
    std::vector<int> region{k};
    for (int j = 1; j <= n; ++j)
      if (nesting.parent[static_cast<std::size_t>(j - 1)] == k &&
          orientation(contours.list[static_cast<std::size_t>(j - 1)]) == -1)
        region.push_back(j);
    bool velocity = true;
    for (const int j : region) velocity = velocity && closed_velocity[j];
    if (!velocity) continue;
    std::vector<int> elements;
    for (const int j : region) {
      const std::span<const int> e = contours.elements_of(j);
      elements.insert(elements.end(), e.begin(), e.end());
    }
    std::sort(elements.begin(), elements.end());
    out.modes.push_back(std::move(elements));
  }
  return out;
}

NullModes find_null_modes(const ModelView& model, double beta) {
  const Contours contours = find_contours(model);
  const CrossingRows rows = crossing_rows(model, contours);
  return find_null_modes(model, contours, contour_nesting(rows, model, contours), beta);
}

}  // namespace orm
