#pragma once
// The tree capacities of a run, settled from the quadtree the model builds:
// a capacity given as 0 or negative becomes exactly what the tree needs, so
// the run never stops for want of a default; an explicit capacity below the
// need stops it with the capacity's message and the value needed, written to
// output.dat and the console:
//    ncellmx error
//     the quadtree needs 229 cells; give ncellmx >= 229 or 0
#include <string>
#include <vector>

#include "base/report.hpp"
#include "base/run_block.hpp"
#include "model/model_records.hpp"
#include "tree/tree_size.hpp"

namespace orm {

// The lines of the capacity errors of cp against the need, two per capacity
// that is given and too small (ncellmx, nleafmx, nwksz in this order); none
// when all fit.
std::vector<std::string> capacity_error_lines(const ControlParameters& cp, const TreeSize& need);

// cp with the capacities given as 0 or negative set to the need. Stops the
// run when a need is beyond the 32-bit range, or with capacity_error_lines
// (to the report, then the console) when an explicit capacity is too small.
ControlParameters capacities_for_tree(ControlParameters cp, const TreeSize& need, const Report& report);

// capacities_for_tree for the tree of the model's records (geometry
// computed; with `moving`, bodies that move in time, room for twice that
// tree), then lowered to what any tree of the model can use.
ControlParameters capacities_for_model(const ControlParameters& cp, const ModelRecords& records, const Report& report,
                                       bool moving = false);

// The smallest block the capacities given can lead to (those given as 0 or
// negative counted as one): a model whose block is beyond the 32-bit cell
// range even so stops here, before its records are read.
void check_smallest_block(const ControlParameters& cp, const ModelHeader& mh);

}  // namespace orm
