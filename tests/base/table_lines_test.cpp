// The lines of a table formatted by the threads in chunks reach the file as
// a loop of put_line writes them: every line once, in order, across the
// edges of the chunks (256 lines) and of the batches held before writing
// (16 384 lines), on any number of threads.
#include <gtest/gtest.h>

#include <omp.h>

#include <cstdio>
#include <string>

#include "base/report.hpp"
#include "base/table_lines.hpp"

namespace orm {
namespace {

// The bytes written to a temporary file by write(file).
template <class Write>
std::string written(Write&& write) {
  std::FILE* f = std::tmpfile();
  write(f);
  std::fflush(f);
  std::string bytes(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  bytes.resize(got);
  return bytes;
}

TEST(TableLines, WritesTheLinesOfAPutLineLoopInOrder) {
  // Lines of different lengths, one of them empty, so that a line lost,
  // doubled or moved shows.
  const auto line_of = [](long long i) {
    return i % 7 == 3 ? std::string() : std::to_string(i * i) + " e" + std::to_string(i);
  };
  const int before = omp_get_max_threads();
  for (const long long count : {0LL, 1LL, 256LL, 257LL, 16384LL + 300LL}) {
    const std::string reference = written([&](std::FILE* f) {
      for (long long i = 5; i < 5 + count; ++i) put_line(f, line_of(i));
    });
    for (const int threads : {1, 2, 3}) {
      omp_set_num_threads(threads);
      EXPECT_EQ(written([&](std::FILE* f) { put_table_lines(f, 5, 4 + count, line_of); }), reference)
          << count << " lines, " << threads << " threads";
    }
  }
  omp_set_num_threads(before);
}

}  // namespace
}  // namespace orm
