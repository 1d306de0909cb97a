// Writes ready input.cnd and input.dat files of three models with exact
// solutions, for any number of elements:
//
//   ormavel_models couette N DIR      fluid between an inner circle (R1 = 0.5)
//                                     turning at omega = 1 and a fixed outer
//                                     circle (R2 = 1); N elements per circle
//   ormavel_models poiseuille N DIR   pressure-driven flow in the channel
//                                     0 <= x <= 2, 0 <= y <= 1; N elements in all
//   ormavel_models cylinder N DIR     a cylinder (R1 = 0.5) translating with
//                                     velocity (1, 0) inside a fixed circle
//                                     (R2 = 2, 600 elements); N elements on the
//                                     cylinder, which is the body of the force
//
// Options: --visc V, --alpha A, --beta B (defaults 1, 1, 0).
//
// The exact solutions are derived in src/model/example_models.cpp. For the
// cylinder the force of the fluid on the cylinder per unit length is
//   Fx = -4 pi mu U / (ln(b/a) - (b^2 - a^2) / (b^2 + a^2)),  Fy = 0,
// a = 0.5, b = 2, U = 1: Fx = -24.936173366678336 mu.
//
// The tool prints the configuration and the exact velocities at the field
// points (and the exact force) so that a run can be checked against them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "examples/example_models.hpp"

namespace {

int usage() {
  std::fputs(
      "usage: ormavel_models MODEL N DIR [--visc V] [--alpha A] [--beta B]\n"
      "  MODEL  couette     N elements on each of the two circles (N >= 8)\n"
      "         poiseuille  N elements along the channel perimeter (N >= 4)\n"
      "         cylinder    N elements on the cylinder, 600 on the outer circle (N >= 8)\n"
      "  DIR    folder that receives input.cnd and input.dat (created if missing)\n",
      stderr);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (argc - 4) % 2 != 0) return usage();
  const std::string kind = argv[1];
  int n = 0;
  if (!parse_int(argv[2], n)) return usage();
  const std::filesystem::path dir = argv[3];

  orm::ModelOptions options;
  for (int i = 4; i < argc; i += 2) {
    const std::string flag = argv[i];
    double* target = flag == "--visc" ? &options.visc : flag == "--alpha" ? &options.alpha
                                                       : flag == "--beta" ? &options.beta
                                                                          : nullptr;
    if (target == nullptr || !parse_real(argv[i + 1], *target)) return usage();
  }
  if (!(options.visc > 0.0)) return usage();

  orm::ExampleModel model;
  if (kind == "couette" && n >= 8) {
    model = orm::couette_model(n, options);
  } else if (kind == "poiseuille" && n >= 4) {
    model = orm::poiseuille_model(n, options);
  } else if (kind == "cylinder" && n >= 8) {
    model = orm::cylinder_model(n, options);
  } else {
    return usage();
  }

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
  std::printf("exact velocities at the field points (point, x, y, u, v):\n");
  for (int j = 1; j <= model.nfield(); ++j)
    std::printf("%4d %22.15e %22.15e %22.15e %22.15e\n", j, model.field_xy[2 * j - 2], model.field_xy[2 * j - 1],
                model.exact_uv[2 * j - 2], model.exact_uv[2 * j - 1]);
  if (model.has_body) std::printf("exact force on the body: %.17g %.17g\n", model.exact_fx, model.exact_fy);
  std::printf("written: %s, %s\n", (dir / "input.cnd").c_str(), (dir / "input.dat").c_str());
  return 0;
}
