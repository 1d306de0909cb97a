// The multilevel preconditioner against the two-level one: iteration counts,
// set-up and solve times and the memory of the coarse data, on the models
// whose counts climbed with the number of bodies or under refinement.
// GMRES(kdim 30), 2 threads unless OMP_NUM_THREADS says otherwise, maxel 10,
// nexp = nexpl = 20.
//
//   multilevel_bench channels [K ...]   k x k cylinders of 12 and of 100 elements in the
//                                       generator's channel (600 wall elements), tol 1e-6
//   multilevel_bench channel K M [two]  one such model (two: the two-level one as well)
//   multilevel_bench box                a cylinder between walls in a closed box refined
//                                       from 600 to 19 200 elements, tol 1e-8, beta 0 and 0.1 h
//   multilevel_bench bearing            a rotating cylinder in an eccentric one, refined, tol 1e-8
//   multilevel_bench bodies             1 to 400 bodies at 10^4 elements, tol 1e-6: time ratio
//                                       multilevel / two-level
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/solve_driver.hpp"
#include "base/views.hpp"
#include "examples/example_models.hpp"
#include "examples/prepared_block.hpp"
#include "solver/boundary_system.hpp"
#include "krylov/gmres.hpp"
#include "operator/apply_operator.hpp"

namespace {

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }
double peak_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss / 1024.0;
}

struct Model {
  std::vector<double> node_xy, elem_bc;
  std::vector<int> elem_nodes;
  double alpha = 1.0, beta = 0.0;
  int nelem() const { return static_cast<int>(elem_nodes.size() / 2); }
  // A closed polygon of points with one boundary condition per element.
  void loop(const std::vector<std::pair<double, double>>& pts, auto&& bc) {
    const int base = static_cast<int>(node_xy.size() / 2), np = static_cast<int>(pts.size());
    for (int i = 0; i < np; ++i) {
      node_xy.insert(node_xy.end(), {pts[i].first, pts[i].second});
      elem_nodes.insert(elem_nodes.end(), {base + i + 1, base + (i + 1) % np + 1});
      const auto [code, vx, vy] = bc(pts[i], pts[(i + 1) % np]);
      elem_bc.insert(elem_bc.end(), {code, code, vx, vy});
    }
  }
};

Model from_example(const orm::ExampleModel& m) {
  Model out;
  out.node_xy = m.node_xy;
  out.elem_nodes = m.elem_nodes;
  out.elem_bc = m.elem_bc;
  out.alpha = m.alpha;
  out.beta = m.beta;
  return out;
}

std::vector<std::pair<double, double>> circle(int n, double r, double cx, double cy, bool clockwise) {
  std::vector<std::pair<double, double>> p;
  for (int i = 0; i < n; ++i) {
    const double phi = (clockwise ? -1.0 : 1.0) * 6.283185307179586 * i / n;
    p.push_back({cx + r * std::cos(phi), cy + r * std::sin(phi)});
  }
  return p;
}

// The box [-1.5, 1.5] x [-0.5, 0.5] with `walls` elements of equal length at
// rest (counter-clockwise) around a cylinder of radius 0.25 at the centre
// moving with velocity (1, 0), m elements (clockwise).
Model box_model(int walls, int m) {
  Model b;
  std::vector<std::pair<double, double>> pts;
  const int nx = walls * 3 / 8, ny = walls / 8;
  for (int i = 0; i < nx; ++i) pts.push_back({-1.5 + 3.0 * i / nx, -0.5});
  for (int i = 0; i < ny; ++i) pts.push_back({1.5, -0.5 + 1.0 * i / ny});
  for (int i = 0; i < nx; ++i) pts.push_back({1.5 - 3.0 * i / nx, 0.5});
  for (int i = 0; i < ny; ++i) pts.push_back({-1.5, 0.5 - 1.0 * i / ny});
  b.loop(pts, [](auto, auto) { return std::tuple{1.0, 0.0, 0.0}; });
  b.loop(circle(m, 0.25, 0.0, 0.0, true), [](auto, auto) { return std::tuple{1.0, 1.0, 0.0}; });
  return b;
}

// A journal bearing: the outer circle of radius 1 at rest (n elements,
// counter-clockwise), the inner one of radius 0.5 centred at (0.2, 0)
// turning at unit angular speed (n / 2 elements, clockwise).
Model bearing_model(int n) {
  Model b;
  b.loop(circle(n, 1.0, 0.0, 0.0, false), [](auto, auto) { return std::tuple{1.0, 0.0, 0.0}; });
  b.loop(circle(n / 2, 0.5, 0.2, 0.0, true), [](auto a, auto c) {
    const double x = 0.5 * (a.first + c.first) - 0.2, y = 0.5 * (a.second + c.second);
    return std::tuple{1.0, -y, x};
  });
  return b;
}

struct Outcome {
  int iter = 0, ierr = 0;
  double setup = 0.0, solve = 0.0, megabytes = 0.0;
  std::string dims;
};

enum class Kind { two_level, multilevel };

// Overrides of the multilevel options from the environment, for trying
// settings: ML_WALL_MEMBERS, ML_BODY_MEMBERS and ML_WHOLE_BODY (the finest groups), ML_TOP (top dimension), ML_COARSEN
// (least ratio between kept levels), ML_HIERARCHY and ML_BETA_HIERARCHY (the bodies'
// own columns, with beta 0 and with beta > 0), ML_NORMAL (the bodies' normal columns with beta > 0), ML_STEPS and ML_TOL (inner solves),
// ML_ORDER and ML_ACC (series of the hierarchy's operators), ML_BLOCK (block size).
orm::MultilevelOptions options_from_environment() {
  orm::MultilevelOptions o;
  const auto get = [](const char* name, double dflt) { return std::getenv(name) ? std::atof(std::getenv(name)) : dflt; };
  o.levels.wall_members = get("ML_WALL_MEMBERS", o.levels.wall_members);
  o.levels.body_members = get("ML_BODY_MEMBERS", o.levels.body_members);
  o.levels.whole_body = static_cast<int>(get("ML_WHOLE_BODY", o.levels.whole_body));
  o.levels.top_dim = static_cast<int>(get("ML_TOP", o.levels.top_dim));
  o.levels.coarsening = get("ML_COARSEN", o.levels.coarsening);
  o.levels.hierarchy = get("ML_HIERARCHY", o.levels.hierarchy ? 1 : 0) != 0;
  o.hierarchy_with_beta = get("ML_BETA_HIERARCHY", o.hierarchy_with_beta ? 1 : 0) != 0;
  o.normal_with_beta = get("ML_NORMAL", o.normal_with_beta ? 1 : 0) != 0;
  o.inner_steps = static_cast<int>(get("ML_STEPS", o.inner_steps));
  o.inner_tol = get("ML_TOL", o.inner_tol);
  o.hierarchy_matrix.accuracy = get("ML_ACC", o.hierarchy_matrix.accuracy);
  o.hierarchy_matrix.order = static_cast<int>(get("ML_ORDER", o.hierarchy_matrix.order));
  orm::max_smoother_block = static_cast<int>(get("ML_BLOCK", orm::max_smoother_block));
  return o;
}

orm::RunBlock prepared(const Model& m, double tol) {
  orm::ControlParameters cp;
  const int nelem = m.nelem();
  cp.maxel = 10;
  cp.nlevmx = 15;
  cp.nexp = cp.nexpl = 20;
  cp.tol = tol;
  cp.ncellmx = nelem + 1000;
  cp.nleafmx = nelem / 2 + 1000;
  cp.kdim = 30;
  cp.nwksz = 4 * cp.maxel * nelem + 1000;
  orm::ModelHeader mh;
  mh.nelem = nelem;
  mh.visc = 1.0;
  mh.alpha = m.alpha;
  mh.beta = m.beta;
  return orm::prepare_model_block({m.node_xy, m.elem_nodes, m.elem_bc}, cp, mh);
}

Outcome solve(const Model& m, Kind kind, double tol, const orm::MultilevelOptions& mo = options_from_environment()) {
  orm::RunBlock p = prepared(m, tol);
  Outcome out;
  // Set-up: the operator's plan (lists, near-field store), the leaf blocks
  // and the coarse data.
  const auto t0 = Clock::now();
  orm::SystemOptions options;
  options.preconditioner = kind == Kind::two_level ? orm::PreconditionerKind::two_level : orm::PreconditionerKind::multilevel;
  options.multilevel = mo;
  orm::BoundarySystem sys = orm::build_boundary_system(p.wb, options);
  if (kind == Kind::two_level) {
    out.megabytes = sys.precond.two_level.bytes() / 1e6;
    out.dims = std::to_string(sys.precond.two_level.space.ndof);
  } else {
    out.megabytes = sys.precond.multilevel.bytes() / 1e6;
    for (const auto& lv : sys.precond.multilevel.levels) {
      if (!out.dims.empty()) out.dims += '/';
      out.dims += std::to_string(lv.space.ndof);
    }
  }
  out.setup = seconds_since(t0);
  const auto t1 = Clock::now();
  const orm::GmresResult r = orm::solve(sys, orm::run_solve_options(sys, orm::Report{nullptr, nullptr}));
  out.solve = seconds_since(t1);
  out.iter = r.iter;
  out.ierr = r.ierr;
  return out;
}

std::string iterations(const Outcome& o) { return o.ierr == 0 ? std::to_string(o.iter) : "F(" + std::to_string(o.iter) + ")"; }

void print(const char* what, int nelem, const Outcome& o) {
  std::printf("  %-11s nelem %8d: %7s iterations, set-up %7.2f s, solve %7.2f s, %.2f us/elem/iter, coarse %s, %.1f MB, "
              "peak %.0f MB\n",
              what, nelem, iterations(o).c_str(), o.setup, o.solve, 1e6 * o.solve / std::max(1, o.iter) / nelem,
              o.dims.c_str(), o.megabytes, peak_mb());
  std::fflush(stdout);
}

// BETA: the traction equation's weight of the channels (default 0).
double beta_from_environment() { return std::getenv("BETA") ? std::atof(std::getenv("BETA")) : 0.0; }

void channel(int k, int m, bool both) {
  const Model model = from_example(orm::channel_model(k, m, {1.0, 1.0, beta_from_environment()}));
  std::printf("channel %d x %d cylinders of %d elements\n", k, k, m);
  print("multilevel", model.nelem(), solve(model, Kind::multilevel, 1e-6));
  if (both) print("two-level", model.nelem(), solve(model, Kind::two_level, 1e-6));
}

void refined(const char* name, auto&& make, std::initializer_list<int> sizes, double h0) {
  for (const bool scaled_beta : {false, true})
    for (int s : sizes) {
      Model model = make(s);
      const double h = h0 / s;
      model.beta = scaled_beta ? 0.1 * h : 0.0;
      std::printf("%s %d, beta %.3g\n", name, s, model.beta);
      print("two-level", model.nelem(), solve(model, Kind::two_level, 1e-8));
      print("multilevel", model.nelem(), solve(model, Kind::multilevel, 1e-8));
    }
}

void bodies() {
  for (int k : {1, 2, 4, 6, 10, 20}) {
    const int m = std::max(12, (10000 - 600) / (k * k));
    const Model model = from_example(orm::channel_model(k, m, {1.0, 1.0, 0.1}));
    std::printf("%d bodies of %d elements\n", k * k, m);
    const Outcome a = solve(model, Kind::two_level, 1e-6), b = solve(model, Kind::multilevel, 1e-6);
    print("two-level", model.nelem(), a);
    print("multilevel", model.nelem(), b);
    std::printf("  time ratio multilevel / two-level: %.2f\n", (b.setup + b.solve) / (a.setup + a.solve));
  }
}

// How the inner solve converges on the finest coarse level of a channel:
// GMRES on A_1 c = Z_1^T r for a smooth r, with the level's preconditioner B_1
// and without, the log to the console.
void inner(int k, int m) {
  const Model model = from_example(orm::channel_model(k, m, {1.0, 1.0, beta_from_environment()}));
  orm::RunBlock p = prepared(model, 1e-6);
  orm::SystemOptions options;
  options.preconditioner = orm::PreconditionerKind::multilevel;
  options.multilevel = options_from_environment();
  orm::BoundarySystem sys = orm::build_boundary_system(p.wb, options);
  orm::Multilevel& ml = sys.precond.multilevel;
  std::printf("levels:");
  for (const auto& l : ml.levels) std::printf(" %d", l.space.ndof);
  std::printf("\n");
  if (ml.levels.size() < 2) return;
  auto& lv = ml.levels.front();
  const std::size_t nd = lv.space.ndof;
  {
    // Galerkin consistency: P^T A_1 P A_T^-1 g' = g'.
    auto& up = ml.levels[1];
    const std::size_t nu = up.space.ndof;
    std::vector<double> gu(nu), cu(nu), x(nd), y(nd), back(nu), fine(2 * static_cast<std::size_t>(model.nelem()));
    for (std::size_t i = 0; i < nu; ++i) gu[i] = std::sin(0.7 * i + 0.1);
    orm::solve_level(ml, 1, gu, cu);
    orm::coarse_prolong(up.space, cu, fine);
    orm::coarse_restrict(lv.space, fine, x);
    orm::apply_galerkin(lv.space, lv.op, lv.galerkin, x, y);
    orm::coarse_prolong(lv.space, y, fine);
    orm::coarse_restrict(up.space, fine, back);
    double num = 0, den = 0;
    for (std::size_t i = 0; i < nu; ++i) { num += (back[i] - gu[i]) * (back[i] - gu[i]); den += gu[i] * gu[i]; }
    std::printf("  Galerkin consistency of the top: %.3e\n", std::sqrt(num / den));
  }
  std::vector<double> g(nd);
  for (std::size_t i = 0; i < nd; ++i) g[i] = std::sin(1.3 * i + 0.2) + std::cos(0.017 * i);
  struct Ctx { orm::Multilevel* ml; };
  Ctx ctx{&ml};
  const auto op = [](int, std::span<const double> in, std::span<double> out, void* cx) {
    auto& l = static_cast<Ctx*>(cx)->ml->levels.front();
    orm::apply_galerkin(l.space, l.op, l.galerkin, in, out);
  };
  const auto none = [](int, std::span<const double> in, std::span<double> out, void*) {
    std::copy(in.begin(), in.end(), out.begin());
  };
  const auto solve1 = [](int, std::span<const double> in, std::span<double> out, void* cx) {
    orm::solve_level(*static_cast<Ctx*>(cx)->ml, 0, in, out);
  };
  for (int variant = 0; variant < 2; ++variant) {
    std::vector<double> rw(static_cast<std::size_t>(orm::gmres_workspace_size(static_cast<int>(nd), 40)));
    std::vector<double> flex(nd * 40), x(nd, 0.0);
    const auto t0 = Clock::now();
    const orm::GmresResult r = orm::gmres_solve(static_cast<int>(nd), g, x, {op, variant == 0 ? solve1 : none, &ctx},
                                                orm::GmresOptions{40, 40, 0, 1e-6}, rw, orm::Report{nullptr, stdout}, flex);
    std::printf("  %s: %d iterations (ierr %d), %.3f s\n", variant == 0 ? "inner solves as preconditioner" : "no preconditioner",
                r.iter, r.ierr, seconds_since(t0));
  }
}


}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "channels";
  if (mode == "channels") {
    std::vector<int> ks;
    for (int i = 2; i < argc; ++i) ks.push_back(std::atoi(argv[i]));
    if (ks.empty()) ks = {10, 30, 50, 100};
    for (int m : {12, 100})
      for (int k : ks) channel(k, m, false);
  } else if (mode == "channel" && argc > 3) {
    channel(std::atoi(argv[2]), std::atoi(argv[3]), argc > 4);
  } else if (mode == "box") {
    refined("box walls", [](int s) { return box_model(s, 200); }, {600, 1200, 2400, 4800, 9600, 19200}, 8.0);
  } else if (mode == "bearing") {
    refined("bearing outer", [](int s) { return bearing_model(s); }, {200, 800, 3200, 12800, 51200}, 6.283185307179586);
  } else if (mode == "inner" && argc > 3) {
    inner(std::atoi(argv[2]), std::atoi(argv[3]));
  } else if (mode == "bodies") {
    bodies();
  } else {
    std::printf("usage: multilevel_bench channels [K ...] | channel K M [two] | box | bearing | bodies\n");
    return 1;
  }
  return 0;
}
