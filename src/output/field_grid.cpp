/*
 * Recovers a regular lattice from an unordered list of points and writes the point data on it as
 * VTK image data. find_field_lattice fits evenly spaced lines to x and to y separately, then puts
 * each point on its nearest node; a failure at any step returns a lattice whose found is false.
 * The writer expects a found lattice: it walks point_at with the x index running fastest and turns
 * each entry into one tuple per array.
 */
#include "output/field_grid.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "base/report.hpp"

namespace orm {

namespace {

constexpr double lattice_tolerance = 1e-3;   // of the spacing
constexpr int fewest_lines = 3;
// Bounds the lines of each coordinate as well as the nodes of the whole lattice.
constexpr double most_nodes_per_point = 4.0;

// The lines of one coordinate of the points (`x` true: their x, else their
// y): the first line, the spacing and their number, or 0 lines when the
// values do not lie on evenly spaced lines.
struct Lines {
  double start = 0.0, step = 0.0;
  long long count = 0;
};

// Needs at least one point, since front() and back() are read; the caller's minimum of nine
// ensures it.
Lines lattice_lines(std::span<const double> xy, bool x) {
  const int nfield = pair_count(xy);
  std::vector<double> v(static_cast<std::size_t>(nfield));
  for (int j = 1; j <= nfield; ++j) v[static_cast<std::size_t>(j - 1)] = x ? x_of(xy, j) : y_of(xy, j);
  std::sort(v.begin(), v.end());
  const double lo = v.front(), extent = v.back() - lo;
  // Equal values span no lines. The negated comparison also turns away a NaN extent.
  if (!(extent > 0.0) || !std::isfinite(extent)) return {};
  // Values closer than this are taken for one line (coordinates written
  // with few digits scatter about their line); the smallest larger gap is
  // the spacing, refined over the whole extent.
  const double merge = 1e-5 * extent;
  double gap = extent;
  for (std::size_t i = 1; i < v.size(); ++i)
    if (v[i] - v[i - 1] > merge) gap = std::min(gap, v[i] - v[i - 1]);
  // The values 0, 0, 0.5, 1, 2 have extent 2 and smallest gap 0.5, so there are 5 lines with step
  // 0.5. The line at 1.5 holds no point, which is allowed.
  const double lines = std::round(extent / gap) + 1.0;
  if (lines < fewest_lines || lines > most_nodes_per_point * nfield) return {};
  const double step = extent / (lines - 1.0);
  // Every value, the merged ones included, is tested against the refined step. With lo = 0 and
  // step 0.5, 1.0004 gives i = 2.0008 and passes, while 1.001 gives 2.002 and rejects the whole
  // coordinate.
  for (const double x : v) {
    const double i = (x - lo) / step;
    if (std::fabs(i - std::round(i)) > lattice_tolerance) return {};
  }
  return {lo, step, static_cast<long long>(lines)};
}

// Without a format argument to_chars gives the shortest text that reads back to the same double,
// at most 24 characters, so the buffer suffices. A blank goes in only between numbers, so a tuple
// starts from an empty string.
void append_real(std::string& line, double value) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  if (!line.empty()) line += ' ';
  line.append(buf, end);
}

// One data array of the points: header, one tuple per node (written by
// `tuple`), end tag.
template <class Tuple>
void write_point_array(std::FILE* out, const char* head, const FieldLattice& g, const Tuple& tuple) {
  // The head must be the complete opening tag. The tuple function receives the 0-based point
  // index, or -1 at a blanked node, and has to handle both.
  put_line(out, head);
  const long long n = static_cast<long long>(g.nx) * g.ny;
  for (long long k = 0; k < n; ++k) put_line(out, tuple(g.point_at[static_cast<std::size_t>(k)]));
  put_line(out, "        </DataArray>");
}

}  // namespace

FieldLattice find_field_lattice(std::span<const double> xy) {
  FieldLattice g;
  const int nfield = pair_count(xy);
  if (nfield < fewest_lines * fewest_lines) return g;
  const Lines x = lattice_lines(xy, true), y = lattice_lines(xy, false);
  // Both coordinates can pass on their own and still span too many nodes: 100 points on 25 by 20
  // lines would need 500 nodes, above the limit of 400. The product is taken in double.
  if (x.count == 0 || y.count == 0 || static_cast<double>(x.count) * y.count > most_nodes_per_point * nfield) return g;
  g.nx = static_cast<int>(x.count);
  g.ny = static_cast<int>(y.count);
  g.x0 = x.start;
  g.y0 = y.start;
  g.hx = x.step;
  g.hy = y.step;
  g.point_at.assign(static_cast<std::size_t>(g.nx) * g.ny, -1);
  for (int j = 1; j <= nfield; ++j) {
    // The indices stay within the lattice because lattice_lines has checked that each coordinate
    // lies within a thousandth of a step of one of its lines.
    const long long i = std::llround((x_of(xy, j) - g.x0) / g.hx);
    const long long k = std::llround((y_of(xy, j) - g.y0) / g.hy);
    int& at = g.point_at[static_cast<std::size_t>(i + static_cast<long long>(g.nx) * k)];
    // A fresh lattice is returned because g is already partly filled here.
    if (at >= 0) return FieldLattice{};   // two points on one node
    at = j - 1;
  }
  g.found = true;
  return g;
}

void write_field_grid_file(std::FILE* out, const FieldLattice& g, const FieldPoints& points) {
  // Extents are inclusive node indices: nx = 5 and ny = 4 give "0 4 0 3 0 0", a single layer in z.
  const std::string extent = "0 " + std::to_string(g.nx - 1) + " 0 " + std::to_string(g.ny - 1) + " 0 0";
  std::string origin, spacing;
  append_real(origin, g.x0);
  append_real(origin, g.y0);
  append_real(origin, 0.0);
  append_real(spacing, g.hx);
  append_real(spacing, g.hy);
  append_real(spacing, 1.0);
  put_line(out, "<?xml version=\"1.0\"?>");
  put_line(out, "<VTKFile type=\"ImageData\" version=\"0.1\" byte_order=\"LittleEndian\">");
  put_line(out, "  <ImageData WholeExtent=\"" + extent + "\" Origin=\"" + origin + "\" Spacing=\"" + spacing + "\">");
  put_line(out, "    <Piece Extent=\"" + extent + "\">");
  put_line(out, "      <PointData Vectors=\"velocity\" Scalars=\"pressure\">");
  const char* const velocity_head =
      "        <DataArray type=\"Float64\" Name=\"velocity\" NumberOfComponents=\"3\" format=\"ascii\">";
  write_point_array(out, velocity_head, g, [&](int j) {
    if (j < 0) return std::string("0 0 0");
    // FieldPoints counts from 1, point_at from 0.
    const cplx v = points.velocity(j + 1);
    std::string line;
    append_real(line, v.real());
    append_real(line, v.imag());
    append_real(line, 0.0);
    return line;
  });
  write_point_array(out, "        <DataArray type=\"Float64\" Name=\"pressure\" format=\"ascii\">", g, [&](int j) {
    if (j < 0) return std::string("0");
    std::string line;
    append_real(line, points.pressure(j + 1));
    return line;
  });
  if (points.with_vorticity())
    write_point_array(out, "        <DataArray type=\"Float64\" Name=\"vorticity\" format=\"ascii\">", g, [&](int j) {
      if (j < 0) return std::string("0");
      std::string line;
      append_real(line, points.vorticity(j + 1));
      return line;
    });
  write_point_array(out, "        <DataArray type=\"UInt8\" Name=\"vtkGhostType\" format=\"ascii\">", g,
                    [](int j) { return std::string(j < 0 ? "2" : "0"); });
  // A blanked node holds -1, so adding 1 gives its number 0 without a separate case.
  write_point_array(out, "        <DataArray type=\"Int32\" Name=\"number\" format=\"ascii\">", g,
                    [](int j) { return std::to_string(j + 1); });
  put_line(out, "      </PointData>");
  put_line(out, "      <CellData>");
  put_line(out, "      </CellData>");
  put_line(out, "    </Piece>");
  put_line(out, "  </ImageData>");
  put_line(out, "</VTKFile>");
}

}  // namespace orm
