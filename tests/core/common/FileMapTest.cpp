#include "core/common/FileMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace morvane {
namespace {

struct TRead {
  const unsigned char* From;
  std::size_t Bytes;
  std::uint64_t Sum = 0;
};

void SumBytes(void* arg) {
  auto& r = *static_cast<TRead*>(arg);
  for (std::size_t i = 0; i < r.Bytes; ++i) r.Sum += r.From[i];
}

// Reading straight out of a mapping whose file was cut short: the pages the
// file still has read as they are, a page it lost ends the run with false
// (not the process), and the guard is ready for the next run.
TEST(FileMap, GuardedRunsSurviveAFileCutShort) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("morvane-filemap-" + std::to_string(getpid()))).string();
  const long page = sysconf(_SC_PAGESIZE);
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::vector<unsigned char> bytes(static_cast<std::size_t>(page) * 4, 1);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  TFileMap map;
  ASSERT_TRUE(map.Map(fd, page * 4));
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(page + 5));

  TRead first{map.Data(), static_cast<std::size_t>(page)};
  EXPECT_TRUE(RunGuarded(SumBytes, &first));
  EXPECT_EQ(first.Sum, static_cast<std::uint64_t>(page));

  TRead lost{map.Data() + 2 * page, static_cast<std::size_t>(page)};
  EXPECT_FALSE(RunGuarded(SumBytes, &lost));
  EXPECT_EQ(lost.Sum, 0u);

  // The page cut inside reads its bytes, then zeros, without a fault.
  TRead cut{map.Data() + page, static_cast<std::size_t>(page)};
  EXPECT_TRUE(RunGuarded(SumBytes, &cut));
  EXPECT_EQ(cut.Sum, 5u);

  map.Unmap();
  close(fd);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace morvane
