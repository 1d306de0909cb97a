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

std::FILE* open_output(const char* name) {
  std::FILE* f = std::fopen(name, "w");
  if (f == nullptr) fatal_stop(std::string(" ") + name + ": cannot create the file");
  return f;
}

int to_int_or_stop(long long v, const char* what) {
  if (v > std::numeric_limits<int>::max())
    fatal_stop(std::string(" ") + what + " exceeds the 32-bit integer range; reduce the model or the capacities");
  return static_cast<int>(v);
}

void reject(const char* file, const std::string& problem) { fatal_stop(std::string(" ") + file + ": " + problem); }

}  // namespace

void apply_default_capacities(ControlParameters& cp, int nelem) {
  const long long n = nelem, maxel = cp.maxel;
  if (cp.ncellmx <= 0) {
    const long long q = (4 * n + 2) / 3;
    cp.ncellmx = to_int_or_stop(std::max(100LL, (q + maxel - 1) / maxel), "the default ncellmx");
  }
  if (cp.nleafmx <= 0) cp.nleafmx = to_int_or_stop(std::max(100LL, (n + maxel - 1) / maxel), "the default nleafmx");
  if (cp.nwksz <= 0) cp.nwksz = to_int_or_stop(maxel * maxel * cp.nleafmx, "the default nwksz");
}

DerivedSizes derive_sizes(const ControlParameters& cp, int nelem) {
  const long long n = nelem, kdim = cp.kdim;
  DerivedSizes d;
  d.lsolvr = to_int_or_stop(2 * n * (kdim + 6) + kdim * (kdim + 3) + 1, "the solver workspace lsolvr");
  d.lprec = to_int_or_stop(3LL * cp.nleafmx + 2 * n + 1, "the preconditioner table lprec");
  return d;
}

void validate_run_parameters(const ControlParameters& cp, const ModelHeader& mh) {
  const auto found = [](long long v) { return " (found " + std::to_string(v) + ")"; };
  if (cp.maxel < 1) reject("input.cnd", "maxel must be at least 1" + found(cp.maxel));
  // Cell position codes ix + iy*2^l are 32-bit integers: level 15 is the deepest they can hold.
  if (cp.nlevmx < 0) reject("input.cnd", "nlevmx must not be negative" + found(cp.nlevmx));
  if (cp.nlevmx > 15) reject("input.cnd", "nlevmx must be at most 15" + found(cp.nlevmx));
  if (cp.nexp < 0) reject("input.cnd", "nexp must not be negative" + found(cp.nexp));
  if (cp.nexpl < 1) reject("input.cnd", "nexpl must be at least 1" + found(cp.nexpl));
  if (std::max(cp.nexp, cp.nexpl) > max_expansion_terms)
    reject("input.cnd", "nexp and nexpl must be at most " + std::to_string(max_expansion_terms) +
                            found(std::max(cp.nexp, cp.nexpl)));
  if (cp.kdim < 0) reject("input.cnd", "kdim must not be negative" + found(cp.kdim));
  if (cp.precond != 0 && cp.precond != 1)
    reject("input.cnd", "the preconditioner must be 0 (leaf blocks) or 1 (two-level)" + found(cp.precond));
  if (mh.nelem < 1) reject("input.dat", "nelem must be at least 1" + found(mh.nelem));
  if (mh.nfield < 0) reject("input.dat", "nfield must not be negative" + found(mh.nfield));
}

int run_program() {
  // 1. Start readings of the two clocks.
  const double cpu0 = cpu_seconds();
  const auto wall0 = std::chrono::steady_clock::now();

  // 2. The five files, in order.
  InputReader cnd("input.cnd");
  InputReader dat("input.dat");
  Report report;
  report.file = open_output("output.dat");
  std::FILE* boundary_file = open_output("output_boundary.plt");
  std::FILE* model_field_file = open_output("output_model_field.plt");
  // The same model and field data for ParaView, VisIt and VTK (written at the end).
  std::FILE* vtk_file = open_output("output_model_field.vtu");

  // 3. Banner and an empty line, console first.
  for (const std::string& line : banner_lines()) report_line_console_first(report, line);
  report_line_console_first(report, "");

  // 4. Control parameters.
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

  // 5. Head of the model file.
  ModelHeader mh;
  mh.title = dat.read_title();
  dat.begin_group();
  mh.nelem = dat.read_int("nelem");
  mh.nfield = dat.read_int("nfield");
  mh.visc = dat.read_real("visc");
  dat.begin_group();
  mh.alpha = dat.read_real("alpha");
  mh.beta = dat.read_real("beta");

  // 6. Parameter echo, file first.
  report_line(report, mh.title);
  report_line(report, "");
  for (const std::string& line :
       parameter_lines(mh.nelem, mh.nfield, mh.visc, cp.maxel, cp.nexp, cp.tol, mh.alpha, mh.beta))
    report_line(report, line);
  report_line(report, "");

  validate_run_parameters(cp, mh);

  // 7-8. Default capacities and derived sizes.
  apply_default_capacities(cp, mh.nelem);
  const DerivedSizes ds = derive_sizes(cp, mh.nelem);

  // 9. Pointer table and field-point arrays.
  std::vector<int> ia(static_cast<std::size_t>(std::max(cp.maxia, 0)), 0);
  std::vector<double> field_xy(2 * static_cast<std::size_t>(mh.nfield), 0.0);
  std::vector<double> field_uv(2 * static_cast<std::size_t>(mh.nfield), 0.0);

  // 10-11. Layout and its size.
  const int ncells = work_block_layout(cp.maxia, ia,
                                       {mh.nelem, cp.nexp, cp.nexpl, cp.ncellmx, cp.nlevmx, ds.lsolvi, ds.lsolvr,
                                        cp.nwksz, ds.lprec});
  report_line(report, memory_size_line(ncells));
  report_line(report, "");

  // 12-13. The block and the sixteen scalar copies.
  WorkBlockStorage storage(ncells);
  const WorkBlock wb(storage.cells.get(), ia);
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

  // 14. The computation.
  DriverFiles files{report, boundary_file, model_field_file, vtk_file};
  solve_driver(wb, dat, field_xy, mh.nfield, field_uv, files, static_cast<PreconditionerKind>(cp.precond));

  // 15. Timing.
  const double cpu = cpu_seconds() - cpu0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  report_line(report, "");
  report_line(report, timing_line(cpu, wall));

  // 16. Normal end.
  std::fclose(vtk_file);
  std::fclose(model_field_file);
  std::fclose(boundary_file);
  std::fclose(report.file);
  std::fflush(stdout);
  return 0;
}

}  // namespace orm
