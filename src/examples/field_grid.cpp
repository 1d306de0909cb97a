// Field points on a grid over a model, kept where they lie in the fluid and
// clear of the boundary (see place_grid_field_points and
// place_lattice_field_points in example_models.hpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <stdexcept>
#include <vector>

#include "examples/example_models.hpp"
#include "examples/model_parts.hpp"

namespace orm {

namespace {

// Square of the margin of lattice points, in element lengths.
constexpr double margin2 = 1.000001;

struct Box {
  double xmin, xmax, ymin, ymax;
};

Box node_box(const ExampleModel& m) {
  const cplx first = m.node(1);
  Box b{first.real(), first.real(), first.imag(), first.imag()};
  for (int i = 1; i <= pair_count(std::span<const double>(m.node_xy)); ++i) {
    const cplx p = m.node(i);
    b.xmin = std::min(b.xmin, p.real());
    b.xmax = std::max(b.xmax, p.real());
    b.ymin = std::min(b.ymin, p.imag());
    b.ymax = std::max(b.ymax, p.imag());
  }
  return b;
}

// The lattice x = i h, y = j h, i = i0 .. i0 + nx - 1, j = j0 .. j0 + ny - 1,
// covering the bounding box of the nodes.
struct Lattice {
  double h;
  long long i0, j0, nx, ny;
  double x(long long i) const { return static_cast<double>(i0 + i) * h; }
  double y(long long j) const { return static_cast<double>(j0 + j) * h; }
};

// Marks the lattice points inside the fluid by the even-odd rule along each
// row: a point is inside when an odd number of elements cross its row to its
// left. For a boundary whose outer contours run counter-clockwise and whose
// holes run clockwise this is the region where the winding number is 1.
// Points on an element are decided either way; the margin removes them.
void mark_inside(const ExampleModel& m, const Lattice& g, std::vector<char>& keep) {
  std::vector<std::vector<double>> crossings(g.ny);
  for (int e = 1; e <= m.nelem(); ++e) {
    const cplx a = m.start_of(e), b = m.end_of(e);
    const double xa = a.real(), ya = a.imag(), xb = b.real(), yb = b.imag();
    const long long jlo = std::max(0LL, static_cast<long long>(std::floor(std::min(ya, yb) / g.h)) - g.j0 - 1);
    const long long jhi = std::min(g.ny - 1, static_cast<long long>(std::ceil(std::max(ya, yb) / g.h)) - g.j0 + 1);
    for (long long j = jlo; j <= jhi; ++j) {
      const double y = g.y(j);
      if ((ya <= y) != (yb <= y)) crossings[j].push_back(xa + (y - ya) * (xb - xa) / (yb - ya));
    }
  }
  for (long long j = 0; j < g.ny; ++j) {
    std::vector<double>& c = crossings[j];
    std::sort(c.begin(), c.end());
    std::size_t left = 0;
    for (long long i = 0; i < g.nx; ++i) {
      const double x = g.x(i);
      while (left < c.size() && c[left] < x) ++left;
      // (Around the bodies of a periodic array, which has no outer boundary,
      // the fluid is where the count is even.)
      keep[j * g.nx + i] = static_cast<char>(left % 2 == (m.kind == ExampleKind::periodic_array ? 0u : 1u));
    }
  }
}

// Clears the lattice points closer to an element than its length: there the
// field of constant elements carries their discretisation error. A point at
// exactly one length (a lattice row one element length off a straight wall)
// is cleared too, by a margin a little wider than the length, so that
// rounding does not keep some points of such a row and drop others. Only the
// points of the element's box widened by its length are examined.
void clear_margin(const ExampleModel& m, const Lattice& g, std::vector<char>& keep) {
  for (int e = 1; e <= m.nelem(); ++e) {
    const cplx a = m.start_of(e), b = m.end_of(e);
    const double xa = a.real(), ya = a.imag(), xb = b.real(), yb = b.imag();
    const double dx = xb - xa, dy = yb - ya, len2 = dx * dx + dy * dy, len = 1.001 * std::sqrt(len2);
    const long long ilo = std::max(0LL, static_cast<long long>(std::floor((std::min(xa, xb) - len) / g.h)) - g.i0);
    const long long ihi = std::min(g.nx - 1, static_cast<long long>(std::ceil((std::max(xa, xb) + len) / g.h)) - g.i0);
    const long long jlo = std::max(0LL, static_cast<long long>(std::floor((std::min(ya, yb) - len) / g.h)) - g.j0);
    const long long jhi = std::min(g.ny - 1, static_cast<long long>(std::ceil((std::max(ya, yb) + len) / g.h)) - g.j0);
    for (long long j = jlo; j <= jhi; ++j) {
      for (long long i = ilo; i <= ihi; ++i) {
        const double x = g.x(i), y = g.y(j);
        const double s = std::clamp(((x - xa) * dx + (y - ya) * dy) / len2, 0.0, 1.0);
        const double px = x - (xa + s * dx), py = y - (ya + s * dy);
        if (px * px + py * py < len2 * margin2) keep[j * g.nx + i] = 0;
      }
    }
  }
}

}  // namespace

void place_grid_field_points(ExampleModel& m, int nx, int ny) {
  const Box box = node_box(m);
  m.field_xy.clear();
  m.exact_uv.clear();
  m.field_notes = "The field points are the centres of the cells of a " + std::to_string(nx) + " x " +
                  std::to_string(ny) + " grid over the model that lie in the fluid.\n";
  for (int iy = 0; iy < ny; ++iy) {
    for (int ix = 0; ix < nx; ++ix) {
      const double x = box.xmin + (ix + 0.5) * (box.xmax - box.xmin) / nx;
      const double y = box.ymin + (iy + 0.5) * (box.ymax - box.ymin) / ny;
      if (in_fluid_with_margin(m, x, y)) add_field_point(m, x, y);
    }
  }
}

long long lattice_point_count(const ExampleModel& m, double spacing) {
  const Box box = node_box(m);
  const double nx = std::floor(box.xmax / spacing) - std::ceil(box.xmin / spacing) + 1.0;
  const double ny = std::floor(box.ymax / spacing) - std::ceil(box.ymin / spacing) + 1.0;
  const double count = std::max(0.0, nx) * std::max(0.0, ny);
  return count < 9e18 ? static_cast<long long>(count) : -1;
}

void place_lattice_field_points(ExampleModel& m, double spacing) {
  const long long count = lattice_point_count(m, spacing);
  if (!(spacing > 0.0) || count < 0 || count > max_lattice_points)
    throw std::invalid_argument("the grid spacing gives no lattice or too many lattice points");
  const Box box = node_box(m);
  Lattice g{spacing, static_cast<long long>(std::ceil(box.xmin / spacing)),
            static_cast<long long>(std::ceil(box.ymin / spacing)), 0, 0};
  g.nx = std::max(0LL, static_cast<long long>(std::floor(box.xmax / spacing)) - g.i0 + 1);
  g.ny = std::max(0LL, static_cast<long long>(std::floor(box.ymax / spacing)) - g.j0 + 1);
  std::vector<char> keep(static_cast<std::size_t>(g.nx * g.ny), 0);
  mark_inside(m, g, keep);
  clear_margin(m, g, keep);
  m.field_xy.clear();
  m.exact_uv.clear();
  char text[160];
  std::snprintf(text, sizeof text, "The field points are the lattice of spacing %g over the fluid.\n", spacing);
  m.field_notes = text;
  for (long long j = 0; j < g.ny; ++j)
    for (long long i = 0; i < g.nx; ++i)
      if (keep[j * g.nx + i]) add_field_point(m, g.x(i), g.y(j));
}

}  // namespace orm
