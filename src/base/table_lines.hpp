#pragma once
// The lines of a long table (one per element or field point), formatted by
// all threads and written in order. Turning a double into decimal digits
// (printf's exact conversion, the shortest round-trip form) costs some
// hundred times more than storing the bytes, and a run of 10^4 elements
// spends a tenth of its time on two threads writing tables. Each chunk of
// lines is formatted into its own buffer by one thread; the calling thread
// writes the buffers in line order after the region, so the file holds the
// bytes a loop of put_line writes, and a failed write stops the run on the
// calling thread as put_line does.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/region_failure.hpp"
#include "base/report.hpp"

namespace orm {

// Writes line_of(i) and a line end for i = first .. last (no line when
// last < first). line_of returns something that appends to a std::string
// (a string or a string view) and may be called on any thread.
template <class LineOf>
void put_table_lines(std::FILE* out, long long first, long long last, LineOf&& line_of) {
  if (out == nullptr) return;
  constexpr long long chunk = 256;              // lines formatted by one thread at a time
  constexpr long long batch = 64 * chunk;       // lines held before they are written
  std::vector<std::string> buffers(static_cast<std::size_t>(batch / chunk));
  for (long long b0 = first; b0 <= last; b0 += batch) {
    const long long b1 = std::min(last, b0 + batch - 1);
    const int nchunk = static_cast<int>((b1 - b0) / chunk + 1);
    RegionFailure failure;
#pragma omp parallel for schedule(dynamic, 1) if (nchunk > 1)
    for (int c = 0; c < nchunk; ++c)
      failure.guarded([&] {
        std::string& text = buffers[static_cast<std::size_t>(c)];
        text.clear();
        const long long i0 = b0 + c * chunk, i1 = std::min(b1, i0 + chunk - 1);
        for (long long i = i0; i <= i1; ++i) {
          text += line_of(i);
          text += '\n';
        }
      });
    failure.stop_if_failed();
    // put_line adds the last line end of each buffer itself.
    for (int c = 0; c < nchunk; ++c) {
      const std::string& text = buffers[static_cast<std::size_t>(c)];
      put_line(out, std::string_view(text).substr(0, text.size() - 1));
    }
  }
}

}  // namespace orm
