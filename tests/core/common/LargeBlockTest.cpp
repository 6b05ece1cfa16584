// Blocks for large buffers: small ones from new, large ones in whole large
// pages; every size is usable to its last byte, aligned, and lives as long as
// its last owner.
#include "core/common/LargeBlock.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(LargeBlockTest, EverySizeUsableToItsEndAlignedAndShared) {
  constexpr std::size_t MiB = std::size_t{1} << 20;
  for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, MiB - 1, MiB, 2 * MiB, 2 * MiB + 1, 5 * MiB + 3}) {
    std::shared_ptr<void> block = AllocateLargeBlock(bytes);
    ASSERT_NE(block, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % alignof(std::max_align_t), 0u) << bytes;
    if (bytes == 0) continue;
    auto* p = static_cast<unsigned char*>(block.get());
    std::memset(p, 0x5A, bytes);
    const std::shared_ptr<const void> copy = block;
    block.reset();  // the copy keeps it
    const auto* q = static_cast<const unsigned char*>(copy.get());
    EXPECT_EQ(q[0], 0x5A) << bytes;
    EXPECT_EQ(q[bytes - 1], 0x5A) << bytes;
  }
}

}  // namespace
}  // namespace morvane
