// Accuracy of the fast operator wherever the model sits: the same model
// centred at the origin, shifted far away, scaled to tiny and huge units, and
// with strongly graded elements, each compared with the dense matrix of the
// same discretisation at several expansion orders.
//
// For every model and order p (nexp = nexpl = p) it prints
//   op   ||A_fmm x - A_dense x|| / ||A_dense x|| for a random x, and
//   solve ||x_gmres - x_dense|| / ||x_dense|| for the model's own system
//        (GMRES to a relative residual of 1e-13, dense LU for the reference).
//
// Usage: fmm_error_table [p ...]   (default 10 20 30 40 60)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/views.hpp"
#include "dense/blas_lapack.hpp"
#include "examples/prepared_block.hpp"
#include "model/roles.hpp"
#include "operator/dense_operator.hpp"
#include "solver/boundary_system.hpp"

namespace {

constexpr double two_pi = 6.283185307179586;

struct Model {
  std::vector<double> node_xy;   // x, y per node
  std::vector<int> elem_nodes;   // first, second node per element
  std::vector<double> elem_bc;   // type x, type y, value x, value y per element
  double visc = 1.0, alpha = 1.0, beta = 0.5;
  int nelem() const { return static_cast<int>(elem_nodes.size() / 2); }
};

// A closed loop through the points (x, y), joined in order; every element
// gets the condition (type, type, vx, vy) computed from its midpoint.
void add_loop(Model& m, const std::vector<double>& pts, double type,
              const std::function<std::pair<double, double>(double, double)>& value) {
  const int base = m.nelem();
  const int n = static_cast<int>(pts.size() / 2);
  for (int i = 0; i < n; ++i) {
    m.node_xy.push_back(pts[2 * i]);
    m.node_xy.push_back(pts[2 * i + 1]);
  }
  for (int i = 0; i < n; ++i) {
    const int a = base + i + 1, b = base + (i + 1) % n + 1;
    m.elem_nodes.push_back(a);
    m.elem_nodes.push_back(b);
    const double xm = 0.5 * (pts[2 * i] + pts[2 * ((i + 1) % n)]);
    const double ym = 0.5 * (pts[2 * i + 1] + pts[2 * ((i + 1) % n) + 1]);
    const auto [vx, vy] = value(xm, ym);
    m.elem_bc.insert(m.elem_bc.end(), {type, type, vx, vy});
  }
}

// Points on a circle; the angular steps are proportional to `weights`
// (uniform when all are equal); clockwise when `cw`.
std::vector<double> circle(double r, double cx, double cy, const std::vector<double>& weights, bool cw) {
  double total = 0.0;
  for (double w : weights) total += w;
  std::vector<double> pts;
  double phi = 0.0;
  for (double w : weights) {
    pts.push_back(cx + r * std::cos(cw ? -phi : phi));
    pts.push_back(cy + r * std::sin(cw ? -phi : phi));
    phi += two_pi * w / total;
  }
  return pts;
}

// The velocity of a Stokeslet of strength f at s (unit viscosity) at (x, y).
std::pair<double, double> stokeslet(double x, double y, double sx, double sy, double fx, double fy) {
  const double rx = x - sx, ry = y - sy, r2 = rx * rx + ry * ry;
  const double lr = -0.5 * std::log(r2), rf = (rx * fx + ry * fy) / r2;
  return {(lr * fx + rf * rx) / (4.0 * M_PI), (lr * fy + rf * ry) / (4.0 * M_PI)};
}

// A traction-free circle of radius 2 (600 elements, fluid inside) around a
// body of radius 0.5 (150 elements) whose wall moves with the velocity of a
// Stokeslet placed inside it. `inner_weights` sets the body's element lengths.
Model annulus(const std::vector<double>& inner_weights) {
  Model m;
  add_loop(m, circle(2.0, 0.0, 0.0, std::vector<double>(600, 1.0), false), 2.0,
           [](double, double) { return std::pair{0.0, 0.0}; });
  add_loop(m, circle(0.5, 0.0, 0.0, inner_weights, true), 1.0,
           [](double x, double y) { return stokeslet(x, y, 0.1, -0.05, 1.0, 0.4); });
  return m;
}

// Element lengths of the body graded 1:1000 (smallest at angle 0, largest
// opposite), smoothly along the circle.
std::vector<double> graded_weights(int n) {
  std::vector<double> w(n);
  for (int i = 0; i < n; ++i) w[i] = std::pow(1000.0, 1.0 - std::fabs(2.0 * (i + 0.5) / n - 1.0));
  return w;
}

// The model moved by (dx, dy) after scaling its lengths by `scale`. The
// traction equation's weight beta carries a length (it weighs tractions
// against velocities), so it is scaled too and the system keeps its balance.
Model transformed(Model m, double scale, double dx, double dy) {
  m.beta *= scale;
  for (std::size_t i = 0; i < m.node_xy.size(); i += 2) {
    m.node_xy[i] = m.node_xy[i] * scale + dx;
    m.node_xy[i + 1] = m.node_xy[i + 1] * scale + dy;
  }
  return m;
}

// The work block of a run on model m with nexp = nexpl = p, geometry and tree built.
using Block = orm::RunBlock;

Block make_block(const Model& model, int p) {
  orm::ControlParameters cp;
  const int nelem = model.nelem();
  cp.maxel = 8;
  cp.nlevmx = 15;
  cp.nexp = cp.nexpl = p;
  cp.tol = 1e-13;
  cp.ncellmx = 4 * nelem + 100;
  cp.nleafmx = nelem + 100;
  cp.kdim = 50;
  cp.nwksz = 4 * cp.maxel * cp.maxel * cp.nleafmx;
  orm::ModelHeader mh;
  mh.nelem = nelem;
  mh.visc = model.visc;
  mh.alpha = model.alpha;
  mh.beta = model.beta;
  return orm::prepare_model_block({model.node_xy, model.elem_nodes, model.elem_bc}, cp, mh);
}

double relative_error(const std::vector<double>& a, const std::vector<double>& b) {
  double num = 0.0, den = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    num += (a[i] - b[i]) * (a[i] - b[i]);
    den += b[i] * b[i];
  }
  return std::sqrt(num / den);
}

struct Errors {
  double op = 0.0, solve = 0.0;
};

// Dense reference of one model: matrix (tree order), a random vector, its
// image, and the solution of the model's own system.
struct Reference {
  std::vector<double> x, ax, solution;
};

Reference reference(const Model& model) {
  Block blk = make_block(model, 10);
  const orm::WorkBlock& wb = blk.wb;
  const int n = 2 * wb.nelem();
  const orm::ModelView mv = orm::model_view(wb);
  const std::vector<std::uint8_t> roles = orm::unknown_roles(mv);
  std::vector<double> a = orm::dense_operator(mv, orm::tree_view(wb), orm::equation_constants(wb), roles);
  Reference ref;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  ref.x.resize(n);
  for (double& v : ref.x) v = u(rng);
  ref.ax.assign(n, 0.0);
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r) ref.ax[r] += a[static_cast<std::size_t>(c) * n + r] * ref.x[c];
  std::vector<double> b(n, 0.0);
  {
    // b = -A' v with A' the dense operator under the exchanged roles.
    const auto bc = wb.elem_bc();
    const std::vector<double> as =
        orm::dense_operator(mv, orm::tree_view(wb), orm::equation_constants(wb), orm::exchanged_roles(roles));
    std::vector<double> v(n);
    const auto order = wb.elem_order();
    for (int j = 0; j < wb.nelem(); ++j) {
      v[2 * j] = bc[4 * (order[j] - 1) + 2];
      v[2 * j + 1] = bc[4 * (order[j] - 1) + 3];
    }
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < n; ++r) b[r] -= as[static_cast<std::size_t>(c) * n + r] * v[c];
  }
  std::vector<int> piv(n);
  if (orm::lapack::getrf(a, n, n, piv) != 0 || orm::lapack::getrs(a, n, n, piv, b) != 0) {
    std::fprintf(stderr, "dense solve failed\n");
    std::exit(1);
  }
  ref.solution = b;
  return ref;
}

Errors fast_errors(const Model& model, const Reference& ref, int p) {
  Block blk = make_block(model, p);
  const orm::WorkBlock& wb = blk.wb;
  const int n = 2 * wb.nelem();
  Errors e;
  // The leaf-block preconditioner alone: the figures are the operator's.
  orm::SystemOptions options;
  options.preconditioner = orm::PreconditionerKind::leaf_blocks;
  orm::BoundarySystem sys = orm::build_boundary_system(wb, options);
  std::vector<double> y(n);
  orm::apply_operator(sys.op, ref.x, y);
  e.op = relative_error(y, ref.ax);
  orm::solve(sys, orm::run_solve_options(sys, orm::Report{nullptr, nullptr}));
  e.solve = relative_error(std::vector<double>(wb.t_bnd().begin(), wb.t_bnd().end()), ref.solution);
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> orders;
  for (int i = 1; i < argc; ++i) orders.push_back(std::atoi(argv[i]));
  if (orders.empty()) orders = {10, 20, 30, 40, 60};

  const Model base = annulus(std::vector<double>(150, 1.0));
  struct Case {
    const char* name;
    Model model;
  };
  const Case cases[] = {
      {"centred", base},
      {"shifted (1e3, 1e3)", transformed(base, 1.0, 1e3, 1e3)},
      {"shifted (1e6, -1e6)", transformed(base, 1.0, 1e6, -1e6)},
      {"scaled 1e-6", transformed(base, 1e-6, 0.0, 0.0)},
      {"scaled 1e6", transformed(base, 1e6, 0.0, 0.0)},
      {"body graded 1:1000", annulus(graded_weights(150))},
  };
  std::printf("annulus: traction-free circle r = 2 (600 elements) around a body r = 0.5 (150 elements)\n"
              "driven by a Stokeslet; alpha 1, beta 0.5 (times the length scale), maxel 8;\n"
              "relative errors against the dense matrix\n\n");
  std::printf("%-22s", "model");
  for (int p : orders) std::printf("   p=%-3d op / solve   ", p);
  std::printf("\n");
  for (const Case& c : cases) {
    const Reference ref = reference(c.model);
    std::printf("%-22s", c.name);
    std::fflush(stdout);
    for (int p : orders) {
      const Errors e = fast_errors(c.model, ref, p);
      std::printf("   %8.1e / %8.1e", e.op, e.solve);
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  return 0;
}
