#pragma once
// One run of the program in the current directory: the fixed sequence from
// opening the files to the timing line. Returns the exit status of a normal
// run (0); fatal conditions end the process from inside.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "app/solve_driver.hpp"
#include "base/report.hpp"

namespace orm {

struct ControlParameters {
  int maxel = 0, nlevmx = 0, nexp = 0, nexpl = 0;
  double tol = 0.0;
  int maxia = 0, ncellmx = 0, nleafmx = 0, kdim = 0, nwksz = 0;
  int precond = 1;   // optional group 3: 0 leaf blocks only, 1 two-level (default)
};

struct ModelHeader {
  std::string title;   // 78 columns
  int nelem = 0, nfield = 0;
  double visc = 0.0, alpha = 0.0, beta = 0.0;
};

// Sizes derived from the control parameters and the model sizes.
struct DerivedSizes {
  int lsolvi = 20;
  int lsolvr = 0;
  int lprec = 0;
};

class InputReader;

// The two groups of input.cnd.
ControlParameters read_control_parameters(InputReader& cnd);

// Title, sizes and coupling constants at the head of input.dat.
ModelHeader read_model_header(InputReader& dat);

// Restart length the solver works with: kdim, but no more than the 2*nelem
// unknowns (0 stays 0).
long long restart_length_in_use(int kdim, int nelem);

// Defaults for ncellmx, nleafmx and nwksz when given as 0 or negative; a
// default beyond 32 bits is a fatal stop.
void apply_default_capacities(ControlParameters& cp, int nelem);

// Lowers capacities (given or default) that exceed what any quadtree of the
// model can use: ncellmx to max(100, 1 + nlevmx*nelem), nleafmx to
// max(100, nelem), nwksz to (2*nelem)^2.
void bound_capacities_by_model(ControlParameters& cp, int nelem);

// lsolvr (for the restart length in use) and lprec; a size beyond the 32-bit
// range is a fatal stop.
DerivedSizes derive_sizes(const ControlParameters& cp, int nelem);

// Rejects values the run cannot proceed with (one message naming the file).
void validate_run_parameters(const ControlParameters& cp, const ModelHeader& mh);

// Stops the run when the rest of input.dat has fewer lines (or fewer lines
// that are not blank) than the declared
// records need, before any memory is committed for them.
void check_records_present(InputReader& dat, const ModelHeader& mh);

// Entries of the pointer table to allocate for `maxia`: at most the 44 used.
std::size_t pointer_table_entries(int maxia);

// Everything the entry settles before the block exists.
struct RunSetup {
  ControlParameters cp;   // after defaults
  ModelHeader mh;
  DerivedSizes ds;
  std::vector<int> ia;    // pointer table, filled by the layout
  int ncells = 0;         // cells of the work block
};

// Steps 4 to 11: reads input.cnd and the head of input.dat, echoes them,
// rejects what cannot run, applies the defaults, lays out the block and
// writes its size. Every failure is a fatal stop.
RunSetup prepare_run(InputReader& cnd, InputReader& dat, const Report& report);

// Steps 12 to 14: the field-point arrays, the block with its scalar copies,
// and the solve driver.
void execute_run(const RunSetup& rs, InputReader& dat, const DriverFiles& files);

// The sixteen scalar copies of the block: viscosity, sizes, control
// parameters after defaults, workspace lengths and the coupling constants.
void store_run_scalars(const WorkBlock& wb, const ControlParameters& cp, const ModelHeader& mh,
                       const DerivedSizes& ds);

int run_program();

}  // namespace orm
