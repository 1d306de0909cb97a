// Reading input.dat: the head, the record check and every record with the
// element geometry, by the reader in use and by the previous one (a character
// at a time, a string per line and per value), on channel models of k x k
// cylinders of 100 elements (k = 100: about 10^6 elements, 78 MB).
//
//   build/reader_bench --benchmark_filter=/100     the 10^6-element file
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/entry.hpp"
#include "base/input_reader.hpp"
#include "base/views.hpp"
#include "examples/example_models.hpp"
#include "model/geometry.hpp"
#include "model/read_model.hpp"
#include "support/previous_reader.hpp"

namespace {

// The model file of the k x k channel, written once per size into the
// temporary folder.
const std::string& model_file(int k) {
  static std::map<int, std::string> paths;
  auto it = paths.find(k);
  if (it != paths.end()) return it->second;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("ormavel-reader-bench-" + std::to_string(k) + ".dat")).string();
  std::ofstream(path, std::ios::binary) << orm::model_file_text(orm::channel_model(k, 100, {}));
  return paths.emplace(k, path).first->second;
}

// Arrays of one model, sized from its head.
struct ModelArrays {
  std::vector<double> node_xy, elem_mid, elem_normal, elem_bc, field_xy;
  std::vector<int> elem_nodes;
  ModelArrays(int nelem, int nfield)
      : node_xy(2 * nelem), elem_mid(2 * nelem), elem_normal(2 * nelem), elem_bc(4 * nelem),
        field_xy(2 * nfield), elem_nodes(2 * nelem) {}
  orm::ModelView view(int nelem) { return {nelem, node_xy, elem_nodes, elem_mid, elem_normal, elem_bc}; }
};

void BM_Reader(benchmark::State& state) {
  const std::string& path = model_file(static_cast<int>(state.range(0)));
  long long elements = 0;
  for (auto _ : state) {
    orm::InputReader dat(path);
    const orm::ModelHeader mh = orm::read_model_header(dat);
    orm::check_records_present(dat, mh);
    ModelArrays m(mh.nelem, mh.nfield);
    benchmark::DoNotOptimize(orm::read_model(dat, m.view(mh.nelem), m.field_xy, mh.nfield));
    elements = mh.nelem;
  }
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["ns_per_element"] =
      benchmark::Counter(static_cast<double>(elements), benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

// The same steps through the previous reader.
void BM_PreviousReader(benchmark::State& state) {
  const std::string& path = model_file(static_cast<int>(state.range(0)));
  long long elements = 0;
  for (auto _ : state) {
    orm::previous::PreviousReader dat(path);
    dat.read_title();
    dat.begin_group();
    const int nelem = dat.read_int("nelem"), nfield = dat.read_int("nfield");
    dat.read_real("visc");
    dat.begin_group();
    dat.read_real("alpha");
    dat.read_real("beta");
    benchmark::DoNotOptimize(dat.remaining_lines());
    ModelArrays m(nelem, nfield);
    dat.skip_line("heading");
    for (int i = 1; i <= nelem; ++i) {
      dat.begin_group();
      dat.read_int("label of node", i);
      m.node_xy[2 * i - 2] = dat.read_real("x of node", i);
      m.node_xy[2 * i - 1] = dat.read_real("y of node", i);
    }
    dat.skip_line("heading");
    for (int e = 1; e <= nelem; ++e) {
      dat.begin_group();
      dat.read_int("label of element", e);
      m.elem_nodes[2 * e - 2] = dat.read_int("first node of element", e);
      m.elem_nodes[2 * e - 1] = dat.read_int("second node of element", e);
      for (int k = 0; k < 4; ++k) m.elem_bc[4 * e - 4 + k] = dat.read_real("type or value of element", e);
    }
    if (nfield > 0) {
      dat.skip_line("heading");
      for (int k = 1; k <= nfield; ++k) {
        dat.begin_group();
        dat.read_int("label of field point", k);
        m.field_xy[2 * k - 2] = dat.read_real("x of field point", k);
        m.field_xy[2 * k - 1] = dat.read_real("y of field point", k);
      }
    }
    benchmark::DoNotOptimize(orm::compute_element_geometry(m.view(nelem), path));
    elements = nelem;
  }
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["ns_per_element"] =
      benchmark::Counter(static_cast<double>(elements), benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

// Previous first, so that both meet the file in the page cache.
BENCHMARK(BM_PreviousReader)->Arg(10)->Arg(32)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Reader)->Arg(10)->Arg(32)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
