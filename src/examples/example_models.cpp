#include "examples/example_models.hpp"

#include "examples/model_parts.hpp"

#include "base/constants.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "model/geometry.hpp"
#include "model/model_checks.hpp"
#include "base/report.hpp"
#include "tree/leaf_rule.hpp"
#include "tree/quadtree.hpp"

namespace orm {

namespace {


// ---------------------------------------------------------------------------
// Circular Couette flow. Fluid between an inner circle of radius R1 turning
// at angular velocity omega and a fixed outer circle of radius R2. The exact
// flow is purely azimuthal, u_theta = A r + B / r, with
//   A = -omega R1^2 / (R2^2 - R1^2),   B = omega R1^2 R2^2 / (R2^2 - R1^2),
// i.e. u = (A + B / r^2) (-y, x), and a constant pressure.
// The outer radius 1 is the degenerate scale of the boundary equation (see
// the cylinder below): a uniform traction on the outer circle is invisible
// to it. The data of this flow are symmetric under the rotations of the
// polygons, which a uniform vector is not, so the solver does not pick that
// component up and the field velocities still converge to the exact ones.
constexpr double couette_r1 = 0.5, couette_r2 = 1.0, couette_omega = 1.0;

std::pair<double, double> couette_velocity(double x, double y) {
  const double d = couette_r2 * couette_r2 - couette_r1 * couette_r1;
  const double a = -couette_omega * couette_r1 * couette_r1 / d;
  const double b = couette_omega * couette_r1 * couette_r1 * couette_r2 * couette_r2 / d;
  const double g = a + b / (x * x + y * y);
  return {-g * y, g * x};
}

// ---------------------------------------------------------------------------
// Plane Poiseuille flow in the channel 0 <= x <= 2, 0 <= y <= 1 driven by the
// pressure gradient -G: u = G / (2 mu) y (1 - y), v = 0, p = p0 - G x. The
// stress is sigma_xx = sigma_yy = -p, sigma_xy = G (1 - 2y) / 2, so the
// traction t = sigma.n on the inlet (n = (-1, 0)) is (p0, -G (1 - 2y) / 2)
// and on the outlet (n = (1, 0)) is (-(p0 - 2G), G (1 - 2y) / 2).
// The constants G, p0 and the channel size are in model_parts.hpp.
std::pair<double, double> poiseuille_velocity(double visc, double, double y) {
  return {poiseuille_g / (2.0 * visc) * y * (channel_height - y), 0.0};
}

// ---------------------------------------------------------------------------
// A cylinder of radius a = R1 translating with velocity U e_x inside a fixed
// concentric circle of radius b = R2. With the stream function
// psi = f(r) sin(theta) (u_r = psi_theta / r, u_theta = -psi_r), Stokes flow
// requires f = A r^3 + B r + C r ln r + D / r, and the walls require
// f(a) = U a, f'(a) = U, f(b) = 0, f'(b) = 0. With
//   W = (a^2 + b^2) ln(b/a) - (b^2 - a^2):
//   A = U / (2W),  B = U (2 (a^2 + b^2) ln b + a^2 - b^2) / (2W),
//   C = -U (a^2 + b^2) / W,  D = -U a^2 b^2 / (2W).
// Only the term C r ln r carries a net force: together with part of B r it
// is the flow of a point force F on the fluid, psi = F/(4 pi mu) (r - r ln r)
// sin(theta), whose velocity is F/(4 pi mu) (-ln r I + x x / r^2). The
// force of the fluid on the cylinder is minus the force the cylinder exerts
// on the fluid, so per unit length
//   Fx = 4 pi mu C = -4 pi mu U / (ln(b/a) - (b^2 - a^2) / (b^2 + a^2)),  Fy = 0,
// which depends on the ratio b/a only; for b/a = 4, U = 1, mu = 1:
// Fx = -24.936173366678336 (checked against the integral of sigma.e_r over
// the cylinder).
//
// Radii a = 0.5, b = 2 rather than 0.25 and 1: the Stokeslet of the boundary
// equation, -(ln r + 1/2) I + r r / r^2, turns a uniform traction on a circle
// of radius R into the uniform velocity -(R ln R)/(2 mu) times that traction
// inside it, which vanishes for R = 1. An outer circle of radius 1 therefore
// leaves its tractions free up to a constant vector; the force on the
// cylinder does not notice, but the field velocities take up an arbitrary
// uniform offset.
constexpr double cylinder_r1 = 0.5, cylinder_r2 = 2.0, cylinder_u = 1.0;
constexpr int cylinder_outer_elements = 600;   // the body starts at element 601

struct CylinderCoefficients {
  double a, b, c, d;
};

CylinderCoefficients cylinder_coefficients() {
  const double a2 = cylinder_r1 * cylinder_r1, b2 = cylinder_r2 * cylinder_r2;
  const double w = (a2 + b2) * std::log(cylinder_r2 / cylinder_r1) - (b2 - a2);
  return {cylinder_u / (2.0 * w), cylinder_u * (2.0 * (a2 + b2) * std::log(cylinder_r2) + a2 - b2) / (2.0 * w),
          -cylinder_u * (a2 + b2) / w, -cylinder_u * a2 * b2 / (2.0 * w)};
}

std::pair<double, double> cylinder_velocity(double x, double y) {
  const CylinderCoefficients k = cylinder_coefficients();
  const double r = std::hypot(x, y), c = x / r, s = y / r;
  const double f = k.a * r * r * r + k.b * r + k.c * r * std::log(r) + k.d / r;
  const double fp = 3.0 * k.a * r * r + k.b + k.c * (std::log(r) + 1.0) - k.d / (r * r);
  const double ur = f * c / r, ut = -fp * s;
  return {ur * c - ut * s, ur * s + ut * c};
}

double cylinder_force_x(double visc) {
  const double a2 = cylinder_r1 * cylinder_r1, b2 = cylinder_r2 * cylinder_r2;
  return -4.0 * pi * visc * cylinder_u / (std::log(cylinder_r2 / cylinder_r1) - (b2 - a2) / (b2 + a2));
}


}  // namespace

bool has_exact_flow(ExampleKind kind) {
  return kind == ExampleKind::couette || kind == ExampleKind::poiseuille || kind == ExampleKind::cylinder ||
         kind == ExampleKind::half_channel || kind == ExampleKind::slip_channel;
}

std::pair<double, double> exact_velocity(ExampleKind kind, double visc, double x, double y) {
  switch (kind) {
    case ExampleKind::couette: return couette_velocity(x, y);
    case ExampleKind::poiseuille: return poiseuille_velocity(visc, x, y);
    case ExampleKind::cylinder: return cylinder_velocity(x, y);
    case ExampleKind::half_channel: return poiseuille_velocity(visc, x, y);
    case ExampleKind::slip_channel: return {std::sqrt(0.5), std::sqrt(0.5)};
    case ExampleKind::channel:
    case ExampleKind::cavity:
    case ExampleKind::random_channel:
    case ExampleKind::cloud:
    case ExampleKind::periodic_array: break;
  }
  const double none = std::numeric_limits<double>::quiet_NaN();
  return {none, none};
}

// Both circles carry the exact velocity of the analytic flow at their element
// midpoints (which lie slightly inside the circles), so the flow of the
// polygonal model is the analytic flow itself and the computed velocities
// converge to the exact ones at second order in the element size.
ExampleModel couette_model(int n, const ModelOptions& options) {
  ExampleModel m = empty_model(ExampleKind::couette, options);
  m.title = "Couette flow: inner circle R1=0.5 turning at omega=1, outer circle R2=1 fixed";
  add_closed_polygon(m, circle_points(couette_r2, n, true, options), velocity_bc(couette_velocity));
  add_closed_polygon(m, circle_points(couette_r1, n, false, options), velocity_bc(couette_velocity));
  add_radial_field_points(m, 0.3, {0.6, 0.675, 0.75, 0.825, 0.9});
  m.notes =
      "Circular Couette flow between an inner circle R1 = 0.5 turning at omega = 1 (counter-clockwise)\n"
      "and a fixed outer circle R2 = 1; outer circle elements 1..n counter-clockwise, inner circle\n"
      "elements n+1..2n clockwise; every element prescribes the exact velocity at its midpoint.\n"
      "Exact: u_theta = A r + B/r, A = -omega R1^2/(R2^2 - R1^2) = -1/3, B = omega R1^2 R2^2/(R2^2 - R1^2) = 1/3;\n"
      "constant pressure. Torque on the inner circle per unit length: -4 pi mu B = -4.18879 mu.\n";
  return m;
}

// Walls carry zero velocity; inlet and outlet carry the exact tractions at
// their element midpoints. The perimeter (length 6) is traversed counter-
// clockwise from (0, 0): bottom wall, outlet, top wall, inlet, with n / 3
// elements on each wall and the rest shared by inlet and outlet.
ExampleModel poiseuille_model(int n, const ModelOptions& options) {
  ExampleModel m = empty_model(ExampleKind::poiseuille, options);
  m.title = "Poiseuille flow in the channel 0<x<2, 0<y<1, pressure p = 2 - x";
  add_channel_boundary(m, n, OpenEnds::poiseuille_tractions);
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{
           {0.5, 0.25}, {1.0, 0.5}, {1.5, 0.75}, {1.0, 0.1}, {1.0, 0.9}})
    add_field_point(m, x, y);
  m.notes =
      "Plane Poiseuille flow in the channel 0 <= x <= 2, 0 <= y <= 1, boundary counter-clockwise from (0,0):\n"
      "bottom wall, outlet x = 2, top wall, inlet x = 0. Walls: zero velocity (codes 1.0); inlet and outlet:\n"
      "exact tractions at the element midpoints (codes 2.0), t = sigma.n with the outward normal.\n"
      "Exact: u = G/(2 mu) y (1 - y), v = 0, p = p0 - G x with G = 1, p0 = 2;\n"
      "inlet traction (2, -(1 - 2y)/2), outlet traction (0, (1 - 2y)/2).\n"
      "There is no body: with more than 600 elements the reported force sums a part of the walls.\n";
  return m;
}

// The outer circle comes first with exactly 600 elements, so the cylinder is
// the body of the force report (elements 601 on).
ExampleModel cylinder_model(int n, const ModelOptions& options) {
  ExampleModel m = empty_model(ExampleKind::cylinder, options);
  m.title = "Cylinder R1=0.5 translating with velocity (1,0) inside a fixed circle R2=2";
  add_closed_polygon(m, circle_points(cylinder_r2, cylinder_outer_elements, true, options),
                     [](double, double, double, double) { return ElementBc{1.0, 1.0, 0.0, 0.0}; });
  add_closed_polygon(m, circle_points(cylinder_r1, n, false, options),
                     [](double, double, double, double) { return ElementBc{1.0, 1.0, cylinder_u, 0.0}; });
  add_radial_field_points(m, 0.7, {0.6, 0.8, 1.0, 1.4, 1.8});
  m.has_body = true;
  m.exact_fx = cylinder_force_x(m.visc);
  m.exact_fy = 0.0;
  m.notes =
      "A cylinder of radius a = 0.5 translating with U = (1, 0) inside a fixed concentric circle of\n"
      "radius b = 2. Outer circle: elements 1..600 counter-clockwise, zero velocity; cylinder: elements\n"
      "601..600+n clockwise, velocity (1, 0); all codes 1.0.\n"
      "Exact: stream function psi = f(r) sin(theta), f = A r^3 + B r + C r ln r + D/r with\n"
      "W = (a^2+b^2) ln(b/a) - (b^2-a^2), A = U/(2W), B = U (2(a^2+b^2) ln b + a^2 - b^2)/(2W),\n"
      "C = -U (a^2+b^2)/W, D = -U a^2 b^2/(2W). Force of the fluid on the cylinder per unit length:\n"
      "Fx = -4 pi mu U / (ln(b/a) - (b^2-a^2)/(b^2+a^2)) = -24.936173366678336 mu, Fy = 0.\n";
  return m;
}

// The outer boundary is the Poiseuille channel with exactly 600 elements, so
// the cylinders are elements 601 on and the force reported is the total
// force of the fluid on all of them. Cylinder (i, j), i, j = 0 .. k-1, is
// centred at (0.5 + (i + 1/2)/k, (j + 1/2)/k) with radius 1/(4k): the array
// fills the middle square 0.5 <= x <= 1.5 of the channel, neighbouring
// cylinders are 1/(2k) apart and the outer ones 1/(4k) from the walls. The
// cylinders follow one another row by row from the bottom, each clockwise
// from its rightmost point, at rest (codes 1.0, velocity 0). The inlet and
// outlet carry the pressure of the undisturbed Poiseuille flow (normal
// traction, pressure drop 2) and a zero tangential velocity; the cylinders
// slow the flow down, so the shear traction of the full Poiseuille flow would
// drive a spurious flow along the inlet and outlet.
ExampleModel channel_model(int k, int m_per_cylinder, const ModelOptions& options) {
  ExampleModel m = empty_model(ExampleKind::channel, options);
  const double radius = 0.25 / k;
  char title[128];
  std::snprintf(title, sizeof title, "Channel 0<x<2, 0<y<1, %dx%d cylinders r=%.4g, inlet/outlet pressure p=2-x", k,
                k, radius);
  m.title = title;
  add_channel_boundary(m, 600, OpenEnds::pressure_and_parallel_flow);
  for (int j = 0; j < k; ++j) {
    for (int i = 0; i < k; ++i) {
      const double cx = 0.5 + (i + 0.5) / k, cy = (j + 0.5) / k;
      std::vector<double> p = circle_points(radius, m_per_cylinder, false, options);
      for (std::size_t q = 0; q < p.size(); q += 2) {
        p[q] += cx;
        p[q + 1] += cy;
      }
      add_closed_polygon(m, p, [](double, double, double, double) { return ElementBc{1.0, 1.0, 0.0, 0.0}; });
    }
  }
  for (int q = 1; q <= 9; ++q) add_field_point(m, 1.75, 0.1 * q);
  char notes[1024];
  std::snprintf(notes, sizeof notes,
                "Channel 0 <= x <= 2, 0 <= y <= 1: elements 1..600 counter-clockwise from (0,0) (bottom wall 200,\n"
                "outlet 100, top wall 200, inlet 100); walls at rest; inlet and outlet with the normal traction of\n"
                "the Poiseuille flow p = 2 - x, u = y (1 - y)/(2 mu) (t_x = -p n_x, code 2.0) and v = 0 (code 1.0).\n"
                "A %d x %d array of fixed cylinders of radius %.17g in the square 0.5 <= x <= 1.5: elements\n"
                "601..%d, %d per cylinder, row by row from the bottom, each clockwise (codes 1.0, velocity 0).\n"
                "The force reported is the total force of the fluid on all cylinders. No exact solution.\n",
                k, k, radius, m.nelem(), m_per_cylinder);
  m.notes = notes;
  m.field_notes = "The field points are a profile across the channel at x = 1.75.\n";
  return m;
}

// Counter-clockwise from (0, 0): bottom, right wall, lid, left wall, n / 4
// elements on each side and the rest on the lid. Every element prescribes
// its velocity: (1, 0) on the lid, zero elsewhere; the lid's end elements
// meet the walls at the two singular corners of the flow.
ExampleModel cavity_model(int n, const ModelOptions& options) {
  ExampleModel m = empty_model(ExampleKind::cavity, options);
  m.title = "Lid-driven square cavity 0<x<1, 0<y<1, lid y=1 moving with velocity (1,0)";
  const int n_side = n / 4, n_lid = n - 3 * n_side;
  std::vector<double> p;
  for (int i = 0; i < n_side; ++i) p.insert(p.end(), {1.0 * i / n_side, 0.0});
  for (int i = 0; i < n_side; ++i) p.insert(p.end(), {1.0, 1.0 * i / n_side});
  for (int i = 0; i < n_lid; ++i) p.insert(p.end(), {1.0 - 1.0 * i / n_lid, 1.0});
  for (int i = 0; i < n_side; ++i) p.insert(p.end(), {0.0, 1.0 - 1.0 * i / n_side});
  add_closed_polygon(m, p, [](double, double ym, double, double) {
    return ElementBc{1.0, 1.0, ym == 1.0 ? 1.0 : 0.0, 0.0};
  });
  for (int q = 1; q <= 9; ++q) add_field_point(m, 0.5, 0.1 * q);
  char notes[768];
  std::snprintf(notes, sizeof notes,
                "Lid-driven cavity: the square 0 <= x, y <= 1, elements 1..%d counter-clockwise from (0,0):\n"
                "bottom, right wall, lid y = 1, left wall. Lid velocity (1, 0), walls at rest, all codes 1.0.\n"
                "No exact solution. Every condition is a velocity, so the pressure level and the tractions are\n"
                "free up to c*n. No body: with more than 600 elements the reported force sums a part of the walls.\n",
                m.nelem());
  m.notes = notes;
  m.field_notes = "The field points are the vertical centre line x = 0.5.\n";
  return m;
}


double recommended_beta(const ExampleModel& model) {
  std::vector<double> node_xy = model.node_xy;
  std::vector<int> elem_nodes = model.elem_nodes;
  return 0.1 * median_element_length(ModelView{model.nelem(), node_xy, elem_nodes, {}, {}, {}});
}

ControlValues control_values_for(const ExampleModel& model) {
  ControlValues c;
  const int n = model.nelem();
  // Deeper trees for large models keep the leaves near maxel elements.
  c.nlevmx = std::clamp(static_cast<int>(std::bit_width(static_cast<unsigned>(n))), 10, 15);

  std::vector<double> node_xy = model.node_xy, elem_mid(2 * n), elem_normal(2 * n);
  std::vector<int> elem_nodes = model.elem_nodes;
  const ModelView view{n, node_xy, elem_nodes, elem_mid, elem_normal, {}};
  const Square square = compute_element_geometry(view, "the generated model");

  // Capacities no tree of this model can exceed; every element lies in one leaf.
  const int ncell_bound = quadtree_cell_bound(n, c.maxel, c.nlevmx);
  std::vector<int> elem_order(n), cell_pos(ncell_bound), level_start(c.nlevmx + 2), cell_first(ncell_bound),
      cell_count(ncell_bound), cell_parent(ncell_bound), leaf_table(1 + 3 * std::max(n, 1));
  const Report silent{nullptr, nullptr};
  TreeView tree{elem_order, cell_pos, level_start, cell_first, cell_count, cell_parent, 0, c.maxel, square};
  build_quadtree(view, {c.maxel, c.nlevmx, ncell_bound, std::max(n, 1), INT_MAX}, tree, leaf_table, silent);
  const int nlevel = tree.nlevel;

  const long long ncell = level_start[nlevel + 1] - 1;
  const LeafTable leaves{leaf_table};
  const int nleaf = leaves.nleaf();
  long long nblock = 0;   // reals of all leaf blocks, 4 c^2 per leaf of c elements
  for (int k = 1; k <= nleaf; ++k) {
    const long long count = tree.count(leaves.cell(k));
    nblock += 4 * count * count;
  }
  c.ncellmx = with_margin(ncell);
  c.nleafmx = with_margin(nleaf);
  c.nwksz = with_margin(nblock);
  return c;
}

ControlParameters control_parameters_of(const ControlValues& c) {
  ControlParameters cp;
  cp.maxel = c.maxel;
  cp.nlevmx = c.nlevmx;
  cp.nexp = c.nexp;
  cp.nexpl = c.nexpl;
  cp.tol = c.tol;
  cp.maxia = c.maxia;
  cp.ncellmx = c.ncellmx;
  cp.nleafmx = c.nleafmx;
  cp.kdim = c.kdim;
  cp.nwksz = c.nwksz;
  return cp;
}

std::string control_file_text(const ControlValues& c) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%d %d %d %d %s   maxel nlevmx nexp nexpl tol\n", c.maxel, c.nlevmx, c.nexp,
                c.nexpl, real_text(c.tol).c_str());
  std::string text = buf;
  std::snprintf(buf, sizeof buf, "%d %d %d %d %d   maxia ncellmx nleafmx kdim nwksz\n", c.maxia, c.ncellmx,
                c.nleafmx, c.kdim, c.nwksz);
  text += buf;
  if (c.nsteps > 0) {
    std::snprintf(buf, sizeof buf, "%d %s %d   nsteps dt every\n", c.nsteps, real_text(c.dt).c_str(), c.every);
    text += std::string("2   preconditioner (multilevel)\n") + buf;
  }
  return text;
}

std::string model_file_text(const ExampleModel& m) {
  const int nelem = m.nelem(), nfield = m.nfield();
  std::string t = m.title.substr(0, 78) + "\n";
  t += std::to_string(nelem) + " " + std::to_string(nfield) + " " + real_text(m.visc) + "   nelem nfield visc\n";
  t += real_text(m.alpha) + " " + real_text(m.beta) + "   alpha beta\n";
  t += "Nodes: label x y\n";
  for (int i = 1; i <= nelem; ++i) {
    const cplx p = m.node(i);
    t += std::to_string(i) + " " + real_text(p.real()) + " " + real_text(p.imag()) + "\n";
  }
  t += "Elements: label node1 node2 typex typey valuex valuey\n";
  for (int e = 1; e <= nelem; ++e) {
    const std::span<const double, 4> bc = m.condition(e);
    t += std::to_string(e) + " " + std::to_string(m.first_node(e)) + " " + std::to_string(m.second_node(e)) + " " +
         code_text(bc[0]) + " " + code_text(bc[1]) + " " + real_text(bc[2]) + " " + real_text(bc[3]) + "\n";
  }
  if (nfield > 0) {
    t += "Field points: label x y\n";
    for (int j = 1; j <= nfield; ++j) {
      const cplx p = m.field_point(j);
      t += std::to_string(j) + " " + real_text(p.real()) + " " + real_text(p.imag()) + "\n";
    }
  }
  t += m.sections;
  if (!m.normal_tangential.empty()) {
    t += "Normal-tangential: label first last\n";
    for (std::size_t k = 0; k < m.normal_tangential.size(); ++k)
      t += std::to_string(k + 1) + " " + std::to_string(m.normal_tangential[k].first) + " " +
           std::to_string(m.normal_tangential[k].second) + "\n";
  }
  return t;
}

}  // namespace orm
