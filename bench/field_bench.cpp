// Field points on a lattice in the generator's channel of K x K cylinders
// (600 wall elements; beta 0.5): the boundary system is solved once, then
// the field points' velocities and pressures are timed through the
// expansions (fast_field_values) on 1 and 2 threads, against the solve's
// wall-clock time; direct summation, the previous arrangement, is timed on
// a sample of the points (all elements each, one thread) and scaled to all
// of them, and gives the agreement of the two on that sample.
//
//   build/field_bench                      10^5 elements, 10^5 lattice points
//   build/field_bench --large              also 10^6 elements, 10^5 and 10^6 points, on
//                                          random boundary values (the cost of the field does
//                                          not depend on them; only the operator's plan is
//                                          built, without its near-field store, and no solve)
// Google Benchmark's own flags work as usual.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "examples/example_models.hpp"
#include "examples/prepared_block.hpp"
#include "field/fast_field.hpp"
#include "field/field_velocities.hpp"
#include "model/recovery.hpp"
#include "model/roles.hpp"
#include "solver/boundary_system.hpp"
#include "support/channel_model.hpp"

namespace {

constexpr int direct_sample = 400;   // points summed directly for the comparison

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A solved channel (its points placed by the case), or one with random
// boundary values.
struct Fixture {
  int k = 0, m = 0;
  bool solved = true;
  orm::ExampleModel model;
  std::unique_ptr<orm::RunBlock> run;
  orm::BoundarySystem sys;
  double solve_seconds = 0.0;
  int iterations = 0;
};

std::unique_ptr<Fixture> fixture;

Fixture& solved_channel(int k, int m, bool solved) {
  if (fixture && fixture->k == k && fixture->m == m && fixture->solved == solved) return *fixture;
  fixture.reset();
  auto f = std::make_unique<Fixture>();
  f->k = k;
  f->m = m;
  f->solved = solved;
  f->model = orm::channel_model(k, m, {1.0, 1.0, 0.5});
  const orm::ControlValues c = orm::control_values_for(f->model);
  orm::ControlParameters cp = orm::control_parameters_of(c);
  cp.kdim = 50;
  cp.tol = 1e-8;
  orm::ModelHeader mh;
  mh.nelem = f->model.nelem();
  mh.visc = f->model.visc;
  mh.alpha = f->model.alpha;
  mh.beta = f->model.beta;
  f->run = std::make_unique<orm::RunBlock>(
      orm::prepare_model_block({f->model.node_xy, f->model.elem_nodes, f->model.elem_bc}, cp, mh));
  const orm::WorkBlock& wb = f->run->wb;
  omp_set_num_threads(2);
  if (!solved) {
    const orm::OperatorViews views{orm::model_view(wb), orm::tree_view(wb), orm::expansion_view(wb),
                                   orm::equation_constants(wb)};
    f->sys.op = orm::make_operator_plan(views, wb.leaf_table(), orm::unknown_roles(views.model), 0);
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (double& x : wb.u_bnd()) x = value(gen);
    for (double& x : wb.t_bnd()) x = value(gen);
    fixture = std::move(f);
    return *fixture;
  }
  const auto t0 = std::chrono::steady_clock::now();
  f->sys = orm::build_boundary_system(wb);
  const orm::GmresResult r = orm::solve(f->sys, orm::run_solve_options(f->sys, orm::Report{nullptr, nullptr}));
  f->solve_seconds = seconds_since(t0);
  f->iterations = r.iter;
  orm::recover_solution(orm::SystemLayout{wb.nelem(), 0}, orm::model_view(wb), wb.elem_order(), wb.u_bnd(), wb.t_bnd());
  fixture = std::move(f);
  return *fixture;
}

void field_points(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0)), m = static_cast<int>(state.range(1));
  const double spacing = 1e-5 * static_cast<double>(state.range(2));
  const int threads = static_cast<int>(state.range(3));
  const bool solved = state.range(4) != 0;
  Fixture& f = solved_channel(k, m, solved);
  const orm::WorkBlock& wb = f.run->wb;
  orm::ExampleModel model = f.model;
  orm::place_lattice_field_points(model, spacing);
  orm::FieldPoints points = orm::field_points_at(model.field_xy);
  const orm::BoundarySolution solution{wb.u_bnd(), wb.t_bnd()};
  const int nfield = points.count(), nelem = wb.nelem();
  omp_set_num_threads(threads);
  double seconds = 0.0;
  orm::FastFieldMemory memory;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    memory = orm::fast_field_values(f.sys.op, solution, points);
    seconds = seconds_since(t0);
    state.SetIterationTime(seconds);
  }
  // Direct summation of a sample spread over the lattice, on one thread.
  const int sample = std::min(direct_sample, nfield);
  std::vector<double> sxy;
  std::vector<int> which;
  for (int i = 1; i <= sample; ++i) {
    const int j = static_cast<int>(static_cast<long long>(i - 1) * nfield / sample) + 1;
    which.push_back(j);
    const orm::cplx at = points.position(j);
    sxy.insert(sxy.end(), {at.real(), at.imag()});
  }
  orm::FieldPoints direct = orm::field_points_at(std::move(sxy));
  omp_set_num_threads(1);
  const auto t0 = std::chrono::steady_clock::now();
  orm::field_velocities(orm::model_view(wb), wb.visc(), solution, direct);
  const double direct_per_point = seconds_since(t0) / sample;
  double dv = 0.0, vmax = 0.0, dp = 0.0, pmax = 0.0;
  for (int i = 1; i <= sample; ++i) {
    const int j = which[static_cast<std::size_t>(i - 1)];
    dv = std::max(dv, std::abs(points.velocity(j) - direct.velocity(i)));
    vmax = std::max(vmax, std::abs(direct.velocity(i)));
    dp = std::max(dp, std::fabs(points.pressure(j) - direct.pressure(i)));
    pmax = std::max(pmax, std::fabs(direct.pressure(i)));
  }
  state.counters["nelem"] = nelem;
  state.counters["nfield"] = nfield;
  state.counters["solve_s"] = f.solve_seconds;
  state.counters["gmres_iter"] = f.iterations;
  state.counters["field_s"] = seconds;
  state.counters["field/solve"] = seconds / f.solve_seconds;
  state.counters["us_per_point"] = 1e6 * seconds / nfield;
  state.counters["direct_s_est"] = direct_per_point * nfield;
  state.counters["speedup_vs_direct"] = direct_per_point * nfield / seconds;
  state.counters["dv_rel"] = dv / vmax;
  state.counters["dp_rel"] = dp / pmax;
  state.counters["field_MB"] = static_cast<double>(memory.bytes) / 1e6;
  state.counters["peak_MB"] = orm_bench::peak_memory_mb();
}

}  // namespace

int main(int argc, char** argv) {
  bool large = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--large") == 0) large = true;
    else args.push_back(argv[i]);
  }
  // K, M, lattice spacing in 1e-5, threads, solved: 20 x 20 cylinders of 250 elements
  // (100,600 elements); spacing 0.0043 gives about 10^5 points in the fluid.
  // Small models, where direct summation may be the cheaper way: the
  // many-cylinder example's size (4 x 4 cylinders of 64 elements, some 450
  // points) and a tenth of the large case's points.
  for (const auto& a :
       std::vector<std::vector<int64_t>>{{4, 64, 6000, 1, 1}, {4, 64, 2000, 1, 1}, {20, 250, 1400, 1, 1}})
    benchmark::RegisterBenchmark("field_points/small", field_points)
        ->Args(a)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  for (const int threads : {1, 2})
    benchmark::RegisterBenchmark("field_points/100600_elements", field_points)
        ->Args({20, 250, 430, threads, 1})
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  if (large)
    for (const int spacing : {430, 136})
      for (const int threads : {1, 2})
        benchmark::RegisterBenchmark("field_points/1000600_elements", field_points)
            ->Args({40, 625, spacing, threads, 0})
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
