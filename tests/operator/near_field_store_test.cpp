// The near-field store under a limit on the process's memory: when the
// system refuses the whole store, part of it is kept (not none), and the
// operator gives the same bits as with no store at all.
#include "operator/near_field_store.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "examples/example_models.hpp"
#include "examples/prepared_block.hpp"
#include "model/roles.hpp"
#include "operator/apply_operator.hpp"
#include "support/random_vector.hpp"

namespace orm_test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
#define ORM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORM_ADDRESS_SANITIZER 1
#endif
#endif

// The first number in statm is the process's whole virtual size in pages, which is what RLIMIT_AS
// bounds, so it is multiplied by the page size to get bytes. An unopened or unparsable file yields
// 0.
std::size_t address_space_in_use() {
  std::size_t pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%zu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGE_SIZE));
}

// Only the soft limit is lowered. The hard limit is requested as unlimited, so an unprivileged
// process whose hard limit is already finite gets false here.
bool limit_address_space(std::size_t bytes) {
  rlimit limit{};
  limit.rlim_cur = bytes;
  limit.rlim_max = RLIM_INFINITY;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

TEST(NearFieldStoreDeathTest, UnderAMemoryLimitPartOfTheStoreIsKeptWithTheSameBits) {
#ifdef ORM_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#endif
  // The child runs the test from its start (OpenMP's threads do not survive
  // a fork); the style is restored for the tests that follow.
  const std::string style_before = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The destructor puts the style back on every way out of the test, including the early return of
  // a failed ASSERT.
  struct RestoreStyle {
    std::string style;
    ~RestoreStyle() { GTEST_FLAG_SET(death_test_style, style); }
  } restore{style_before};
  const orm::ExampleModel model = orm::channel_model(4, 200, {1.0, 1.0, 0.002});
  orm::ControlParameters cp = orm::control_parameters_of(orm::control_values_for(model));
  orm::ModelHeader mh;
  mh.nelem = model.nelem();
  mh.visc = model.visc;
  mh.alpha = model.alpha;
  mh.beta = model.beta;
  const orm::RunBlock rb = orm::prepare_model_block({model.node_xy, model.elem_nodes, model.elem_bc}, cp, mh);
  const orm::WorkBlock& wb = rb.wb;
  const orm::OperatorViews views{orm::model_view(wb), orm::tree_view(wb), orm::expansion_view(wb),
                                 orm::equation_constants(wb)};
  const std::vector<double> x = random_vector(2 * wb.nelem(), 5);
  std::vector<double> y_direct(x.size()), y(x.size());
  // The zero budget gives the reference result, computed before any limit is in force.
  const orm::OperatorPlan direct = orm::make_operator_plan(views, wb.leaf_table(), orm::unknown_roles(views.model), 0);
  orm::apply_operator(direct, x, y_direct);
  std::size_t full_bytes = 0, near_pairs = 0;
  {
    // This plan lives in its own scope so that its store is released before the child measures the
    // address space in use; otherwise the limit would be set too high.
    const orm::OperatorPlan full =
        orm::make_operator_plan(views, wb.leaf_table(), orm::unknown_roles(views.model), std::size_t{1} << 40);
    full_bytes = full.near_store.ncoeff * sizeof(double);
    near_pairs = full.lists.near.size();
    ASSERT_EQ(full.near_store.pairs_stored, near_pairs);
  }
  // The child may grow by half the full store, so more than 4 MiB here leaves over 2 MiB of
  // headroom. A 64 MiB store would get 32 MiB.
  ASSERT_GT(full_bytes, std::size_t{4} << 20) << "the model's store must be large against the limit's margin";
  // The exit code tells which step failed: 9 the limit could not be set, 1 nothing was stored, 2
  // every pair was stored so the limit never bit, 3 the results differ. The vectors are compared
  // with ==, without a tolerance.
  EXPECT_EXIT(
      {
        if (!limit_address_space(address_space_in_use() + full_bytes / 2)) std::exit(9);
        const orm::OperatorPlan plan =
            orm::make_operator_plan(views, wb.leaf_table(), orm::unknown_roles(views.model), std::size_t{1} << 40);
        if (plan.near_store.pairs_stored == 0) std::exit(1);
        if (plan.near_store.pairs_stored == near_pairs) std::exit(2);
        orm::apply_operator(plan, x, y);
        std::exit(y == y_direct ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orm_test
