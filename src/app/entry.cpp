#include "app/entry.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <vector>

#include "base/fatal.hpp"
#include "base/input_reader.hpp"
#include "base/number_format.hpp"
#include "base/report.hpp"
#include "app/automatic_choices.hpp"
#include "app/report_lines.hpp"
#include "app/solve_driver.hpp"
#include "operator/expansion_tables.hpp"
#include "base/work_block.hpp"

namespace orm {

namespace {

double cpu_seconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// Sizes are formed in 64 bits and saturate instead of wrapping, so that no
// product of input values can overflow on its way to the range check.
long long saturating_product(long long a, long long b) {
  long long p = 0;
  if (__builtin_mul_overflow(a, b, &p)) return std::numeric_limits<long long>::max();
  return p;
}

long long saturating_sum(long long a, long long b) {
  long long s = 0;
  if (__builtin_add_overflow(a, b, &s)) return std::numeric_limits<long long>::max();
  return s;
}

int to_int_or_stop(long long v, const char* what) {
  if (v > std::numeric_limits<int>::max())
    fatal_stop(std::string(" input.cnd, input.dat: ") + what +
               " exceeds the 32-bit integer range; reduce the model or the capacities");
  return static_cast<int>(v);
}

void reject(const char* file, const std::string& problem) { fatal_stop(std::string(" ") + file + ": " + problem); }

std::string found(int v) { return " (found " + std::to_string(v) + ")"; }

std::string found(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, " (found %.6G)", v);
  return buf;
}

}  // namespace

long long restart_length_in_use(int kdim, int nelem) {
  // The solver never takes more directions than there are unknowns.
  return std::min<long long>(kdim, 2LL * nelem);
}

void apply_default_capacities(ControlParameters& cp, int nelem) {
  // An automatic leaf size is chosen once the model is read: the cells and
  // leaves are then sized for the smallest candidate, the blocks for the largest.
  const long long n = nelem, maxel = leaf_size_for_cell_capacities(cp.maxel);
  const long long block_maxel = leaf_size_for_block_capacity(cp.maxel);
  if (cp.ncellmx <= 0) {
    const long long q = (4 * n + 2) / 3;
    cp.ncellmx = to_int_or_stop(std::max(100LL, (q + maxel - 1) / maxel), "the default ncellmx");
  }
  if (cp.nleafmx <= 0) cp.nleafmx = to_int_or_stop(std::max(100LL, (n + maxel - 1) / maxel), "the default nleafmx");
  if (cp.nwksz <= 0) {
    // maxel^2 * nleafmx, but no more than the (2 nelem)^2 reals that the leaf
    // blocks of any tree of the model can fill (see bound_capacities_by_model).
    const long long leaves = block_maxel == maxel ? cp.nleafmx : std::max(100LL, (n + block_maxel - 1) / block_maxel);
    const long long by_rule = saturating_product(saturating_product(block_maxel, block_maxel), leaves);
    const long long usable = saturating_product(2 * n, 2 * n);
    cp.nwksz = to_int_or_stop(std::min(by_rule, usable), "the default nwksz (maxel^2 * nleafmx)");
  }
}

void bound_capacities_by_model(ControlParameters& cp, int nelem) {
  // Every cell below the root holds at least one element, so a level has at
  // most nelem cells and the tree at most 1 + nlevmx * nelem; the leaves are
  // disjoint, so at most nelem of them; their blocks (2 n_L)^2 add up to at
  // most (2 nelem)^2. Capacities above that (and above the floor of 100 of
  // the defaults) would only commit memory no tree of this model can use.
  const long long n = nelem;
  const long long cells = std::max(100LL, saturating_sum(saturating_product(cp.nlevmx, n), 1));
  const long long leaves = std::max(100LL, n);
  const long long blocks = saturating_product(2 * n, 2 * n);
  cp.ncellmx = static_cast<int>(std::min<long long>(cp.ncellmx, cells));
  cp.nleafmx = static_cast<int>(std::min<long long>(cp.nleafmx, leaves));
  cp.nwksz = static_cast<int>(std::min<long long>(cp.nwksz, blocks));
}

DerivedSizes derive_sizes(const ControlParameters& cp, int nelem) {
  const long long n = nelem, m = restart_length_in_use(cp.kdim, nelem);
  DerivedSizes d;
  // 1 + N (m + 6) + m (m + 3) with N = 2 nelem, for the restart length m the
  // solver actually uses.
  const long long lsolvr =
      saturating_sum(saturating_sum(saturating_product(2 * n, m + 6), saturating_product(m, m + 3)), 1);
  d.lsolvr = to_int_or_stop(lsolvr, "the solver workspace lsolvr");
  d.lprec = to_int_or_stop(3LL * cp.nleafmx + 2 * n + 1, "the preconditioner table lprec");
  return d;
}

void validate_run_parameters(const ControlParameters& cp, const ModelHeader& mh) {
  if (cp.maxel == 0)
    reject("input.cnd", "maxel must be at least 1, or negative for a leaf size chosen for the model" + found(cp.maxel));
  // Leaves start on level 2 (levels 0 and 1 are always split), so a tree of
  // fewer levels has no leaf for the operator and the preconditioner to act on.
  if (cp.nlevmx < 2) reject("input.cnd", "nlevmx must be at least 2" + found(cp.nlevmx));
  // Cell position codes ix + iy*2^l are 32-bit integers: level 15 is the deepest they can hold.
  if (cp.nlevmx > 15) reject("input.cnd", "nlevmx must be at most 15" + found(cp.nlevmx));
  if (cp.nexp < 0) reject("input.cnd", "nexp must not be negative" + found(cp.nexp));
  if (cp.nexpl < 1) reject("input.cnd", "nexpl must be at least 1" + found(cp.nexpl));
  if (std::max(cp.nexp, cp.nexpl) > max_expansion_terms)
    reject("input.cnd", "nexp and nexpl must be at most " + std::to_string(max_expansion_terms) +
                            found(std::max(cp.nexp, cp.nexpl)));
  if (cp.tol < 0.0) reject("input.cnd", "tol must not be negative" + found(cp.tol));
  if (cp.kdim < 0) reject("input.cnd", "kdim must not be negative" + found(cp.kdim));
  if (cp.precond != 0 && cp.precond != 1)
    reject("input.cnd", "the preconditioner must be 0 (leaf blocks) or 1 (two-level)" + found(cp.precond));
  if (mh.nelem < 1) reject("input.dat", "nelem must be at least 1" + found(mh.nelem));
  // The unknowns are numbered 1 .. 2*nelem in 32-bit integers.
  if (mh.nelem > std::numeric_limits<int>::max() / 2)
    reject("input.dat", "nelem is too large for 32-bit DOF numbers" + found(mh.nelem));
  if (mh.nfield < 0) reject("input.dat", "nfield must not be negative" + found(mh.nfield));
  // Zero, negative or subnormal viscosity (the kernels divide by it).
  if (!(mh.visc >= std::numeric_limits<double>::min()))
    reject("input.dat", "visc must be a positive normal number" + found(mh.visc));
  if (mh.alpha == 0.0 && mh.beta == 0.0)
    reject("input.dat", "alpha and beta must not both be zero (the equation would vanish)");
}

void check_records_present(InputReader& dat, const ModelHeader& mh) {
  // Every group starts on a new line, so each record takes at least one line:
  // a heading and nelem node records, a heading and nelem element records,
  // and, with field points, a heading and nfield records.
  const long long needed = 2 + 2LL * mh.nelem + (mh.nfield > 0 ? 1LL + mh.nfield : 0LL);
  const long long have = dat.remaining_lines();
  if (have < needed)
    fatal_stop(" " + dat.name() + ": the file ends too early for nelem = " + std::to_string(mh.nelem) +
               " and nfield = " + std::to_string(mh.nfield) + ": the records need at least " +
               std::to_string(needed) + " more lines, the file has " + std::to_string(have));
}

void store_run_scalars(const WorkBlock& wb, const ControlParameters& cp, const ModelHeader& mh,
                       const DerivedSizes& ds) {
  store_double_in_cell(wb.cell_of(k_visc), mh.visc);
  store_int_in_cell(wb.cell_of(k_nelem), mh.nelem);
  store_int_in_cell(wb.cell_of(k_maxel), cp.maxel);
  store_int_in_cell(wb.cell_of(k_nlevmx), cp.nlevmx);
  store_int_in_cell(wb.cell_of(k_nexp), cp.nexp);
  store_int_in_cell(wb.cell_of(k_nexpl), cp.nexpl);
  store_double_in_cell(wb.cell_of(k_tol), cp.tol);
  store_int_in_cell(wb.cell_of(k_ncellmx), cp.ncellmx);
  store_int_in_cell(wb.cell_of(k_nleafmx), cp.nleafmx);
  store_int_in_cell(wb.cell_of(k_kdim), cp.kdim);
  store_int_in_cell(wb.cell_of(k_lsolvi), ds.lsolvi);
  store_int_in_cell(wb.cell_of(k_lsolvr), ds.lsolvr);
  store_int_in_cell(wb.cell_of(k_nwksz), cp.nwksz);
  store_int_in_cell(wb.cell_of(k_lprec), ds.lprec);
  store_double_in_cell(wb.cell_of(k_alpha), mh.alpha);
  store_double_in_cell(wb.cell_of(k_beta), mh.beta);
}

ControlParameters read_control_parameters(InputReader& cnd) {
  ControlParameters cp;
  cnd.begin_group();
  cp.maxel = cnd.read_int("maxel");
  cp.nlevmx = cnd.read_int("nlevmx");
  cp.nexp = cnd.read_int("nexp");
  cp.nexpl = cnd.read_int("nexpl");
  cp.tol = cnd.read_real("tol");
  cnd.begin_group();
  cp.maxia = cnd.read_int("maxia");
  cp.ncellmx = cnd.read_int("ncellmx");
  cp.nleafmx = cnd.read_int("nleafmx");
  cp.kdim = cnd.read_int("kdim");
  cp.nwksz = cnd.read_int("nwksz");
  if (cnd.begin_optional_group()) cp.precond = cnd.read_int("preconditioner (0 leaf blocks, 1 two-level)");
  return cp;
}

ModelHeader read_model_header(InputReader& dat) {
  ModelHeader mh;
  mh.title = dat.read_title();
  dat.begin_group();
  mh.nelem = dat.read_int("nelem");
  mh.nfield = dat.read_int("nfield");
  mh.visc = dat.read_real("visc");
  dat.begin_group();
  mh.alpha = dat.read_real("alpha");
  mh.beta = dat.read_real("beta");
  return mh;
}

std::size_t pointer_table_entries(int maxia) {
  // Only entries 1..44 are ever used: a larger maxia is accepted, but no more
  // than 44 entries are allocated; a smaller one fails in the layout.
  return static_cast<std::size_t>(std::clamp(maxia, 0, nblock_arrays));
}

RunSetup prepare_run(InputReader& cnd, InputReader& dat, const Report& report) {
  RunSetup rs;
  // 4. Control parameters.
  rs.cp = read_control_parameters(cnd);

  resolve_automatic_orders(rs.cp);

  // 5. Head of the model file.
  rs.mh = read_model_header(dat);

  // 6. Parameter echo, file first.
  const ControlParameters& cp = rs.cp;
  const ModelHeader& mh = rs.mh;
  report_line(report, mh.title);
  report_line(report, "");
  for (const std::string& line :
       parameter_lines(mh.nelem, mh.nfield, mh.visc, cp.maxel, cp.nexp, cp.tol, mh.alpha, mh.beta))
    report_line(report, line);
  report_line(report, "");

  validate_run_parameters(rs.cp, rs.mh);
  check_records_present(dat, rs.mh);

  // 7-8. Default capacities and derived sizes.
  apply_default_capacities(rs.cp, mh.nelem);
  bound_capacities_by_model(rs.cp, mh.nelem);
  rs.ds = derive_sizes(rs.cp, mh.nelem);

  // 9-11. Pointer table, layout and its size (the field-point arrays are
  // obtained with the block, in execute_run).
  rs.ia.assign(pointer_table_entries(cp.maxia), 0);
  rs.ncells = work_block_layout(cp.maxia, rs.ia,
                                {mh.nelem, cp.nexp, cp.nexpl, cp.ncellmx, cp.nlevmx, rs.ds.lsolvi, rs.ds.lsolvr,
                                 cp.nwksz, rs.ds.lprec});
  report_line(report, memory_size_line(rs.ncells));
  report_line(report, "");
  return rs;
}

void execute_run(const RunSetup& rs, InputReader& dat, const DriverFiles& files) {
  const ControlParameters& cp = rs.cp;
  const ModelHeader& mh = rs.mh;
  const DerivedSizes& ds = rs.ds;
  std::vector<double> field_xy(2 * static_cast<std::size_t>(mh.nfield), 0.0);
  std::vector<double> field_uv(2 * static_cast<std::size_t>(mh.nfield), 0.0);

  // 12-13. The block and the sixteen scalar copies.
  WorkBlockStorage storage(rs.ncells);
  const WorkBlock wb(storage.cells.get(), rs.ia);
  store_run_scalars(wb, cp, mh, ds);

  // 14. The computation.
  solve_driver(wb, dat, field_xy, mh.nfield, field_uv, files, static_cast<PreconditionerKind>(cp.precond));
}

int run_program() {
  // 1. Start readings of the two clocks.
  const double cpu0 = cpu_seconds();
  const auto wall0 = std::chrono::steady_clock::now();

  // 2. The five files, in order.
  InputReader cnd("input.cnd");
  InputReader dat("input.dat");
  Report report;
  report.file = open_output_file("output.dat");
  std::FILE* boundary_file = open_output_file("output_boundary.plt");
  std::FILE* model_field_file = open_output_file("output_model_field.plt");
  // The same model and field data for ParaView, VisIt and VTK (written at the end).
  std::FILE* vtk_file = open_output_file("output_model_field.vtu");

  // 3. Banner and an empty line, console first.
  for (const std::string& line : banner_lines()) report_line_console_first(report, line);
  report_line_console_first(report, "");

  // 4-14. Parameters, layout, block and the computation.
  const RunSetup rs = prepare_run(cnd, dat, report);
  execute_run(rs, dat, DriverFiles{report, boundary_file, model_field_file, vtk_file});
  // The data files are complete: closing them here lets a failed final
  // flush stop the run before the timing line claims a normal end.
  close_output_file(vtk_file);
  close_output_file(model_field_file);
  close_output_file(boundary_file);

  // 15. Timing.
  const double cpu = cpu_seconds() - cpu0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  report_line(report, "");
  report_line(report, timing_line(cpu, wall));

  // 16. Normal end.
  close_output_file(report.file);
  flush_console();
  return 0;
}

}  // namespace orm
