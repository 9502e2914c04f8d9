// Memory that comes zeroed from the system and is not written to make it so: a large buffer made
// this way costs no page until something is written into it. For buffers that keep the size they
// are made with, or only grow by appending: an element value-initialised is left as the memory
// came, which only memory fresh from calloc makes zero.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace platform {

template <typename T>
struct ZeroedAllocator {
  using value_type = T;

  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}

  T* allocate(size_t n) {
    void* memory = std::calloc(n, sizeof(T));
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }
  void deallocate(T* memory, size_t) { std::free(memory); }

  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }

  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};

}  // namespace platform
