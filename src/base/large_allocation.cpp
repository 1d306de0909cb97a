#include "base/large_allocation.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace orm {

namespace {

// Huge pages need ranges aligned to their size; regions are rounded up to it.
constexpr std::size_t huge_page = std::size_t{1} << 21;
std::size_t rounded_to_huge(std::size_t bytes) { return (bytes + huge_page - 1) / huge_page * huge_page; }

}  // namespace

void* allocate_large(std::size_t bytes) noexcept {
  if (bytes == 0) bytes = 1;
#if defined(__linux__)
  if (bytes >= large_allocation_bytes) {
    // Reserve one huge page more than needed, then give back the head and
    // the tail around the aligned range.
    const std::size_t length = rounded_to_huge(bytes);
    void* raw = mmap(nullptr, length + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + huge_page - 1) / huge_page * huge_page;
    if (aligned > start) munmap(raw, aligned - start);
    munmap(reinterpret_cast<void*>(aligned + length), start + huge_page - aligned);
    void* p = reinterpret_cast<void*>(aligned);
    // Only advice: where the kernel has no huge pages to give, 4 KiB pages
    // serve the same.
    (void)madvise(p, length, MADV_HUGEPAGE);
    return p;
  }
#endif
  void* p = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
  if (p != nullptr) std::memset(p, 0, bytes);
  return p;
}

void free_large(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (bytes == 0) bytes = 1;
#if defined(__linux__)
  if (bytes >= large_allocation_bytes) {
    munmap(p, rounded_to_huge(bytes));
    return;
  }
#endif
  std::free(p);
}

void zero_shared(std::span<std::complex<double>> v) {
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(v.size());
  constexpr std::ptrdiff_t part = std::ptrdiff_t{1} << 15;
  const std::ptrdiff_t nparts = (n + part - 1) / part;
#pragma omp parallel for schedule(static) if (nparts > 8)
  for (std::ptrdiff_t k = 0; k < nparts; ++k)
    std::fill(v.begin() + k * part, v.begin() + std::min(n, (k + 1) * part), std::complex<double>(0.0, 0.0));
}

}  // namespace orm
