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
#include "krylov/gmres_steps.hpp"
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
// settings: ML_PRE, ML_POST, ML_DAMP, ML_AFTER, ML_MEMBERS, ML_TOP, ML_COARSEN, ML_LINEAR.
orm::MultilevelOptions options_from_environment() {
  orm::MultilevelOptions o;
  const auto get = [](const char* name, double dflt) { return std::getenv(name) ? std::atof(std::getenv(name)) : dflt; };
  o.pre_smooth = static_cast<int>(get("ML_PRE", o.pre_smooth));
  o.post_smooth = static_cast<int>(get("ML_POST", o.post_smooth));
  o.damping = get("ML_DAMP", o.damping);
  o.coarse_after = get("ML_AFTER", o.coarse_after ? 1 : 0) != 0;
  o.levels.first_members = get("ML_MEMBERS", o.levels.first_members);
  o.levels.top_dim = static_cast<int>(get("ML_TOP", o.levels.top_dim));
  o.levels.coarsening = get("ML_COARSEN", o.levels.coarsening);
  o.levels.linear = get("ML_LINEAR", o.levels.linear ? 1 : 0) != 0;
  return o;
}

Outcome solve(const Model& m, Kind kind, double tol, const orm::MultilevelOptions& mo = options_from_environment()) {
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
  orm::RunBlock p = orm::prepare_model_block({m.node_xy, m.elem_nodes, m.elem_bc}, cp, mh);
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

void channel(int k, int m, bool both) {
  const Model model = from_example(orm::channel_model(k, m, {1.0, 1.0, 0.0}));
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

// How well one V-cycle solves the finest coarse problem: ||g - A_1 V_1(g)|| / ||g||
// for a random g, under a few smoothing settings.
void cycle(int k, int m, int pre, int post, double damping, double first_members) {
  const Model model = from_example(orm::channel_model(k, m, {1.0, 1.0, std::getenv("BETA") ? std::atof(std::getenv("BETA")) : 0.0}));
  orm::ControlParameters cp;
  const int nelem = model.nelem();
  cp.maxel = 10;
  cp.nlevmx = 15;
  cp.nexp = cp.nexpl = 20;
  cp.tol = 1e-6;
  cp.ncellmx = nelem + 1000;
  cp.nleafmx = nelem / 2 + 1000;
  cp.kdim = 30;
  cp.nwksz = 4 * cp.maxel * nelem + 1000;
  orm::ModelHeader mh;
  mh.nelem = nelem;
  mh.visc = 1.0;
  mh.alpha = model.alpha;
  mh.beta = model.beta;
  orm::RunBlock p = orm::prepare_model_block({model.node_xy, model.elem_nodes, model.elem_bc}, cp, mh);
  orm::MultilevelOptions mo;
  mo.pre_smooth = pre;
  mo.post_smooth = post;
  mo.damping = damping;
  mo.levels.first_members = first_members;
  mo.levels.linear = std::getenv("LINEAR") != nullptr && std::atoi(std::getenv("LINEAR")) != 0;
  mo.coarse_after = std::getenv("COARSE_AFTER") == nullptr || std::atoi(std::getenv("COARSE_AFTER")) != 0;
  orm::SystemOptions options;
  options.preconditioner = orm::PreconditionerKind::multilevel;
  options.multilevel = mo;
  orm::BoundarySystem sys = orm::build_boundary_system(p.wb, options);
  orm::Multilevel& ml = sys.precond.multilevel;
  auto& lv = ml.levels.front();
  const std::size_t nd = lv.space.ndof;
  std::vector<double> g(nd), c(nd), ac(nd);
  for (std::size_t i = 0; i < nd; ++i) g[i] = std::sin(1.3 * i + 0.2) + std::cos(0.017 * i);
  std::printf("levels:");
  for (const auto& l : ml.levels) std::printf(" %d", l.space.ndof);
  std::printf("\n");
  if (ml.levels.size() < 2) return;
  // GMRES on A_1 with the V-cycle as its preconditioner: iterations to 1e-2, 1e-4.
  struct Ctx { orm::Multilevel* ml; };
  Ctx ctx{&ml};
  const auto op = [](int, std::span<const double> in, std::span<double> out, void* cx) {
    auto& l = static_cast<Ctx*>(cx)->ml->levels.front();
    orm::apply_galerkin(l.space, l.op, l.galerkin, in, out);
  };
  const auto pc = [](int, std::span<const double> in, std::span<double> out, void* cx) {
    orm::multilevel_cycle(*static_cast<Ctx*>(cx)->ml, 0, in, out);
  };
  for (double tol : {1e-2, 1e-4}) {
    std::vector<double> rw(static_cast<std::size_t>(orm::gmres_workspace_size(static_cast<int>(nd), 50)) + 10);
    std::vector<double> x(nd, 0.0);
    const auto t0 = Clock::now();
    const orm::GmresResult r = orm::gmres_solve(static_cast<int>(nd), g, x, {op, pc, &ctx},
                                                orm::GmresOptions{50, 50, 3, tol}, rw, orm::Report{nullptr, nullptr});
    std::printf("  inner GMRES to %.0e: %d iterations (ierr %d), %.3f s\n", tol, r.iter, r.ierr, seconds_since(t0));
  }
  for (int rep = 0; rep < 2; ++rep) {
    orm::multilevel_cycle(ml, 0, g, c);
    orm::apply_galerkin(lv.space, lv.op, lv.galerkin, c, ac);
    double num = 0.0, den = 0.0;
    for (std::size_t i = 0; i < nd; ++i) {
      num += (g[i] - ac[i]) * (g[i] - ac[i]);
      den += g[i] * g[i];
    }
    std::printf("  cycle pre %d post %d damping %.2f: residual ratio %.3e\n", pre, post, damping, std::sqrt(num / den));
    for (std::size_t i = 0; i < nd; ++i) g[i] = g[i] - ac[i];   // next cycle on the residual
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
  } else if (mode == "cycle" && argc > 3) {
    cycle(std::atoi(argv[2]), std::atoi(argv[3]), argc > 4 ? std::atoi(argv[4]) : 1, argc > 5 ? std::atoi(argv[5]) : 1,
          argc > 6 ? std::atof(argv[6]) : 0.7, argc > 7 ? std::atof(argv[7]) : 16.0);
  } else if (mode == "bodies") {
    bodies();
  } else {
    std::printf("usage: multilevel_bench channels [K ...] | channel K M [two] | box | bearing | bodies\n");
    return 1;
  }
  return 0;
}
