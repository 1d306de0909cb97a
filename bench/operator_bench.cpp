// One application of the boundary operator and one full GMRES iteration
// (leaf-block preconditioner solve, operator application, modified
// Gram-Schmidt against the basis and scaling of the new vector) on a channel
// holding an array of cylinders, at maxel 10, nexp = nexpl = 20 and restart
// length 50, on 1 and 2 threads, and a closing table gives microseconds per
// element, the thread speed-up and the peak memory. An earlier arrangement
// is measured beside this one by building this benchmark at an earlier
// commit (bench/build-previous.sh) and running both binaries in turn.
//
//   build/operator_bench                         10^4 and 10^5 elements
//   build/operator_bench --large                 also 10^6 (about 4 GB)
//   build/operator_bench --sizes=20000,50000     chosen sizes
//   build/operator_bench --near-budget-mb=3000   another budget of the near-field store
//   build/operator_bench --generator-channel     the example generator's channel
//                                                (600 wall elements at every size)
//   build/operator_bench --channel=50,12         the generator's channel with 50 x 50
//                                                cylinders of 12 elements (sizes ignored)
//   build/operator_bench --maxel=20 --order=13   other method controls
//   build/operator_bench --applications=5        no timing harness: the model's plan, then
//                                                5 applications on the threads of
//                                                OMP_NUM_THREADS in one function
//                                                (timed_applications), for perf or
//                                                valgrind --toggle-collect; prints CPU
//                                                time per element and the counts
// Google Benchmark's own flags (--benchmark_filter=..., --benchmark_repetitions=...)
// work as usual.
//
// The orthogonalisation of an iteration runs against 25 basis vectors, the
// mean over the 50 steps of a full cycle.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "operator/apply_operator.hpp"
#include "dense/blas_lapack.hpp"
#include "dense/blas_threads.hpp"
#include "krylov/gmres_steps.hpp"
#include "precond/leaf_blocks.hpp"
#include "solver/boundary_system.hpp"
#include "support/channel_model.hpp"

namespace {

constexpr int kdim = 50;
constexpr int mean_orthogonalisation = 25;
orm_bench::ChannelChoice channel_choice;
std::size_t near_budget = 0;   // 0: the program's default

// The model of one size with its plan, factored blocks and GMRES workspace;
// one at a time, rebuilt when the size changes.
struct Fixture {
  int nelem_asked = 0;
  std::unique_ptr<orm_bench::ChannelBlock> block;
  orm::BoundarySystem sys;
  orm::GmresWorkspace ws;
  double peak_before_plan_mb = 0.0, peak_after_plan_mb = 0.0;
};

Fixture& fixture_for(int nelem) {
  static std::unique_ptr<Fixture> f;
  if (f && f->nelem_asked == nelem) return *f;
  f.reset();
  f = std::make_unique<Fixture>();
  f->nelem_asked = nelem;
  f->block = orm_bench::channel_block(nelem, kdim, channel_choice);
  const orm::WorkBlock& wb = f->block->run.wb;
  const int n = 2 * wb.nelem();
  f->ws = orm::split_gmres_workspace(wb.solv_rwork(), n, kdim);
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (double& v : f->ws.basis.v) v = u(rng);
  for (double& v : f->ws.w) v = u(rng);
  f->peak_before_plan_mb = orm_bench::peak_memory_mb();

  // The plan: lists, the near-field store and the factored leaf blocks.
  orm::SystemOptions options;
  options.preconditioner = orm::PreconditionerKind::leaf_blocks;
  options.near_budget_bytes = near_budget > 0 ? near_budget : orm::default_near_field_budget();
  f->sys = orm::build_boundary_system(wb, options);
  f->peak_after_plan_mb = orm_bench::peak_memory_mb();
  return *f;
}

enum class Kind { operator_application, gmres_iteration };

// Fastest wall-clock and CPU time per element (us) of every case, for the closing table.
struct Best {
  double wall = 0.0, cpu = 0.0;
};
std::map<std::tuple<Kind, int, int>, Best> best_us;
struct SizeFacts {
  int nelem = 0;
  double peak_before_plan_mb = 0.0, peak_after_plan_mb = 0.0, store_mb = 0.0, store_share = 0.0;
  double far_per_cell = 0.0, near_per_cell = 0.0, pairs_per_element = 0.0, near_pairs_per_element = 0.0;
  double translations_per_element = 0.0;
  int maxel = 0, order = 0;
};
std::map<int, SizeFacts> facts;

void run_case(benchmark::State& state, Kind kind, int nelem_asked, int threads) {
  Fixture& f = fixture_for(nelem_asked);
  const orm::WorkBlock& wb = f.block->run.wb;
  const int nelem = wb.nelem();
  const orm::OperatorPlan& plan = f.sys.op;
  omp_set_num_threads(threads);
  const orm::GmresWorkspace& ws = f.ws;
  const std::span<double> vnew = ws.basis.vec(mean_orthogonalisation + 1);
  double total = 0.0;
  const double cpu0 = orm_bench::process_cpu_seconds();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (kind == Kind::gmres_iteration) orm::precond_solve(f.sys.precond.blocks, plan.v.tree, ws.w, ws.z);
    orm::apply_operator(plan, ws.z, vnew);
    if (kind == Kind::gmres_iteration) {
      const double snormw =
          orm::orthogonalize_new_vector(ws.basis, 1, mean_orthogonalisation, vnew, ws.hess.column(mean_orthogonalisation));
      orm::blas::scal(1.0 / snormw, vnew);
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(vnew.data());
  }
  const double us = total * 1e6 / static_cast<double>(state.iterations()) / nelem;
  state.counters["us_per_elem"] = us;
  // CPU time of all threads: on a busy machine its ratio between thread
  // counts shows the threads' overhead even when the wall-clock time cannot.
  const double cpu_us =
      (orm_bench::process_cpu_seconds() - cpu0) * 1e6 / static_cast<double>(state.iterations()) / nelem;
  state.counters["cpu_us_per_elem"] = cpu_us;
  state.counters["nelem"] = nelem;
  state.counters["peak_MB"] = orm_bench::peak_memory_mb();
  Best& best = best_us[{kind, nelem_asked, threads}];
  best.wall = best.wall == 0.0 ? us : std::min(best.wall, us);
  best.cpu = best.cpu == 0.0 ? cpu_us : std::min(best.cpu, cpu_us);
  SizeFacts& s = facts[nelem_asked];
  s.nelem = nelem;
  s.peak_before_plan_mb = f.peak_before_plan_mb;
  s.peak_after_plan_mb = f.peak_after_plan_mb;
  s.store_mb = static_cast<double>(plan.near_store.bytes()) / (1 << 20);
  const orm::InteractionLists& lists = plan.lists;
  s.far_per_cell = static_cast<double>(lists.far_cell.size()) / lists.ncell;
  s.translations_per_element = static_cast<double>(lists.far_cell.size()) / nelem;
  s.maxel = wb.maxel();
  s.order = wb.nexp();
  s.near_per_cell = static_cast<double>(lists.near.size()) / lists.ncell;
  s.pairs_per_element = static_cast<double>(plan.near_store.element_pairs_stored) / nelem;
  double element_pairs = 0.0;
  for (int h = 1; h <= lists.ncell; ++h)
    for (std::size_t k = lists.near_begin(h); k < lists.near_end(h); ++k)
      element_pairs += static_cast<double>(wb.cell_count()[h - 1]) * wb.cell_count()[lists.near[k].source - 1];
  s.near_pairs_per_element = element_pairs / nelem;
  s.store_share = plan.lists.near.empty()
                      ? 1.0
                      : static_cast<double>(plan.near_store.pairs_stored) / plan.lists.near.size();
}

void print_table(const std::vector<int>& sizes) {
  std::printf("\n us per element (fastest repetition), wall-clock and CPU time of all threads\n");
  std::printf(" %-9s %8s %5s %3s | %7s %7s %7s %7s %6s | %7s %7s %7s %7s %6s | %8s %8s %8s\n", "", "nelem", "maxel",
              "p", "op 1t", "op 2t", "cpu 1t", "cpu 2t", "1->2t", "it 1t", "it 2t", "cpu 1t", "cpu 2t", "1->2t",
              "MB block", "MB plan", "store MB");
  for (const int n : sizes) {
    if (!facts.count(n)) continue;
    const SizeFacts& s = facts[n];
    auto get = [&](Kind k, int t) {
      const auto it = best_us.find({k, n, t});
      return it == best_us.end() ? Best{} : it->second;
    };
    const Best op_1 = get(Kind::operator_application, 1), op_2 = get(Kind::operator_application, 2);
    const Best it_1 = get(Kind::gmres_iteration, 1), it_2 = get(Kind::gmres_iteration, 2);
    const auto ratio = [](double a, double b) { return b > 0.0 ? a / b : 0.0; };
    std::printf(" %-9d %8d %5d %3d | %7.3f %7.3f %7.3f %7.3f %6.2f | %7.3f %7.3f %7.3f %7.3f %6.2f | %8.0f %8.0f %8.0f\n",
                n, s.nelem, s.maxel, s.order, op_1.wall, op_2.wall, op_1.cpu, op_2.cpu, ratio(op_1.wall, op_2.wall),
                it_1.wall, it_2.wall, it_1.cpu, it_2.cpu, ratio(it_1.wall, it_2.wall), s.peak_before_plan_mb,
                s.peak_after_plan_mb, s.store_mb);
    std::printf("   %.1f far and %.1f near partners per cell; per element %.2f translations, %.1f near element pairs,"
                " %.1f of them stored\n",
                s.far_per_cell, s.near_per_cell, s.translations_per_element, s.near_pairs_per_element,
                s.pairs_per_element);
    if (s.store_share < 1.0) std::printf("   (store holds %.0f %% of the near pairs)\n", 100.0 * s.store_share);
  }
}

// The operator applied `count` times to the fixture's vector (kept out of
// line, so that a profiler can collect this function alone).
__attribute__((noinline)) void timed_applications(Fixture& f, int count) {
  const std::span<double> vnew = f.ws.basis.vec(mean_orthogonalisation + 1);
  for (int i = 0; i < count; ++i) orm::apply_operator(f.sys.op, f.ws.z, vnew);
}

int run_applications(int nelem, int count) {
  Fixture& f = fixture_for(nelem);
  const orm::WorkBlock& wb = f.block->run.wb;
  const double cpu0 = orm_bench::process_cpu_seconds();
  const auto t0 = std::chrono::steady_clock::now();
  timed_applications(f, count);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = orm_bench::process_cpu_seconds() - cpu0;
  const double per = 1e6 / count / wb.nelem();
  const orm::InteractionLists& lists = f.sys.op.lists;
  double element_pairs = 0.0;
  for (int h = 1; h <= lists.ncell; ++h)
    for (std::size_t k = lists.near_begin(h); k < lists.near_end(h); ++k)
      element_pairs += static_cast<double>(wb.cell_count()[h - 1]) * wb.cell_count()[lists.near[k].source - 1];
  std::printf("%d elements, maxel %d, p %d: %d applications, %.3f us wall and %.3f us CPU per element each;"
              " %d cells, %zu translations (%.2f per element), %.0f near element pairs\n",
              wb.nelem(), wb.maxel(), wb.nexp(), count, wall * per, cpu * per, lists.ncell, lists.far_cell.size(),
              static_cast<double>(lists.far_cell.size()) / wb.nelem(), element_pairs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  orm::keep_blas_single_threaded();
  std::vector<int> sizes{10'000, 100'000};
  std::vector<char*> args;
  int applications = 0;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--near-budget-mb=", 17) == 0) {
      near_budget = static_cast<std::size_t>(std::strtoll(argv[i] + 17, nullptr, 10)) << 20;
    } else if (std::strcmp(argv[i], "--generator-channel") == 0) {
      channel_choice.kind = orm_bench::ChannelKind::generator;
    } else if (std::strncmp(argv[i], "--channel=", 10) == 0) {
      char* end = nullptr;
      channel_choice.cylinders = static_cast<int>(std::strtol(argv[i] + 10, &end, 10));
      channel_choice.per_cylinder = *end == ',' ? static_cast<int>(std::strtol(end + 1, nullptr, 10)) : 96;
      sizes = {channel_choice.cylinders * channel_choice.cylinders * channel_choice.per_cylinder + 600};
    } else if (std::strncmp(argv[i], "--applications=", 15) == 0) {
      applications = static_cast<int>(std::strtol(argv[i] + 15, nullptr, 10));
    } else if (std::strncmp(argv[i], "--maxel=", 8) == 0) {
      channel_choice.maxel = static_cast<int>(std::strtol(argv[i] + 8, nullptr, 10));
    } else if (std::strncmp(argv[i], "--order=", 8) == 0) {
      channel_choice.order = static_cast<int>(std::strtol(argv[i] + 8, nullptr, 10));
    } else if (std::strcmp(argv[i], "--large") == 0) {
      sizes.push_back(1'000'000);
    } else if (std::strncmp(argv[i], "--sizes=", 8) == 0) {
      sizes.clear();
      for (const char* p = argv[i] + 8; *p != '\0';) {
        char* end = nullptr;
        sizes.push_back(static_cast<int>(std::strtol(p, &end, 10)));
        p = *end == ',' ? end + 1 : end;
      }
    } else {
      args.push_back(argv[i]);
    }
  }
  if (applications > 0) return run_applications(sizes.front(), applications);
  for (const int n : sizes)
    for (const Kind kind : {Kind::operator_application, Kind::gmres_iteration})
      for (const int threads : {1, 2}) {
        const std::string name = std::string(kind == Kind::operator_application ? "operator" : "iteration") +
                                 "/n:" + std::to_string(n) + "/threads:" + std::to_string(threads);
        auto* b = benchmark::RegisterBenchmark(name.c_str(), run_case, kind, n, threads);
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        if (n >= 1'000'000)
          b->Iterations(1);
        else
          b->MinTime(1.0);
      }
  int nargs = static_cast<int>(args.size());
  benchmark::Initialize(&nargs, args.data());
  if (benchmark::ReportUnrecognizedArguments(nargs, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_table(sizes);
  return 0;
}
