// The working-memory limit and the sizes written for people.
#include "core/common/MemoryLimit.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(MemoryLimitTest, AQuarterOfTheMemoryAtMostTheCap) {
  constexpr std::int64_t GiB = std::int64_t{1} << 30;
  struct Case {
    std::int64_t physical, addressSpace, limit;
  };
  for (const Case& c : {Case{16 * GiB, 0, 2 * GiB},          // capped
                        Case{4 * GiB, 0, GiB},               // a quarter of a small machine
                        Case{64 * GiB, 8 * GiB, 2 * GiB},    // an 8-GiB address space: the cap still holds
                        Case{64 * GiB, 2 * GiB, GiB / 2},    // a tight address space
                        Case{0, 0, 2 * GiB}}) {              // nothing known: the cap
    EXPECT_EQ(MemoryLimitFor(c.physical, c.addressSpace), c.limit) << c.physical << " " << c.addressSpace;
  }
  EXPECT_GT(WorkingMemoryLimit(), 0);
  EXPECT_LE(WorkingMemoryLimit(), kWorkingMemoryCap);
}

TEST(MemoryLimitTest, SizesForPeople) {
  EXPECT_EQ(BytesText(900), "900 bytes");
  EXPECT_EQ(BytesText(1536), "1.5 KiB");
  EXPECT_EQ(BytesText(std::int64_t{512} << 20), "512 MiB");
  EXPECT_EQ(BytesText(std::int64_t{2} << 30), "2.0 GiB");
  EXPECT_EQ(BytesText(3543348019LL), "3.3 GiB");
}

}  // namespace
}  // namespace morvane
