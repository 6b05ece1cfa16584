#include "core/common/LargeBlock.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#define MORVANE_HAVE_LARGE_PAGES 1
#endif

namespace morvane {

std::shared_ptr<void> AllocateLargeBlock(std::size_t bytes) {
#if MORVANE_HAVE_LARGE_PAGES
  constexpr std::size_t kLarge = std::size_t{2} << 20;
  // From 1 MB on, whole large pages (at most half of the last one unused).
  if (bytes >= kLarge / 2 && bytes <= (SIZE_MAX >> 2)) {
    const std::size_t rounded = (bytes + kLarge - 1) / kLarge * kLarge;
    // Room to put the block on a 2-MB boundary; the rest is given back.
    const std::size_t length = rounded + kLarge;
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      const auto base = reinterpret_cast<std::uintptr_t>(p);
      const std::uintptr_t aligned = (base + kLarge - 1) & ~static_cast<std::uintptr_t>(kLarge - 1);
      if (aligned > base) munmap(p, aligned - base);
      if (base + length > aligned + rounded)
        munmap(reinterpret_cast<void*>(aligned + rounded), base + length - (aligned + rounded));
      void* block = reinterpret_cast<void*>(aligned);
      madvise(block, rounded, MADV_HUGEPAGE);  // a hint: without it the block still works
      return std::shared_ptr<void>(block, [rounded](void* q) { munmap(q, rounded); });
    }
  }
#endif
  return std::shared_ptr<void>(::operator new(bytes), [](void* q) { ::operator delete(q); });
}

}  // namespace morvane
