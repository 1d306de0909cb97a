/*
 * Compares the counts of a measured quadtree with the array capacities of the control parameters,
 * then fills in the open ones or stops the run with the reason. One table pairs each capacity with
 * its need, and both the range check and the too-small check walk it. For a whole model the tree
 * is measured first, the capacities are settled, enlarged if bodies move, and finally bounded by
 * the element count.
 */
#include "tree/tree_capacities.hpp"

#include <algorithm>
#include <climits>

#include "base/fatal.hpp"
#include "base/number_format.hpp"

namespace orm {

namespace {

struct CapacityNeed {
  // The name goes into the messages as it stands.
  const char* name;
  int given;
  // Wider than the capacity itself, so that a need beyond the int range can still be compared and
  // printed.
  long long need;
  const char* what;   // "the quadtree needs N <what>"
};

std::vector<CapacityNeed> needs_of(const ControlParameters& cp, const TreeSize& need) {
  return {{"ncellmx", cp.ncellmx, need.cells, "cells"},
          {"nleafmx", cp.nleafmx, need.leaves, "leaves"},
          {"nwksz", cp.nwksz, need.block_reals, "reals for its leaf blocks (4 c^2 per leaf of c elements)"}};
}

}  // namespace

std::vector<std::string> capacity_error_lines(const ControlParameters& cp, const TreeSize& need) {
  std::vector<std::string> lines;
  for (const CapacityNeed& c : needs_of(cp, need)) {
    // Zero or negative means open, which is no error. With 229 cells needed, 200 gives two lines,
    // 229 or 0 none.
    if (c.given <= 0 || c.given >= c.need) continue;
    const std::string n = std::to_string(c.need);
    lines.push_back(FreeLine().text(std::string(" ") + c.name + " error").str());
    lines.push_back("  the quadtree needs " + n + " " + c.what + "; give " + c.name + " >= " + n + " or 0");
  }
  return lines;
}

ControlParameters capacities_for_tree(ControlParameters cp, const TreeSize& need, const Report& report) {
  // Must come before the casts to int below, which would otherwise cut off a larger need.
  for (const CapacityNeed& c : needs_of(cp, need))
    if (c.need > INT_MAX)
      fatal_stop(std::string(" input.cnd: the quadtree needs ") + std::to_string(c.need) + " " + c.what +
                 ", beyond the 32-bit range of " + c.name + "; lower maxel or raise nlevmx");
  const std::vector<std::string> errors = capacity_error_lines(cp, need);
  if (!errors.empty()) {
    // Leaves out the last line, which fatal_stop prints; reporting it here too would show it twice
    // on the console.
    for (std::size_t i = 0; i + 1 < errors.size(); ++i) report_line(report, errors[i]);
    // The last line ends output.dat too; the fatal stop writes it to the console.
    put_line(report.file, errors.back());
    fatal_stop(errors.back());
  }
  if (cp.ncellmx <= 0) cp.ncellmx = static_cast<int>(need.cells);
  if (cp.nleafmx <= 0) cp.nleafmx = static_cast<int>(need.leaves);
  if (cp.nwksz <= 0) cp.nwksz = static_cast<int>(need.block_reals);
  return cp;
}

ControlParameters capacities_for_model(const ControlParameters& cp, const ModelRecords& r, const Report& report,
                                       bool moving) {
  const TreeSize need = measure_quadtree(r.elem_mid, r.nelem, r.square, cp.maxel, cp.nlevmx);
  ControlParameters settled = capacities_for_tree(cp, need, report);
  if (moving) {
    // Bodies that move change the tree: the capacities left to the program
    // get room for twice the start's.
    const auto roomy = [](long long n, long long extra) { return static_cast<int>(std::min<long long>(2 * n + extra, INT_MAX)); };
    // Tests cp, not settled, whose open entries are already filled and positive. A need of 229
    // cells becomes 2 * 229 + 100 = 558, and an explicit capacity stays as given.
    if (cp.ncellmx <= 0) settled.ncellmx = roomy(need.cells, 100);
    if (cp.nleafmx <= 0) settled.nleafmx = roomy(need.leaves, 100);
    if (cp.nwksz <= 0) settled.nwksz = roomy(need.block_reals, 10000);
  }
  bound_capacities_by_model(settled, r.nelem);
  return settled;
}

void check_smallest_block(const ControlParameters& cp, const ModelHeader& mh) {
  ControlParameters smallest = cp;
  if (smallest.ncellmx <= 0) smallest.ncellmx = 1;
  if (smallest.nleafmx <= 0) smallest.nleafmx = 1;
  if (smallest.nwksz <= 0) smallest.nwksz = 1;
  bound_capacities_by_model(smallest, mh.nelem);
  // Called only for its stop on a block that is too large; the result is not used.
  run_block_cells(smallest, mh, derive_sizes(smallest, mh.nelem));
}

}  // namespace orm
