#pragma once
// The scalers' allocator: the scaler borrows it, whoever made the scaler owns it.

#include <cstdlib>

namespace qb::display {

class IMemAlloc {
 public:
  virtual void* Alloc(unsigned long size) = 0;
  virtual void Free(void* pointer) = 0;
  virtual ~IMemAlloc() = default;
};

// 16-byte-aligned memory from the C library.
class CMemAlloc : public IMemAlloc {
 public:
  void* Alloc(unsigned long size) override {
    const unsigned long rounded = (size + 15) & ~15ul;  // aligned_alloc wants a multiple
    if (rounded < size) return nullptr;
    return std::aligned_alloc(16, rounded == 0 ? 16 : rounded);
  }
  void Free(void* pointer) override { std::free(pointer); }
};

}  // namespace qb::display
