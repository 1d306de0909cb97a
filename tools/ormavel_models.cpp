// Writes ready input.cnd and input.dat files of the example models, for any
// number of elements (run with --help for the list). Three models have exact
// solutions, derived in src/examples/example_models.cpp; for them the tool
// prints the exact velocities at the field points (and the exact force on
// the cylinder) so that a run can be checked against them. For the cylinder
//   Fx = -4 pi mu U / (ln(b/a) - (b^2 - a^2) / (b^2 + a^2)),  Fy = 0,
// a = 0.5, b = 2, U = 1: Fx = -24.936173366678336 mu.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "examples/example_models.hpp"

namespace {

const char* const usage_text =
    "usage: ormavel_models MODEL SIZES... DIR [options]\n"
    "       ormavel_models --help\n"
    "Writes input.cnd and input.dat of an example model into DIR (created if missing).\n"
    "\n"
    "Models:\n"
    "  couette N DIR       fluid between an inner circle (R1 = 0.5) turning at omega = 1 and a\n"
    "                      fixed outer circle (R2 = 1); N elements per circle (N >= 8); exact\n"
    "  poiseuille N DIR    pressure-driven flow in the channel 0 <= x <= 2, 0 <= y <= 1;\n"
    "                      N elements in all (N >= 4); exact\n"
    "  cylinder N DIR      a cylinder (R1 = 0.5) translating with velocity (1, 0) inside a fixed\n"
    "                      circle (R2 = 2, 600 elements); N elements on the cylinder (N >= 8),\n"
    "                      which is the body of the force; exact\n"
    "  channel K M DIR     the channel 0 <= x <= 2, 0 <= y <= 1 (600 elements, walls at rest,\n"
    "                      inlet and outlet with the Poiseuille pressure p = 2 - x as normal\n"
    "                      traction and zero tangential velocity) holding a K x K array of\n"
    "                      fixed cylinders of radius 1/(4K) in 0.5 <= x <= 1.5, M elements each\n"
    "                      (K >= 1, M >= 8); the cylinders are elements 601 on, so the force\n"
    "                      reported is the total force of the fluid on all cylinders\n"
    "  cavity N DIR        lid-driven square cavity 0 <= x, y <= 1, lid y = 1 moving with\n"
    "                      velocity (1, 0); N elements in all (N >= 8)\n"
    "  random-channel K M DIR\n"
    "                      the channel of the channel model holding K fixed cylinders of radius\n"
    "                      1/(4 sqrt(K)), M elements each, placed at random (see --seed) in\n"
    "                      0.5 <= x <= 1.5, half a radius clear of each other and of the walls:\n"
    "                      a porous-medium sample (K >= 1, M >= 8); the cylinders are the body\n"
    "  cloud K M DIR       the box -1 <= x, y <= 1 (400 elements, walls at rest) holding K cylinders\n"
    "                      of radius 1/(4 sqrt(K)), M elements each, placed at random (see --seed),\n"
    "                      centres at least 2.5 diameters apart, all moving with the velocity (0, -0.3)\n"
    "                      (--cloud-velocity U V); --outflow leaves the right side free of traction;\n"
    "                      --wall-elements N puts N elements on each side (default 100); --free [F]\n"
    "                      makes every cylinder a free body pulled by the force (0, -F) (default 1)\n"
    "  square-array K M DIR, hexagonal-array K M DIR, random-array K M DIR\n"
    "                      a periodic cell holding K x K fixed cylinders of M elements at the area\n"
    "                      fraction --fraction, driven by the mean pressure gradient (-1, 0): on the\n"
    "                      square lattice (cell K x K), the hexagonal one (K even, cell K x K sqrt(3)/2)\n"
    "                      or at random in the cell K x K, centres 2.5 radii apart (see --seed)\n"
    "\n"
    "Options:\n"
    "  --visc V            viscosity (default 1)\n"
    "  --alpha A           weight of the velocity equation (default 1)\n"
    "  --beta B            weight of the traction equation (default 0.1 x the median element length:\n"
    "                      second-order accurate, and no null vector on bodies with prescribed velocity)\n"
    "  --nodes-on-circle   nodes of circles on the circle (default: on R / cos(pi/n), so that the element\n"
    "                      midpoints, where the equations are collocated, lie on the circle)\n"
    "  --grid NX NY        field points at the centres of an NX x NY grid of cells over the model's\n"
    "                      bounding box, kept where they lie in the fluid at least one element\n"
    "                      length from the boundary (replaces the model's own field points)\n"
    "  --grid H            field points on the lattice (i H, j H), i, j integers, over the model's\n"
    "                      bounding box, kept where they lie in the fluid at least one element\n"
    "                      length from every element (replaces the model's own field points)\n"
    "  --seed S            seed of the random placement of random-channel, cloud and random-array (default 1)\n"
    "  --fraction C        area fraction of the cylinders of the periodic arrays (default 0.2)\n";

int usage_error() {
  std::fputs(usage_text, stderr);
  return 2;
}

bool parse_int(const char* s, int& v) {
  char* end = nullptr;
  const long x = std::strtol(s, &end, 10);
  if (end == s || *end != '\0' || x < 1 || x > 10000000) return false;
  v = static_cast<int>(x);
  return true;
}

bool parse_real(const char* s, double& v) {
  char* end = nullptr;
  v = std::strtod(s, &end);
  return end != s && *end == '\0';
}

bool write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// Number of size arguments of each model and their lower bounds.
struct ModelSizes {
  const char* name;
  std::vector<int> minimum;
};

const ModelSizes model_sizes[] = {
    {"couette", {8}}, {"poiseuille", {4}}, {"cylinder", {8}}, {"channel", {1, 8}}, {"cavity", {8}},
    {"random-channel", {1, 8}}, {"cloud", {1, 8}}, {"square-array", {1, 8}}, {"hexagonal-array", {2, 8}},
    {"random-array", {1, 8}},
};

// A positive real written as a plain number (the lattice spacing of --grid H).
bool parse_spacing(const char* s, double& v) { return parse_real(s, v) && v > 0.0 && std::isfinite(v); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(usage_text, stdout);
    return 0;
  }
  if (argc < 2) return usage_error();
  const std::string kind = argv[1];
  const ModelSizes* sizes = nullptr;
  for (const ModelSizes& s : model_sizes)
    if (kind == s.name) sizes = &s;
  if (sizes == nullptr) return usage_error();
  const int nsizes = static_cast<int>(sizes->minimum.size());
  if (argc < 3 + nsizes) return usage_error();
  std::vector<int> n(nsizes);
  for (int i = 0; i < nsizes; ++i)
    if (!parse_int(argv[2 + i], n[i]) || n[i] < sizes->minimum[i]) return usage_error();
  const std::filesystem::path dir = argv[2 + nsizes];

  orm::ModelOptions options;
  options.midpoints_on_circle = true;
  bool beta_given = false;
  int grid_nx = 0, grid_ny = 0;
  double grid_spacing = 0.0;
  unsigned long long seed = 1;
  orm::CloudOptions cloud;
  double fraction = 0.2;
  for (int i = 3 + nsizes; i < argc;) {
    const std::string flag = argv[i];
    if (flag == "--fraction") {
      if (i + 1 >= argc || !parse_real(argv[i + 1], fraction)) return usage_error();
      i += 2;
      continue;
    }
    if (flag == "--nodes-on-circle") {
      options.midpoints_on_circle = false;
      ++i;
      continue;
    }
    beta_given = beta_given || flag == "--beta";
    if (flag == "--grid") {
      // Two integers: cells of the bounding box; one real: the lattice spacing.
      if (i + 2 < argc && parse_int(argv[i + 1], grid_nx) && parse_int(argv[i + 2], grid_ny)) {
        i += 3;
        continue;
      }
      grid_nx = grid_ny = 0;
      if (i + 1 >= argc || !parse_spacing(argv[i + 1], grid_spacing)) return usage_error();
      i += 2;
      continue;
    }
    if (flag == "--free") {
      cloud.free = true;
      if (i + 1 < argc && parse_real(argv[i + 1], cloud.force)) {
        i += 2;
        continue;
      }
      cloud.force = 1.0;
      ++i;
      continue;
    }
    if (flag == "--outflow") {
      cloud.outflow = true;
      ++i;
      continue;
    }
    if (flag == "--wall-elements") {
      if (i + 1 >= argc || !parse_int(argv[i + 1], cloud.wall_elements_per_side)) return usage_error();
      i += 2;
      continue;
    }
    if (flag == "--cloud-velocity") {
      if (i + 2 >= argc || !parse_real(argv[i + 1], cloud.u) || !parse_real(argv[i + 2], cloud.v)) return usage_error();
      i += 3;
      continue;
    }
    if (flag == "--seed") {
      int s = 0;
      if (i + 1 >= argc || !parse_int(argv[i + 1], s)) return usage_error();
      seed = static_cast<unsigned long long>(s);
      i += 2;
      continue;
    }
    double* target = flag == "--visc" ? &options.visc : flag == "--alpha" ? &options.alpha
                                                       : flag == "--beta" ? &options.beta
                                                                          : nullptr;
    if (target == nullptr || i + 1 >= argc || !parse_real(argv[i + 1], *target)) return usage_error();
    i += 2;
  }
  if (!(options.visc > 0.0)) return usage_error();

  orm::ExampleModel model;
  if (kind == "couette") model = orm::couette_model(n[0], options);
  if (kind == "poiseuille") model = orm::poiseuille_model(n[0], options);
  if (kind == "cylinder") model = orm::cylinder_model(n[0], options);
  if (kind == "channel") model = orm::channel_model(n[0], n[1], options);
  if (kind == "cavity") model = orm::cavity_model(n[0], options);
  if (kind == "random-channel") {
    try {
      model = orm::random_channel_model(n[0], n[1], seed, options);
    } catch (const std::runtime_error&) {
      std::fprintf(stderr, "ormavel_models: %d cylinders do not fit; give fewer\n", n[0]);
      return 1;
    }
  }
  if (kind == "cloud") {
    try {
      model = orm::cloud_model(n[0], n[1], seed, cloud, options);
    } catch (const std::runtime_error&) {
      std::fprintf(stderr, "ormavel_models: %d cylinders do not fit; give fewer\n", n[0]);
      return 1;
    }
  }
  for (const auto& [name, layout] : {std::pair{"square-array", orm::PeriodicLayout::square},
                                     std::pair{"hexagonal-array", orm::PeriodicLayout::hexagonal},
                                     std::pair{"random-array", orm::PeriodicLayout::random}}) {
    if (kind != name) continue;
    if (layout == orm::PeriodicLayout::hexagonal && n[0] % 2 != 0) {
      std::fprintf(stderr, "ormavel_models: a hexagonal array needs an even K (its rows alternate)\n");
      return 1;
    }
    try {
      model = orm::periodic_array_model(layout, n[0], n[1], fraction, seed, options);
    } catch (const std::invalid_argument&) {
      std::fprintf(stderr, "ormavel_models: the cylinders overlap at the area fraction %g; give a smaller --fraction\n",
                   fraction);
      return 1;
    } catch (const std::runtime_error&) {
      std::fprintf(stderr, "ormavel_models: %d cylinders do not fit at the area fraction %g; give a smaller --fraction\n",
                   n[0] * n[0], fraction);
      return 1;
    }
  }
  if (grid_nx > 0) orm::place_grid_field_points(model, grid_nx, grid_ny);
  if (grid_spacing > 0.0) {
    const long long count = orm::lattice_point_count(model, grid_spacing);
    if (count < 0 || count > orm::max_lattice_points) {
      std::fprintf(stderr, "ormavel_models: --grid %g gives %lld lattice points over the model, more than %lld; "
                   "give a larger spacing\n", grid_spacing, count, orm::max_lattice_points);
      return 1;
    }
    orm::place_lattice_field_points(model, grid_spacing);
  }
  if (!beta_given) model.beta = orm::recommended_beta(model);

  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const orm::ControlValues control = orm::control_values_for(model);
  if (!write_file(dir / "input.cnd", orm::control_file_text(control)) ||
      !write_file(dir / "input.dat", orm::model_file_text(model))) {
    std::fprintf(stderr, "ormavel_models: cannot write the input files into %s\n", dir.c_str());
    return 1;
  }

  std::printf("%s\n%s", model.title.c_str(), model.notes.c_str());
  std::printf("nelem = %d, nfield = %d, visc = %.17g, alpha = %.17g, beta = %.17g\n", model.nelem(),
              model.nfield(), model.visc, model.alpha, model.beta);
  std::printf("capacities: nlevmx = %d, ncellmx = %d, nleafmx = %d, nwksz = %d\n", control.nlevmx, control.ncellmx,
              control.nleafmx, control.nwksz);
  if (orm::has_exact_flow(model.kind)) {
    std::printf("exact velocities at the field points (point, x, y, u, v):\n");
    for (int j = 1; j <= model.nfield(); ++j)
      std::printf("%4d %22.15e %22.15e %22.15e %22.15e\n", j, model.field_xy[2 * j - 2], model.field_xy[2 * j - 1],
                  model.exact_uv[2 * j - 2], model.exact_uv[2 * j - 1]);
  }
  if (model.has_body) std::printf("exact force on the body: %.17g %.17g\n", model.exact_fx, model.exact_fy);
  std::printf("written: %s, %s\n", (dir / "input.cnd").c_str(), (dir / "input.dat").c_str());
  return 0;
}
