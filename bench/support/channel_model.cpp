#include "support/channel_model.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>

#include "base/report.hpp"
#include "base/views.hpp"
#include "examples/example_models.hpp"
#include "model/geometry.hpp"
#include "tree/quadtree.hpp"

namespace orm_bench {

namespace {

constexpr int per_cylinder = 96;
constexpr int wall_elements = 600;

}  // namespace

std::unique_ptr<ChannelBlock> channel_block(int nelem, int kdim) {
  const int k = std::max(1, static_cast<int>(std::lround(std::sqrt(std::max(nelem - wall_elements, 0) /
                                                                          static_cast<double>(per_cylinder)))));
  const orm::ExampleModel m = orm::channel_model(k, per_cylinder, {1.0, 1.0, 0.5});
  orm::ControlValues c = orm::control_values_for(m);
  const int n = m.nelem();
  const int lsolvi = 20;
  const int lsolvr = 1 + 2 * n * (kdim + 6) + kdim * (kdim + 3);
  const int lprec = 3 * c.nleafmx + 2 * n + 1;

  std::vector<int> ia(orm::nblock_arrays);
  const int ncells = orm::work_block_layout(orm::nblock_arrays, ia,
                                            {n, c.nexp, c.nexpl, c.ncellmx, c.nlevmx, lsolvi, lsolvr, c.nwksz, lprec});
  std::unique_ptr<ChannelBlock> b(
      new ChannelBlock{std::move(ia), orm::WorkBlockStorage(ncells), orm::WorkBlock(nullptr, {}), k});
  b->wb = orm::WorkBlock(b->storage.cells.get(), b->ia);
  const orm::WorkBlock& wb = b->wb;
  wb.visc() = m.visc;
  wb.nelem() = n;
  wb.maxel() = c.maxel;
  wb.nlevmx() = c.nlevmx;
  wb.nexp() = c.nexp;
  wb.nexpl() = c.nexpl;
  wb.ncellmx() = c.ncellmx;
  wb.nleafmx() = c.nleafmx;
  wb.kdim() = kdim;
  wb.lsolvi() = lsolvi;
  wb.lsolvr() = lsolvr;
  wb.nwksz() = c.nwksz;
  wb.lprec() = lprec;
  wb.alpha() = m.alpha;
  wb.beta() = m.beta;
  std::copy(m.node_xy.begin(), m.node_xy.end(), wb.node_xy().begin());
  std::copy(m.elem_nodes.begin(), m.elem_nodes.end(), wb.elem_nodes().begin());
  std::copy(m.elem_bc.begin(), m.elem_bc.end(), wb.elem_bc().begin());
  orm::store_square(wb, orm::compute_element_geometry(orm::model_view(wb), "channel model"));
  orm::build_quadtree_in_block(wb, orm::Report{nullptr, nullptr});
  return b;
}

double peak_memory_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;   // kilobytes on Linux
}

double process_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

}  // namespace orm_bench
