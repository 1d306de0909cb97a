#include "model/periodic_cell.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "base/fatal.hpp"
#include "base/number_format.hpp"
#include "model/roles.hpp"

namespace orm {

namespace {

// " FILE, line N: ", or " FILE: " for a record not read from a file (line
// 0); appended piece by piece: GCC 12 misreads the concatenation of
// temporaries as an overlapping copy.
std::string at_line(std::string_view source, long long line) {
  std::string s(" ");
  s.append(source);
  if (line > 0) s.append(", line ").append(std::to_string(line));
  s.append(": ");
  return s;
}

}  // namespace

int PeriodicCell::reach_x() const {
  // Far images at least `reach` of the larger sides away: reach max(Lx, Ly) / Lx cells.
  return channel() ? reach : std::max(reach, static_cast<int>(std::ceil(reach * std::max(lx, ly) / lx)));
}

int PeriodicCell::reach_y() const {
  return channel() ? 0 : std::max(reach, static_cast<int>(std::ceil(reach * std::max(lx, ly) / ly)));
}

PeriodicCell periodic_cell_of(const PeriodicRecord& r, std::string_view source) {
  const std::string head = at_line(source, r.line);
  for (const double v : {r.lx, r.ly, r.gx, r.gy})
    if (!std::isfinite(v)) fatal_stop(head + "the periodic cell's values must be finite numbers (Lx Ly gx gy)");
  if (!(r.lx > 0.0))
    fatal_stop(head + "Lx, the period along x, must be positive (found " + message_number(r.lx) +
               "); give the cell's width");
  if (r.ly < 0.0)
    fatal_stop(head + "Ly must be positive for a doubly periodic cell or 0 for a periodic channel (found " +
               message_number(r.ly) + ")");
  // The near images reach twice the longer side in both directions, so
  // their number grows with the ratio of the sides.
  if (r.ly > 0.0 && std::max(r.lx, r.ly) > max_cell_aspect * std::min(r.lx, r.ly))
    fatal_stop(head + "the periodic cell's sides " + message_number(r.lx) + " and " + message_number(r.ly) +
               " differ by more than a factor " + message_number(max_cell_aspect) +
               ": its near images would be too many to sum; give a cell with sides closer to each other (a "
               "supercell of the shorter side)");
  if (r.ly == 0.0 && r.gy != 0.0)
    fatal_stop(head + "a periodic channel (Ly = 0) is driven along x only: its walls carry a pressure gradient "
                      "across it; give gy = 0 (found " + message_number(r.gy) + ")");
  return PeriodicCell{r.lx, r.ly, r.gx, r.gy, r.line};
}

cplx nearest_lattice_vector(const PeriodicCell& cell, cplx d) {
  const double m = std::round(d.real() / cell.lx);
  const double n = cell.channel() ? 0.0 : std::round(d.imag() / cell.ly);
  return cplx(m * cell.lx, n * cell.ly);
}

namespace {

// The element starting at each node (0 where none or several do).
std::vector<int> element_starting_at(const ModelView& model) {
  std::vector<int> start(static_cast<std::size_t>(model.nelem) + 1, 0);
  for (int e = 1; e <= model.nelem; ++e) {
    int& s = start[static_cast<std::size_t>(model.first_node(e))];
    s = s == 0 ? e : -1;
  }
  for (int& s : start) s = std::max(s, 0);
  return start;
}

}  // namespace

std::vector<double> place_periodic_model(const ModelView& model, const PeriodicCell& cell) {
  const int n = model.nelem;
  std::vector<double> shift(2 * static_cast<std::size_t>(n), 0.0);
  const std::vector<int> next = element_starting_at(model);
  std::vector<char> walked(static_cast<std::size_t>(n) + 1, 0);
  double x_lo = std::numeric_limits<double>::infinity(), y_lo = x_lo;
  for (int i = 1; i <= n; ++i) {
    x_lo = std::min(x_lo, model.node(i).real());
    y_lo = std::min(y_lo, model.node(i).imag());
  }
  for (int e0 = 1; e0 <= n; ++e0) {
    if (walked[static_cast<std::size_t>(e0)]) continue;
    // Walk the chain from e0, moving every next node to the image nearest
    // to the node before it, until the walk returns to its first node (or
    // stops: an open chain keeps what it walked).
    const int first = model.first_node(e0);
    std::vector<int> chain_nodes{first};
    int e = e0;
    bool closed = false;
    cplx gain(0.0, 0.0);
    cplx at = model.node(first);
    while (e > 0 && !walked[static_cast<std::size_t>(e)]) {
      walked[static_cast<std::size_t>(e)] = 1;
      const int b = model.second_node(e);
      const cplx image = model.node(b) + nearest_lattice_vector(cell, at - model.node(b));
      if (b == first) {
        // The walk is closed: what it gained is a lattice vector (0 for a body).
        gain = image - model.node(first);
        closed = true;
        shift[2 * static_cast<std::size_t>(e - 1)] = gain.real();
        shift[2 * static_cast<std::size_t>(e - 1) + 1] = gain.imag();
        break;
      }
      set_pair(model.node_xy, b, image);
      chain_nodes.push_back(b);
      at = image;
      e = next[static_cast<std::size_t>(b)];
    }
    // A body (its walk gained nothing) is moved whole so that the mean of
    // its nodes lies in the cell whose lower left corner is the lowest node
    // coordinates.
    if (!closed || gain != cplx(0.0, 0.0)) continue;
    cplx mean(0.0, 0.0);
    for (const int i : chain_nodes) mean += model.node(i);
    mean /= static_cast<double>(chain_nodes.size());
    const double m = std::floor((mean.real() - x_lo) / cell.lx);
    const double k = cell.channel() ? 0.0 : std::floor((mean.imag() - y_lo) / cell.ly);
    const cplx move(-m * cell.lx, -k * cell.ly);
    if (move != cplx(0.0, 0.0))
      for (const int i : chain_nodes) set_pair(model.node_xy, i, model.node(i) + move);
  }
  return shift;
}

cplx channel_reference(const ModelView& m) {
  double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
  for (int e = 1; e <= m.nelem; ++e)
    for (const cplx p : {m.start_of(e), m.end_of(e)}) {
      x0 = std::min(x0, p.real());
      x1 = std::max(x1, p.real());
      y0 = std::min(y0, p.imag());
      y1 = std::max(y1, p.imag());
    }
  return cplx(0.5 * (x0 + x1), 0.5 * (y0 + y1));
}

PoiseuilleValues poiseuille(const PeriodicCell& cell, double visc, cplx ref, cplx x, cplx n) {
  // sigma = -p I + mu (grad u + grad u^T): sigma_xx = sigma_yy = -p, sigma_xy = gx (y - y_c);
  // the vorticity dv/dx - du/dy = -gx (y - y_c) / mu.
  const double g = cell.gx, dx = x.real() - ref.real(), dy = x.imag() - ref.imag();
  return {cplx(g * dy * dy / (2.0 * visc), 0.0), cplx(-g * dx * n.real() + g * dy * n.imag(), g * dy * n.real()),
          g * dx, -g * dy / visc};
}

void add_channel_null_mode(const ModelView& model, const PeriodicCell& cell, NullModes& modes) {
  if (!cell.channel()) return;
  std::vector<int> all;
  for (int e = 1; e <= model.nelem; ++e) {
    if (!normal_traction_unknown(model, e)) return;
    all.push_back(e);
  }
  modes.modes.push_back(std::move(all));
}

std::vector<cplx> contour_windings(const ModelView& model, const Contours& contours) {
  std::vector<cplx> w(static_cast<std::size_t>(contours.count()), cplx(0.0, 0.0));
  if (model.end_shift.empty()) return w;
  for (int k = 1; k <= contours.count(); ++k)
    for (const int e : contours.elements_of(k)) w[static_cast<std::size_t>(k - 1)] += pair_at(model.end_shift, e);
  return w;
}

namespace {

struct Box {
  double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
  bool meets(const Box& b, cplx s, double pad) const {
    return x0 <= b.x1 + s.real() + pad && b.x0 + s.real() <= x1 + pad && y0 <= b.y1 + s.imag() + pad &&
           b.y0 + s.imag() <= y1 + pad;
  }
};

Box contour_box(const ModelView& m, std::span<const int> elements) {
  Box b{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const int e : elements)
    for (const cplx p : {m.start_of(e), m.end_of(e)}) {
      b.x0 = std::min(b.x0, p.real());
      b.x1 = std::max(b.x1, p.real());
      b.y0 = std::min(b.y0, p.imag());
      b.y1 = std::max(b.y1, p.imag());
    }
  return b;
}

double cross(cplx a, cplx b) { return a.real() * b.imag() - a.imag() * b.real(); }

// Whether the segments ab and cd cross (touching counts).
bool segments_cross(cplx a, cplx b, cplx c, cplx d) {
  const double d1 = cross(b - a, c - a), d2 = cross(b - a, d - a), d3 = cross(d - c, a - c), d4 = cross(d - c, b - c);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  const auto on = [](cplx p, cplx q, cplx r, double dd) {
    return dd == 0.0 && std::min(p.real(), q.real()) <= r.real() && r.real() <= std::max(p.real(), q.real()) &&
           std::min(p.imag(), q.imag()) <= r.imag() && r.imag() <= std::max(p.imag(), q.imag());
  };
  return on(a, b, c, d1) || on(a, b, d, d2) || on(c, d, a, d3) || on(c, d, b, d4);
}

// Winding number of a closed polygon (the contour's elements) about x.
int winding_about(const ModelView& m, std::span<const int> elements, cplx x) {
  int w = 0;
  for (const int e : elements) {
    const cplx a = m.start_of(e) - x, b = m.end_of(e) - x;
    if (a.imag() <= 0.0) {
      if (b.imag() > 0.0 && cross(b - a, -a) > 0.0) ++w;
    } else if (b.imag() <= 0.0 && cross(b - a, -a) < 0.0) {
      --w;
    }
  }
  return w;
}

std::string contour_name(const Contours& c, int k) {
  return "contour " + std::to_string(k) + " (" + element_runs_text(c.elements_of(k)) + ")";
}

// The first fault found by the checks below: one message, " FILE: ...".
struct FirstFault {
  std::string head;
  std::string& error;
  void operator()(const std::string& message) const {
    if (error.empty()) error = head + message;
  }
};

// Step 1: no element longer than half the cell. An element joins its first
// node to the nearest image of its second, which is only unambiguous so.
void check_element_lengths(const ModelView& model, const PeriodicCell& cell, const FirstFault& fail) {
  const double half = 0.5 * (cell.channel() ? cell.lx : std::min(cell.lx, cell.ly));
  for (int e = 1; e <= model.nelem; ++e)
    if (std::abs(model.end_of(e) - model.start_of(e)) > half) {
      fail("element " + std::to_string(e) + " is longer than half the periodic cell (" +
           message_number(std::abs(model.end_of(e) - model.start_of(e))) + " > " + message_number(half) +
           "): an element joins its first node to the nearest image of its second; split it into shorter ones");
      return;
    }
}

// The contours by their part in the cell.
struct CellContours {
  std::vector<int> lower_walls, upper_walls, bodies;
};

// Step 2: every contour a wall across the cell (closed in the cell, open in
// the plane: its walk gains a lattice vector), a body (closed, clockwise) or
// an open chain (warned about by the model's warnings); walls only in a
// channel, and there bounding the fluid: above the highest wall walked in +x
// below it, below the lowest walked in -x above it.
CellContours classify_contours(const PeriodicCell& cell, std::span<const cplx> winding, Contours& c,
                               const FirstFault& fail) {
  CellContours out;
  for (int k = 1; k <= c.count(); ++k) {
    Contour& ck = c.list[static_cast<std::size_t>(k - 1)];
    const cplx w = winding[static_cast<std::size_t>(k - 1)];
    if (w != cplx(0.0, 0.0)) {
      ck.closed = false;
      ck.signed_area = 0.0;
      if (!cell.channel())
        fail(contour_name(c, k) + " runs across the periodic cell; a doubly periodic cell has no walls across it: "
             "give Ly = 0 for a periodic channel between walls");
      else if (w.real() > 0.0)
        out.lower_walls.push_back(k);
      else
        out.upper_walls.push_back(k);
      continue;
    }
    if (!ck.closed) continue;
    out.bodies.push_back(k);
    if (orientation(ck) != -1)
      fail(contour_name(c, k) + " runs counter-clockwise; in a periodic cell every body is walked clockwise "
           "(the fluid lies outside it): reverse the order of its elements' nodes");
  }
  if (!cell.channel()) return out;
  const auto mean_y = [&](int k) { return c.list[static_cast<std::size_t>(k - 1)].cy; };
  bool bounded = !out.lower_walls.empty() && !out.upper_walls.empty();
  if (bounded) {
    double lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
    for (const int k : out.lower_walls) lo = std::max(lo, mean_y(k));
    for (const int k : out.upper_walls) hi = std::min(hi, mean_y(k));
    bounded = lo < hi;
  }
  if (!bounded)
    fail("a periodic channel (Ly = 0) needs walls across the cell that bound the fluid: a chain of elements "
         "walked in +x below the fluid and one walked in -x above it (each a closed chain with as many nodes as "
         "elements); or give Ly > 0 for a doubly periodic cell");
  return out;
}

// Step 3: a mean pressure gradient is balanced by the force the bodies take
// from the fluid; a doubly periodic cell whose every element has its
// traction prescribed takes none, so no mean flow exists.
void check_cell_takes_force(const ModelView& model, const PeriodicCell& cell, const FirstFault& fail) {
  if (cell.channel()) return;
  for (int e = 1; e <= model.nelem; ++e)
    if (model.type_x(e) == 1 || model.type_y(e) == 1) return;
  fail("every element of the periodic cell has its traction prescribed, so the bodies take no force that could "
       "balance the mean pressure gradient; prescribe the velocity (type 1) on the bodies");
}

// Step 4: no contour meets an image of another or of itself (segments
// crossing, or a body inside another's image), over the near images.
void check_image_overlaps(const ModelView& model, const PeriodicCell& cell, const Contours& c,
                          std::span<const cplx> winding, std::span<const Box> box, const FirstFault& fail,
                          const std::string& error) {
  const int nc = c.count(), rx = cell.reach_x(), ry = cell.reach_y();
  for (int i = 1; i <= nc && error.empty(); ++i)
    for (int j = i; j <= nc && error.empty(); ++j)
      for (int a = -rx; a <= rx && error.empty(); ++a)
        for (int b = -ry; b <= ry && error.empty(); ++b) {
          if (i == j && a == 0 && b == 0) continue;
          const cplx s = cell.lattice(a, b);
          if (!box[static_cast<std::size_t>(i - 1)].meets(box[static_cast<std::size_t>(j - 1)], s, 0.0)) continue;
          const std::span<const int> ei = c.elements_of(i), ej = c.elements_of(j);
          bool meet = false;
          for (const int e : ei) {
            for (const int f : ej)
              if ((i != j || e != f || a != 0 || b != 0) &&
                  segments_cross(model.start_of(e), model.end_of(e), model.start_of(f) + s, model.end_of(f) + s)) {
                // Neighbours along one wall across the cell meet at their
                // shared node, one period apart.
                const bool shared = i == j && (model.second_node(e) == model.first_node(f) ||
                                               model.first_node(e) == model.second_node(f));
                if (!shared) {
                  meet = true;
                  break;
                }
              }
            if (meet) break;
          }
          const bool both_bodies = winding[static_cast<std::size_t>(i - 1)] == cplx(0.0, 0.0) &&
                                   winding[static_cast<std::size_t>(j - 1)] == cplx(0.0, 0.0) &&
                                   c.list[static_cast<std::size_t>(i - 1)].closed &&
                                   c.list[static_cast<std::size_t>(j - 1)].closed;
          if (!meet && both_bodies && i != j) {
            // One inside the other without crossing.
            meet = winding_about(model, ej, model.start_of(ei.front()) - s) != 0 ||
                   winding_about(model, ei, model.start_of(ej.front()) + s) != 0;
          }
          if (meet) {
            const std::string what = i == j ? contour_name(c, i) + " overlaps its own periodic image"
                                            : contour_name(c, i) + " overlaps " + contour_name(c, j) +
                                                  (a == 0 && b == 0 ? "" : " (a periodic image of it)");
            fail(what + " shifted by (" + message_number(s.real()) + ", " + message_number(s.imag()) +
                 "); bodies must not overlap in the periodic cell: make the cell larger or the bodies smaller");
          }
        }
}

// Step 5: the field points' fluid flags, in the fluid unless inside a body
// or an image of one. Every point is moved by a lattice vector into the
// cell's window (lower left corner the lowest corner of the bodies' boxes;
// a channel is moved along x only), where the images of the bodies that
// reach into the window are binned on a grid of about one body's size, so
// that a point meets only the images of its bin.
std::vector<std::uint8_t> points_in_cell_fluid(const ModelView& model, const PeriodicCell& cell, const Contours& c,
                                               std::span<const int> bodies, std::span<const Box> box,
                                               std::span<const double> field_xy) {
  const std::size_t np = field_xy.size() / 2;
  std::vector<std::uint8_t> inside(np, 1);
  if (bodies.empty() || np == 0) return inside;
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, y1 = -x0, size = 0.0;
  for (const int k : bodies) {
    const Box& b = box[static_cast<std::size_t>(k - 1)];
    x0 = std::min(x0, b.x0);
    y0 = std::min(y0, b.y0);
    y1 = std::max(y1, b.y1);
    size = std::max({size, b.x1 - b.x0, b.y1 - b.y0});
  }
  const double wx = cell.lx, wy = cell.channel() ? std::max(y1 - y0, 1e-300) : cell.ly;
  // A whole number in [lo, hi] from v (NaN: lo), taken in double arithmetic
  // before the conversion, so that coordinates far from the cell convert safely.
  const auto whole_in = [](double v, int lo, int hi) {
    return v >= lo ? (v <= hi ? static_cast<int>(v) : hi) : lo;
  };
  const int nx = whole_in(std::floor(wx / size), 1, 1024), ny = whole_in(std::floor(wy / size), 1, 1024);
  const double hx = wx / nx, hy = wy / ny;
  struct Image {
    int body;
    cplx shift;
  };
  std::vector<std::vector<Image>> bins(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
  const auto bin_range = [&](double lo, double hi, double origin, double h, int n) {
    return std::pair{whole_in(std::floor((lo - origin) / h), 0, n), whole_in(std::floor((hi - origin) / h), -1, n - 1)};
  };
  const int ra = cell.reach_x() + 1, rb = cell.reach_y() + 1;
  for (const int k : bodies) {
    const Box& b = box[static_cast<std::size_t>(k - 1)];
    // The lattice shifts that bring the body's box into the window.
    const int a0 = whole_in(std::ceil((x0 - b.x1) / wx), -ra, ra), a1 = whole_in(std::floor((x0 + wx - b.x0) / wx), -ra - 1, ra);
    const int b0 = cell.channel() ? 0 : whole_in(std::ceil((y0 - b.y1) / wy), -rb, rb);
    const int b1 = cell.channel() ? 0 : whole_in(std::floor((y0 + wy - b.y0) / wy), -rb - 1, rb);
    for (int a = a0; a <= a1; ++a)
      for (int m = b0; m <= b1; ++m) {
        const cplx s = cell.lattice(a, m);
        const auto [i0, i1] = bin_range(b.x0 + s.real(), b.x1 + s.real(), x0, hx, nx);
        const auto [j0, j1] = bin_range(b.y0 + s.imag(), b.y1 + s.imag(), y0, hy, ny);
        for (int i = i0; i <= i1; ++i)
          for (int j = j0; j <= j1; ++j) bins[static_cast<std::size_t>(i) * ny + j].push_back({k, s});
      }
  }
  for (std::size_t q = 0; q < np; ++q) {
    cplx x(field_xy[2 * q], field_xy[2 * q + 1]);
    x -= cplx(wx * std::floor((x.real() - x0) / wx), cell.channel() ? 0.0 : wy * std::floor((x.imag() - y0) / wy));
    const double di = std::floor((x.real() - x0) / hx), dj = std::floor((x.imag() - y0) / hy);
    if (!(di >= 0.0 && di < nx && dj >= 0.0 && dj < ny)) continue;   // beyond every body of a channel
    const int i = static_cast<int>(di), j = static_cast<int>(dj);
    for (const Image& im : bins[static_cast<std::size_t>(i) * ny + j]) {
      const Box& b = box[static_cast<std::size_t>(im.body - 1)];
      const cplx at = x - im.shift;
      if (at.real() < b.x0 || at.real() > b.x1 || at.imag() < b.y0 || at.imag() > b.y1) continue;
      if (winding_about(model, c.elements_of(im.body), at) != 0) {
        inside[q] = 0;
        break;
      }
    }
  }
  return inside;
}

}  // namespace

ModelCheck check_periodic_model(const ModelView& model, const PeriodicCell& cell, std::span<const double> field_xy,
                                double beta, std::string_view source) {
  ModelCheck check;
  check.contours = find_contours(model);
  Contours& c = check.contours;
  const int nc = c.count();
  for (std::string w : {type_code_warning(model, source), open_contour_warning(model, c, source),
                        beta_warning(model, beta, source)})
    if (!w.empty()) check.warnings.push_back(std::move(w));
  check.nesting.parent.assign(static_cast<std::size_t>(nc), 0);
  check.nesting.depth.assign(static_cast<std::size_t>(nc), 0);
  std::string head(" ");
  head.append(source).append(": ");
  const FirstFault fail{head, check.error};
  const std::vector<cplx> winding = contour_windings(model, c);
  check_element_lengths(model, cell, fail);
  const CellContours parts = classify_contours(cell, winding, c, fail);
  check_cell_takes_force(model, cell, fail);
  std::vector<Box> box(static_cast<std::size_t>(nc));
  for (int k = 1; k <= nc; ++k) box[static_cast<std::size_t>(k - 1)] = contour_box(model, c.elements_of(k));
  check_image_overlaps(model, cell, c, winding, box, fail, check.error);
  check.inside_fluid = points_in_cell_fluid(model, cell, c, parts.bodies, box, field_xy);
  return check;
}

}  // namespace orm
