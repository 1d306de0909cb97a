#pragma once
// One run of the program in the current directory: the fixed sequence from
// opening the files to the timing line. Returns the exit status of a normal
// run (0); fatal conditions end the process from inside.
#include <span>
#include <string>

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

// Defaults for ncellmx, nleafmx and nwksz when given as 0 or negative.
void apply_default_capacities(ControlParameters& cp, int nelem);

// lsolvr and lprec; a size beyond the 32-bit range is a fatal stop.
DerivedSizes derive_sizes(const ControlParameters& cp, int nelem);

// Rejects values the run cannot proceed with (one message naming the file).
void validate_run_parameters(const ControlParameters& cp, const ModelHeader& mh);

int run_program();

}  // namespace orm
