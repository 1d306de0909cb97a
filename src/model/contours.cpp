/*
 * Groups the boundary elements into contours by joining their node numbers, measures each contour,
 * and turns the solved tractions into a force and torque per contour. find_contours runs four
 * passes over one Contours object, and their order matters: the numbering fills contour_of, which
 * the later passes index through, and closure is settled before measuring, because only a closed
 * contour keeps its area. contour_loads then takes its moments about the centroids measured there.
 */
#include "model/contours.hpp"

#include <cmath>
#include <numeric>

namespace orm {

namespace {

// Union-find over the node numbers (0-based), with path halving.
int root_of(std::vector<int>& parent, int v) {
  // Each visited node is hung on its grandparent, so the search itself shortens the chains: with 3
  // -> 2 -> 1 -> 0, a search from 3 hangs 3 on 1 and ends at 0.
  while (parent[v] != v) {
    parent[v] = parent[parent[v]];
    v = parent[v];
  }
  return v;
}

struct Ends {
  int a, b;   // 0-based node indices
};

Ends ends_of(const ModelView& m, int e) { return {m.first_node(e) - 1, m.second_node(e) - 1}; }

double element_length(const ModelView& m, int e) {
  const cplx d = m.start_of(e) - m.end_of(e);
  return std::sqrt(d.real() * d.real() + d.imag() * d.imag());
}

// Contour numbers from the node components, in the order of the lowest
// element number of each component.
void number_contours(const ModelView& m, Contours& c) {
  const int n = m.nelem;
  // One slot per element serves the nodes too, so node numbers must lie in 1 ... nelem.
  std::vector<int> parent(static_cast<std::size_t>(n));
  std::iota(parent.begin(), parent.end(), 0);
  for (int e = 1; e <= n; ++e) {
    const Ends s = ends_of(m, e);
    const int ra = root_of(parent, s.a), rb = root_of(parent, s.b);
    // The smaller root wins, so no parent exceeds its child and no cycle can form.
    if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
  }
  std::vector<int> number_of_root(static_cast<std::size_t>(n), 0);
  c.contour_of.assign(static_cast<std::size_t>(n), 0);
  for (int e = 1; e <= n; ++e) {
    // k refers into number_of_root, so setting it below numbers the whole component. Elements come
    // in ascending order, so the one that finds 0 is the component's lowest.
    int& k = number_of_root[root_of(parent, ends_of(m, e).a)];
    if (k == 0) {
      c.list.push_back(Contour{});
      c.list.back().first_element = e;
      k = c.count();
    }
    c.contour_of[e - 1] = k;
    ++c.list[k - 1].elements;
  }
}

// A counting sort: contours of 2 and 3 elements give member_start 0, 2, 5. Filling in element
// order keeps each contour's members ascending.
void list_members(Contours& c) {
  c.member_start.assign(c.list.size() + 1, 0);
  for (int k = 1; k <= c.count(); ++k) c.member_start[k] = c.member_start[k - 1] + c.list[k - 1].elements;
  c.members.assign(c.contour_of.size(), 0);
  std::vector<int> fill(c.member_start.begin(), c.member_start.end() - 1);
  for (std::size_t e = 1; e <= c.contour_of.size(); ++e) c.members[fill[c.contour_of[e - 1] - 1]++] = static_cast<int>(e);
}

// Closed: every node of the contour starts exactly one element and ends
// exactly one.
void mark_closed(const ModelView& m, Contours& c) {
  const int n = m.nelem;
  std::vector<int> starts(static_cast<std::size_t>(n), 0), ends(static_cast<std::size_t>(n), 0);
  for (int e = 1; e <= n; ++e) {
    const Ends s = ends_of(m, e);
    ++starts[s.a];
    ++ends[s.b];
  }
  for (Contour& k : c.list) k.closed = true;
  for (int e = 1; e <= n; ++e) {
    const Ends s = ends_of(m, e);
    // One bad node at either end opens the whole contour. Both ends are tested because a chain's
    // last node starts no element.
    if (starts[s.a] != 1 || ends[s.a] != 1 || starts[s.b] != 1 || ends[s.b] != 1)
      c.list[c.contour_of[e - 1] - 1].closed = false;
  }
}

// Length, line centroid and enclosed area. The area is taken relative to the
// first node of each contour's first element, so that a small body far from
// the origin keeps its digits.
void measure_contours(const ModelView& m, Contours& c) {
  std::vector<double> sx(c.list.size(), 0.0), sy(c.list.size(), 0.0);
  for (int e = 1; e <= m.nelem; ++e) {
    Contour& k = c.list[c.contour_of[e - 1] - 1];
    const cplx origin = m.start_of(k.first_element);
    const cplx a = m.start_of(e) - origin, b = m.end_of(e) - origin;
    const double xa = a.real(), ya = a.imag(), xb = b.real(), yb = b.imag();
    const double len = element_length(m, e);
    k.length += len;
    // Twice the enclosed area: the counter-clockwise unit square sums to 2, halved below.
    k.signed_area += xa * yb - xb * ya;
    const cplx mid = m.midpoint(e);
    sx[c.contour_of[e - 1] - 1] += len * mid.real();
    sy[c.contour_of[e - 1] - 1] += len * mid.imag();
  }
  for (std::size_t i = 0; i < c.list.size(); ++i) {
    Contour& k = c.list[i];
    // Over an open contour the sum depends on the origin chosen, so it is dropped.
    k.signed_area = k.closed ? 0.5 * k.signed_area : 0.0;
    k.cx = sx[i] / k.length;
    k.cy = sy[i] / k.length;
  }
}

}  // namespace

std::span<const int> Contours::elements_of(int k) const {
  return std::span<const int>(members).subspan(member_start[k - 1], member_start[k] - member_start[k - 1]);
}

std::size_t Contours::bytes() const {
  return list.size() * sizeof(Contour) + (contour_of.size() + member_start.size() + members.size()) * sizeof(int);
}

int orientation(const Contour& c) {
  if (!c.closed) return 0;
  return c.signed_area > 0.0 ? 1 : c.signed_area < 0.0 ? -1 : 0;
}

Contours find_contours(const ModelView& model) {
  Contours c;
  number_contours(model, c);
  list_members(c);
  mark_closed(model, c);
  measure_contours(model, c);
  return c;
}

std::string element_runs_text(std::span<const int> ascending, int max_runs) {
  std::string text;
  int runs = 0, extra = 0;
  // The plural follows the number of elements, not of runs: 601-650 is one run but still
  // "elements".
  bool several = ascending.size() > 1;
  for (std::size_t i = 0; i < ascending.size();) {
    std::size_t j = i;
    while (j + 1 < ascending.size() && ascending[j + 1] == ascending[j] + 1) ++j;
    if (runs < max_runs) {
      if (runs > 0) text += ", ";
      text += std::to_string(ascending[i]);
      if (j > i) {
        text += '-';
        text += std::to_string(ascending[j]);
      }
    } else {
      // Runs past the limit are only counted, for the closing "and 2 more runs".
      ++extra;
    }
    ++runs;
    i = j + 1;
  }
  if (extra > 0) text += " and " + std::to_string(extra) + (extra == 1 ? " more run" : " more runs");
  return std::string(several ? "elements " : "element ") + text;
}

std::vector<ContourLoad> contour_loads(const Contours& contours, const ModelView& model,
                                       const BoundarySolution& solution) {
  std::vector<ContourLoad> loads(contours.list.size());
  for (int e = 1; e <= model.nelem; ++e) {
    const int k = contours.contour_of[e - 1];
    const Contour& c = contours.list[k - 1];
    ContourLoad& f = loads[k - 1];
    const double len = element_length(model, e);
    const cplx t = solution.traction(e), mid = model.midpoint(e);
    const double tx = t.real(), ty = t.imag();
    f.fx = f.fx - tx * len;
    f.fy = f.fy - ty * len;
    const double rx = mid.real() - c.cx, ry = mid.imag() - c.cy;
    // With the midpoint at (1, 0) from the centroid, traction (0, 2) and length 0.5, fy and the
    // torque each change by -1.
    f.torque = f.torque - (rx * ty - ry * tx) * len;
  }
  return loads;
}

}  // namespace orm
