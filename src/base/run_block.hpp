#pragma once
// The run's storage: the control parameters and model sizes that size it,
// the capacities and workspace lengths derived from them, and the work block
// laid out, allocated and given its scalar copies for one run. Every program
// path that needs a block (the run itself, the example models, the tests and
// the benchmarks) obtains it from make_run_block.
#include <cstddef>
#include <string>
#include <vector>

#include "base/report.hpp"
#include "base/work_block.hpp"

namespace orm {

// The two groups of input.cnd, and the optional third (the preconditioner).
struct ControlParameters {
  int maxel = 0, nlevmx = 0, nexp = 0, nexpl = 0;
  double tol = 0.0;
  int maxia = 0, ncellmx = 0, nleafmx = 0, kdim = 0, nwksz = 0;
  int precond = 2;   // optional group 3: the number of a preconditioner kind (precond/preconditioner_kinds.hpp), 2 the default
  // Optional group 4 (after group 3): time steps of free bodies, their
  // length and how often the trajectory is written.
  int nsteps = 0;
  double dt = 0.0;
  int every = 1;
};

// Title, sizes and coupling constants at the head of input.dat.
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

// Restart length the solver works with: kdim, but no more than the 2*nelem
// unknowns (0 stays 0).
long long restart_length_in_use(int kdim, int nelem);

// A negative maxel leaves the leaf size to the program, which tries sizes
// from the smallest to the largest of these on the model once it is read
// (operator/leaf_size.hpp), before the capacities are settled from its tree.
inline constexpr int smallest_automatic_leaf_size = 6;
inline constexpr int largest_automatic_leaf_size = 40;

// Lowers capacities (given or default) that exceed what any quadtree of the
// model can use: ncellmx to max(100, 1 + nlevmx*nelem), nleafmx to
// max(100, nelem), nwksz to (2*nelem)^2.
void bound_capacities_by_model(ControlParameters& cp, int nelem);

// lsolvr (for the restart length in use) and lprec; a size beyond the 32-bit
// range is a fatal stop.
DerivedSizes derive_sizes(const ControlParameters& cp, int nelem);

// Entries of the pointer table to allocate for `maxia`: at most the 44 used.
std::size_t pointer_table_entries(int maxia);

// "  Memory size of the large block am  =" F12.1 " Mb" for a block of ncells cells.
std::string memory_size_line(long long ncells);

// The sixteen scalar copies of the block: viscosity, sizes, control
// parameters after defaults, workspace lengths and the coupling constants.
void store_run_scalars(const WorkBlock& wb, const ControlParameters& cp, const ModelHeader& mh,
                       const DerivedSizes& ds);

// Owner of the pointer table and the block, and the view onto them; the view
// stays valid when the struct is moved (both buffers live on the heap).
struct RunBlock {
  std::vector<int> ia;
  WorkBlockStorage storage;
  WorkBlock wb;
};

// The number of cells of the block make_run_block lays out for these sizes.
int run_block_cells(const ControlParameters& cp, const ModelHeader& mh, const DerivedSizes& ds);

// Lays out the 44 arrays for the capacities of cp (defaults already applied)
// and the sizes ds, writes the memory-size line and an empty line to the
// report, allocates the zero-filled block and stores the sixteen scalars.
// A pointer table too small for the layout (maxia), a block beyond the
// 32-bit cell range and a failed allocation are fatal stops.
RunBlock make_run_block(const ControlParameters& cp, const ModelHeader& mh, const DerivedSizes& ds,
                        const Report& report);

}  // namespace orm
