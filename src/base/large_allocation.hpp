#pragma once
// Large arrays (the work block, the near-field store, the coarse operator's
// blocks) taken straight from the system as zero-filled pages, with the
// kernel asked for 2 MiB pages where it grants them on request
// (transparent huge pages in "madvise" mode, the common default).
//
// The first touch of a page costs a fault; on virtual machines that shadow
// the page tables it is the dominant cost of setting up a large run (about
// 3 s per GB on 4 KiB pages, a third of that on 2 MiB pages). Pages come
// zero-filled, so nothing is written before use, and pages never touched
// cost nothing.
#include <complex>
#include <cstddef>
#include <memory>
#include <new>
#include <span>

namespace orm {

// Arrays at least this large go to the system directly; smaller ones to the
// ordinary heap.
inline constexpr std::size_t large_allocation_bytes = std::size_t{1} << 21;

// Zero-filled memory of `bytes` bytes, aligned to at least 64 bytes; null
// when the system refuses it. Free it with free_large with the same size.
void* allocate_large(std::size_t bytes) noexcept;
void free_large(void* p, std::size_t bytes) noexcept;

// Owner of one such region.
struct LargeFree {
  std::size_t bytes = 0;
  void operator()(void* p) const noexcept { free_large(p, bytes); }
};

template <class T>
using LargeArray = std::unique_ptr<T[], LargeFree>;

// `count` zero-filled values of a trivial type, or an empty array when the
// system refuses the memory.
template <class T>
LargeArray<T> allocate_large_array(std::size_t count) noexcept {
  const std::size_t bytes = count * sizeof(T);
  return LargeArray<T>(static_cast<T*>(allocate_large(bytes)), LargeFree{bytes});
}

// `count` zero-filled values of a trivial type held with their count; a
// refused allocation throws std::bad_alloc (the run's memory stop).
template <class T>
struct LargeBuffer {
  LargeArray<T> held;
  std::size_t count = 0;
  T* data() { return held.get(); }
  const T* data() const { return held.get(); }
  std::size_t size() const { return count; }
  operator std::span<T>() { return {held.get(), count}; }
  operator std::span<const T>() const { return {held.get(), count}; }
};

template <class T>
LargeBuffer<T> large_buffer(std::size_t count) {
  LargeBuffer<T> b{allocate_large_array<T>(count), count};
  if (b.held == nullptr) throw std::bad_alloc();
  return b;
}

// Sets every value to zero with the threads sharing the range in equal
// parts: large arrays cleared before every operator application are then
// cleared (and first touched) at the speed of all cores.
void zero_shared(std::span<std::complex<double>> v);

}  // namespace orm
