// Reading input.dat: the head, the record check and every record with the
// element geometry, on channel models of k x k cylinders of 100 elements
// (k = 100: about 10^6 elements, 128 MB). An earlier reader is timed beside
// this one by building this benchmark at an earlier commit
// (bench/build-previous.sh).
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
#include "base/run_block.hpp"
#include "base/input_reader.hpp"
#include "base/views.hpp"
#include "examples/example_models.hpp"
#include "model/geometry.hpp"
#include "model/read_model.hpp"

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

BENCHMARK(BM_Reader)->Arg(10)->Arg(32)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
