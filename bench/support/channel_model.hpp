#pragma once
// The benchmark model: a channel holding a K x K array of cylinders, laid out
// in a work block with its geometry and quadtree, ready for the operator, the
// preconditioner and a GMRES iteration.
#include <memory>
#include <vector>

#include "base/run_block.hpp"

namespace orm_bench {

struct ChannelBlock {
  orm::RunBlock run;
  int k = 0;   // cylinders per row and column
};

// Which channel: the benchmark's own, whose walls are cut into elements as
// long as the cylinders' at every size (uniform), or the example
// generator's, whose walls keep 600 elements while the cylinders shrink, so
// that at 10^6 elements the wall elements are some 30 times longer than the
// cylinders' (a strongly graded mesh).
enum class ChannelKind { uniform, generator };

// The model and the method controls of a benchmark run. cylinders > 0 takes
// the generator's channel with that many cylinders per row and column of
// per_cylinder elements each (its 600 wall elements at every size) instead
// of a model chosen by its total size; maxel and order > 0 replace the
// default 10 and 20 (nexp = nexpl = order).
struct ChannelChoice {
  ChannelKind kind = ChannelKind::uniform;
  int cylinders = 0, per_cylinder = 0;
  int maxel = 0, order = 0;
};

// A channel with K x K cylinders of 96 elements, K chosen for about nelem
// elements in all; maxel 10, nexp = nexpl = 20, alpha 1, beta 0.5, restart
// length kdim. Walls and cylinders carry prescribed velocities, the two ends
// prescribed tractions.
std::unique_ptr<ChannelBlock> channel_block(int nelem, int kdim, ChannelKind kind);
std::unique_ptr<ChannelBlock> channel_block(int nelem, int kdim, const ChannelChoice& choice);

// Peak resident memory of the process so far, in MB.
double peak_memory_mb();

// CPU time (user and system) of all threads of the process so far, in seconds.
double process_cpu_seconds();

}  // namespace orm_bench
