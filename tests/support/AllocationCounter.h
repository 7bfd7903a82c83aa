// Counts heap allocations while `counting` is set, by replacing the global allocation
// functions. Include it in exactly one source file of a test program of its own: the
// replacement covers the whole program.
//
// Every form that plain new and the standard library use is replaced (also the nothrow form,
// which std::stable_sort's temporary buffer takes), so each allocation is paired with its own
// deallocation and AddressSanitizer sees no mismatch; arrays and aligned forms keep the
// defaults, which pair among themselves.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

// GCC sees malloc/free pairs inside the replaced operators and mistakes them for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace testalloc {
inline std::atomic<bool> counting{false};
inline std::atomic<long> allocations{0};

inline void* allocate(std::size_t n) noexcept {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
}  // namespace testalloc

void* operator new(std::size_t n) {
  if (void* p = testalloc::allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return testalloc::allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
