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

// Turns a command line into a pair of input files. main looks the model up in model_sizes, reads
// the sizes and the folder by position and the options in one pass from left to right, then builds
// an orm::ExampleModel and derives the control values from it. The order matters: field points and
// beta must be settled before the control values and file texts are made from the model. Exit
// status 2 means the command line could not be accepted as written, 1 that an understood request
// could not be carried out.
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
    "  half-channel N DIR  the Poiseuille flow in the lower half 0 <= y <= 1/2 of the channel, whose\n"
    "                      centre line is a symmetry plane in its elements' normal-tangential frame;\n"
    "                      N elements in all (N >= 10); exact\n"
    "  slip-channel N DIR  uniform flow along the channel turned by 45 degrees: slip walls, the inlet\n"
    "                      fed by a normal velocity, every element in its normal-tangential frame;\n"
    "                      N elements in all (N >= 6); exact\n"
    "  random-channel K M DIR\n"
    "                      the channel of the channel model holding K fixed cylinders of radius\n"
    "                      1/(4 sqrt(K)), M elements each, placed at random (see --seed) in\n"
    "                      0.5 <= x <= 1.5, half a radius clear of each other and of the walls:\n"
    "                      a porous-medium sample (K >= 1, M >= 8); the cylinders are the body;\n"
    "                      --length L and --height H make the channel 0 <= x <= L, 0 <= y <= H\n"
    "                      (the cylinders in L/4 <= x <= 3L/4, the pressure L - x, the radius\n"
    "                      scaled with the area), --radius R or --radius RMIN RMAX gives the\n"
    "                      radius, or a range the radii are drawn from uniformly\n"
    "  cloud K M DIR       the box -1 <= x, y <= 1 (400 elements, walls at rest) holding K cylinders\n"
    "                      of radius 1/(4 sqrt(K)), M elements each, placed at random (see --seed),\n"
    "                      centres at least 2.5 diameters apart, all moving with the velocity (0, -0.3)\n"
    "                      (--cloud-velocity U V); --outflow leaves the right side free of traction;\n"
    "                      --wall-elements N puts N elements on each side (default 100); --free [F]\n"
    "                      makes every cylinder a free body pulled by the force (0, -F) (default 1);\n"
    "                      --steps N DT EVERY moves the free bodies in N time steps of DT, saving\n"
    "                      every EVERY-th (input.cnd's fourth group; the capacities then left to the\n"
    "                      program, which gives the moving bodies' tree room)\n"
    "  square-array K M DIR, hexagonal-array K M DIR, random-array K M DIR\n"
    "                      a periodic cell holding K x K fixed cylinders of M elements at the area\n"
    "                      fraction --fraction, driven by the mean pressure gradient (-1, 0): on the\n"
    "                      square lattice (cell K x K), the hexagonal one (K even, cell K x K sqrt(3)/2)\n"
    "                      or at random in the cell K x K, centres 2.5 radii apart (see --seed);\n"
    "                      --free [F] makes every cylinder a free body pulled by (0, -F) (default 1),\n"
    "                      the gradient balancing the pulls; --steps as for cloud\n"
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

// The same text that --help prints, but on stderr and with status 2, so a script can tell a wrong
// call from a request for help.
int usage_error() {
  std::fputs(usage_text, stderr);
  return 2;
}

// One line naming what is wrong, for a model named but misdescribed.
int argument_error(const std::string& problem) {
  // The problem text quotes the user's own arguments, so it goes in through %s; used as the format
  // itself, a percent sign in an argument would be read as a conversion.
  std::fprintf(stderr, "ormavel_models: %s; ormavel_models --help lists the models and options\n", problem.c_str());
  return 2;
}

// Accepts a whole number from 1 to 10000000 that fills the entire string: "12" passes, "12x" fails
// because the end pointer stops at x, and "0" fails the range. A value too large for long is
// clamped by strtol to the largest long and so fails the upper bound. The bound also keeps the
// cast to int exact. v is left as it was on failure.
bool parse_int(const char* s, int& v) {
  char* end = nullptr;
  const long x = std::strtol(s, &end, 10);
  if (end == s || *end != '\0' || x < 1 || x > 10000000) return false;
  v = static_cast<int>(x);
  return true;
}

// The whole string must be a number, but strtod also takes "inf" and "nan", so a caller that needs
// a finite or positive value has to test for it. Unlike parse_int, this writes v even when it
// returns false: "2x" leaves 2 in it, and a word leaves 0.
bool parse_real(const char* s, double& v) {
  char* end = nullptr;
  v = std::strtod(s, &end);
  return end != s && *end == '\0';
}

bool write_file(const std::filesystem::path& path, const std::string& text) {
  // Binary mode writes line ends as they stand in the text on every platform. If the file cannot
  // be opened, the stream is already in a failed state, the output does nothing and the result is
  // false.
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// The size arguments of each model: their names in the usage and their
// lower bounds.
struct ModelSizes {
  const char* name;
  // Used only in messages, where they spell out the expected form of the call.
  std::vector<const char*> names;
  // Parallel to names, one bound per size; its length is also how many size arguments main reads
  // before the folder.
  std::vector<int> minimum;
};

// A model needs both a row here and a branch in main that builds it: with a row alone, main would
// go on with a default-constructed model. Rows are found by name, so their order is free. The
// bounds are plain minimums; the rule that hexagonal-array takes an even K is checked later in
// main.
const ModelSizes model_sizes[] = {
    {"couette", {"N"}, {8}},          {"poiseuille", {"N"}, {4}},          {"cylinder", {"N"}, {8}},
    {"channel", {"K", "M"}, {1, 8}},  {"cavity", {"N"}, {8}},              {"random-channel", {"K", "M"}, {1, 8}},
    {"cloud", {"K", "M"}, {1, 8}},    {"half-channel", {"N"}, {10}},       {"slip-channel", {"N"}, {6}},
    {"square-array", {"K", "M"}, {1, 8}}, {"hexagonal-array", {"K", "M"}, {2, 8}},
    {"random-array", {"K", "M"}, {1, 8}},
};

// A positive real written as a plain number (the lattice spacing of --grid H).
bool parse_spacing(const char* s, double& v) { return parse_real(s, v) && v > 0.0 && std::isfinite(v); }

}  // namespace

int main(int argc, char** argv) {
  // Recognised only as the sole argument; in the first place of a longer call it is looked up as a
  // model name and reported as unknown.
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(usage_text, stdout);
    return 0;
  }
  if (argc < 2) return usage_error();
  const std::string kind = argv[1];
  const ModelSizes* sizes = nullptr;
  for (const ModelSizes& s : model_sizes)
    if (kind == s.name) sizes = &s;
  if (sizes == nullptr) return argument_error("unknown model \"" + kind + "\"");
  const int nsizes = static_cast<int>(sizes->minimum.size());
  // Builds the form of the call that the messages below quote, such as "channel K M DIR".
  std::string form = kind;
  for (const char* name : sizes->names) form += std::string(" ") + name;
  form += " DIR";
  // The program name, the model and the folder make 3, plus the sizes: "channel 2 8 out" has two
  // sizes and so needs argc of at least 5. Past this test, argv can be read up to index 2 + nsizes
  // without another check.
  if (argc < 3 + nsizes) return argument_error(kind + " takes " + form + ": a value or the folder is missing");
  std::vector<int> n(nsizes);
  for (int i = 0; i < nsizes; ++i) {
    const std::string name = sizes->names[i];
    // Two separate tests give two messages: for couette "0" is not an accepted whole number at
    // all, while "5" is one but lies below the minimum of 8.
    if (!parse_int(argv[2 + i], n[i]))
      return argument_error(kind + " " + name + " must be a whole number from 1, found \"" + argv[2 + i] + "\" (" +
                            form + ")");
    if (n[i] < sizes->minimum[i])
      return argument_error(kind + " " + name + " must be at least " + std::to_string(sizes->minimum[i]) +
                            ", found " + std::to_string(n[i]) + " (" + form + ")");
  }
  const std::filesystem::path dir = argv[2 + nsizes];
  // A forgotten folder would otherwise swallow the first option: in "couette 16 --visc 2" the
  // folder's place holds "--visc", and a directory of that name would be created.
  if (!dir.empty() && dir.string().starts_with("--"))
    return argument_error(kind + " takes " + form + ": the folder is missing, found the option " + dir.string());

  orm::ModelOptions options;
  // Matches the default stated in the usage text; --nodes-on-circle turns it off.
  options.midpoints_on_circle = true;
  bool beta_given = false;
  int grid_nx = 0, grid_ny = 0;
  double grid_spacing = 0.0;
  unsigned long long seed = 1;
  orm::CloudOptions cloud;
  orm::ControlValues steps;   // only its time steps are read
  orm::RandomChannelOptions channel;
  bool channel_given = false;
  // An option's value that cannot be read.
  const auto bad = [&](const std::string& flag, const char* what, int at) {
    // Quotes the argument at index at, or leaves the quote out when the command line ended before
    // it. The result is the exit status, which the caller returns directly.
    return argument_error(flag + " needs " + what + (at < argc ? ", found \"" + std::string(argv[at]) + "\"" : ""));
  };
  double fraction = 0.2;
  // The header has no increment: each branch moves i past the flag and the values it used, so a
  // new branch must advance i itself or the loop never ends.
  for (int i = 3 + nsizes; i < argc;) {
    const std::string flag = argv[i];
    if (flag == "--fraction") {
      // Only the spelling is checked here; a fraction at which the cylinders overlap or find no
      // place shows up later as an exception from periodic_array_model.
      if (i + 1 >= argc || !parse_real(argv[i + 1], fraction)) return bad(flag, "a number", i + 1);
      i += 2;
      continue;
    }
    if (flag == "--length" || flag == "--height") {
      double& v = flag == "--length" ? channel.length : channel.height;
      if (i + 1 >= argc || !parse_spacing(argv[i + 1], v)) return bad(flag, "a positive length", i + 1);
      channel_given = true;
      i += 2;
      continue;
    }
    if (flag == "--radius") {
      // One radius, or the range RMIN RMAX.
      if (i + 1 >= argc || !parse_spacing(argv[i + 1], channel.radius_min)) return bad(flag, "a positive radius", i + 1);
      channel.radius_max = channel.radius_min;
      i += 2;
      if (i < argc && parse_spacing(argv[i], channel.radius_max)) ++i;
      if (channel.radius_max < channel.radius_min)
        return argument_error("--radius RMIN RMAX needs RMIN <= RMAX, found " + std::string(argv[i - 2]) + " " +
                              argv[i - 1]);
      channel_given = true;
      continue;
    }
    if (flag == "--nodes-on-circle") {
      options.midpoints_on_circle = false;
      ++i;
      continue;
    }
    // Noted before the value is read, because the shared code for single numbers further down
    // keeps only a pointer to its target.
    beta_given = beta_given || flag == "--beta";
    if (flag == "--grid") {
      // Two integers: cells of the bounding box; one real: the lattice spacing.
      if (i + 2 < argc && parse_int(argv[i + 1], grid_nx) && parse_int(argv[i + 2], grid_ny)) {
        i += 3;
        continue;
      }
      // The pair is tried first, and its first half may have succeeded alone: in "--grid 2 --seed
      // 5" grid_nx is already 2 when "--seed" fails to parse. Clearing both keeps the cell grid
      // off, and the 2 is then read again as the lattice spacing.
      grid_nx = grid_ny = 0;
      if (i + 1 >= argc || !parse_spacing(argv[i + 1], grid_spacing))
        return bad(flag, "a positive spacing H or two whole numbers NX NY", i + 1);
      i += 2;
      continue;
    }
    if (flag == "--free") {
      cloud.free = true;
      // The force is optional, so the next argument is taken as its value only if it reads as a
      // number; otherwise it stays in place for the next turn of the loop.
      if (i + 1 < argc && parse_real(argv[i + 1], cloud.force)) {
        i += 2;
        continue;
      }
      // The failed attempt above may have overwritten force, with 0 when another option follows,
      // so the default has to be set again.
      cloud.force = 1.0;
      ++i;
      continue;
    }
    if (flag == "--steps") {
      // All three values must be present before any is read. The step is tested as !(dt > 0)
      // rather than dt <= 0 so that NaN, which parse_real accepts, is refused too.
      if (i + 3 >= argc || !parse_int(argv[i + 1], steps.nsteps) || !parse_real(argv[i + 2], steps.dt) ||
          !parse_int(argv[i + 3], steps.every) || steps.nsteps < 1 || !(steps.dt > 0.0) || steps.every < 1)
        return bad(flag, "three values N DT EVERY (whole numbers N, EVERY from 1, a step DT > 0)", i + 1);
      i += 4;
      continue;
    }
    if (flag == "--outflow") {
      cloud.outflow = true;
      ++i;
      continue;
    }
    if (flag == "--wall-elements") {
      if (i + 1 >= argc || !parse_int(argv[i + 1], cloud.wall_elements_per_side))
        return bad(flag, "a whole number from 1", i + 1);
      i += 2;
      continue;
    }
    if (flag == "--cloud-velocity") {
      if (i + 2 >= argc || !parse_real(argv[i + 1], cloud.u) || !parse_real(argv[i + 2], cloud.v))
        return bad(flag, "two numbers U V", i + 1);
      i += 3;
      continue;
    }
    if (flag == "--seed") {
      // Read through parse_int, so seeds run from 1 to 10000000 although the generator's argument
      // is wider.
      int s = 0;
      if (i + 1 >= argc || !parse_int(argv[i + 1], s)) return bad(flag, "a whole number from 1", i + 1);
      seed = static_cast<unsigned long long>(s);
      i += 2;
      continue;
    }
    // The remaining options all take one real number, so just the destination differs; a null
    // target means that no option of this name exists.
    double* target = flag == "--visc" ? &options.visc : flag == "--alpha" ? &options.alpha
                                                       : flag == "--beta" ? &options.beta
                                                                          : nullptr;
    if (target == nullptr) return argument_error("unknown option \"" + flag + "\"");
    if (i + 1 >= argc || !parse_real(argv[i + 1], *target)) return bad(flag, "a number", i + 1);
    i += 2;
  }
  // parse_real lets "nan" and "inf" through: the negated comparison catches NaN along with zero
  // and negative values, and isfinite catches infinity.
  if (!(options.visc > 0.0) || !std::isfinite(options.visc))
    return argument_error("--visc needs a positive viscosity, found " + std::to_string(options.visc));
  // The channel options are handed to random_channel_model alone, so with another model they would
  // be ignored without a word.
  if (channel_given && kind != "random-channel")
    return argument_error("--length, --height and --radius shape the random-channel model only");

  orm::ExampleModel model;
  // kind is known to be in model_sizes, so exactly one of the branches down to the periodic arrays
  // applies. n[1] exists only for the models with two sizes there, and reading it for any other
  // would run past the vector.
  if (kind == "couette") model = orm::couette_model(n[0], options);
  if (kind == "poiseuille") model = orm::poiseuille_model(n[0], options);
  if (kind == "cylinder") model = orm::cylinder_model(n[0], options);
  if (kind == "channel") model = orm::channel_model(n[0], n[1], options);
  if (kind == "cavity") model = orm::cavity_model(n[0], options);
  if (kind == "half-channel") model = orm::half_channel_model(n[0], options);
  if (kind == "slip-channel") model = orm::slip_channel_model(n[0], options);
  if (kind == "random-channel") {
    // The placement reports cylinders that do not fit by throwing; caught here, this becomes a
    // message and status 1 instead of ending the program through an uncaught exception.
    try {
      model = orm::random_channel_model(n[0], n[1], seed, options, channel);
    } catch (const std::runtime_error&) {
      std::fprintf(stderr, "ormavel_models: %d cylinders of that radius do not fit into the channel; give fewer or "
                   "smaller ones\n", n[0]);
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
  // The three arrays differ only in their layout, so they share one body; the names are distinct,
  // and at most one turn gets past the comparison.
  for (const auto& [name, layout] : {std::pair{"square-array", orm::PeriodicLayout::square},
                                     std::pair{"hexagonal-array", orm::PeriodicLayout::hexagonal},
                                     std::pair{"random-array", orm::PeriodicLayout::random}}) {
    if (kind != name) continue;
    // K = 3 passes the table's minimum of 2 and is stopped here.
    if (layout == orm::PeriodicLayout::hexagonal && n[0] % 2 != 0) {
      std::fprintf(stderr, "ormavel_models: a hexagonal array needs an even K (its rows alternate)\n");
      return 1;
    }
    // std::invalid_argument is not a std::runtime_error, so each handler below catches a different
    // failure, and removing one would let its exception escape.
    try {
      // --free stores its force in the cloud options for the arrays as well; without the flag the
      // pull passed on is 0, whatever force holds.
      const orm::PeriodicArrayOptions array{layout, fraction, seed, cloud.free ? cloud.force : 0.0};
      model = orm::periodic_array_model(array, n[0], n[1], options);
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
  // A positive grid_nx means the NX NY form was read, since the spacing form resets it to 0.
  if (grid_nx > 0) orm::place_grid_field_points(model, grid_nx, grid_ny);
  if (grid_spacing > 0.0) {
    // The points are counted before they are made, so a tiny spacing is refused without first
    // filling memory with field points. A negative count is refused as well.
    const long long count = orm::lattice_point_count(model, grid_spacing);
    if (count < 0 || count > orm::max_lattice_points) {
      std::fprintf(stderr, "ormavel_models: --grid %g gives %lld lattice points over the model, more than %lld; "
                   "give a larger spacing\n", grid_spacing, count, orm::max_lattice_points);
      return 1;
    }
    orm::place_lattice_field_points(model, grid_spacing);
  }
  // Computed from the finished model; a value given with --beta was already passed to the model's
  // builder in options and must not be replaced.
  if (!beta_given) model.beta = orm::recommended_beta(model);

  std::error_code ec;
  // The error_code overload keeps a failure from throwing; a folder that could not be created then
  // shows up as a failed write below. A folder that already exists is no error.
  std::filesystem::create_directories(dir, ec);
  if (steps.nsteps > 0 && !cloud.free) {
    std::fprintf(stderr, "ormavel_models: --steps moves free bodies; give --free as well\n");
    return 1;
  }
  orm::ControlValues control = orm::control_values_for(model);
  if (steps.nsteps > 0) {
    control.nsteps = steps.nsteps;
    control.dt = steps.dt;
    control.every = steps.every;
    // Replaces the capacities derived for the starting model, so the summary printed below shows 0
    // for these three.
    control.ncellmx = control.nleafmx = control.nwksz = 0;
  }
  // input.dat is not attempted when input.cnd fails; when only input.dat fails, the new input.cnd
  // stays in the folder.
  if (!write_file(dir / "input.cnd", orm::control_file_text(control)) ||
      !write_file(dir / "input.dat", orm::model_file_text(model))) {
    std::fprintf(stderr, "ormavel_models: cannot write the input files into %s\n", dir.c_str());
    return 1;
  }

  std::printf("%s\n%s%s", model.title.c_str(), model.notes.c_str(), model.field_notes.c_str());
  // 17 significant digits are enough for a double to be read back unchanged, so the printed values
  // can be used to repeat the model exactly.
  std::printf("nelem = %d, nfield = %d, visc = %.17g, alpha = %.17g, beta = %.17g\n", model.nelem(),
              model.nfield(), model.visc, model.alpha, model.beta);
  std::printf("capacities: nlevmx = %d, ncellmx = %d, nleafmx = %d, nwksz = %d\n", control.nlevmx, control.ncellmx,
              control.nleafmx, control.nwksz);
  if (orm::has_exact_flow(model.kind)) {
    std::printf("exact velocities at the field points (point, x, y, u, v):\n");
    // j counts from 1 because it is printed as the point number; the coordinates lie in pairs, so
    // point 3 has x at index 4 and y at index 5. exact_uv is indexed the same way and must hold a
    // pair for every field point, including those placed by --grid.
    for (int j = 1; j <= model.nfield(); ++j)
      std::printf("%4d %22.15e %22.15e %22.15e %22.15e\n", j, model.field_xy[2 * j - 2], model.field_xy[2 * j - 1],
                  model.exact_uv[2 * j - 2], model.exact_uv[2 * j - 1]);
  }
  if (model.has_body) std::printf("exact force on the body: %.17g %.17g\n", model.exact_fx, model.exact_fy);
  std::printf("written: %s, %s\n", (dir / "input.cnd").c_str(), (dir / "input.dat").c_str());
  return 0;
}
