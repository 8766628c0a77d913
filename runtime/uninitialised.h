// An allocator whose elements are left unset when a vector grows by resize: for buffers whose
// every byte is written before it is read (decoded files, arrays filled in one pass).
//
// Unoptimised builds (the sanitizer build) take the standard allocator instead: there the no-op
// construct and destroy are a function call per element, which made every array of the run-time
// a hundred times slower to make and free than its zero fill.
#pragma once

#include <memory>
#include <new>
#include <utility>

namespace rt {

#if !defined(__OPTIMIZE__)
template <class T>
using UninitialisedAllocator = std::allocator<T>;
#else
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
#endif

}  // namespace rt
