// Every export over damaged and hostile recordings: each file is refused at
// open with a message, or every export of it ends Done (its output as long as
// its records say), Refused or Failed with a message, and no temporary file
// is left behind. The sanitizer build turns any stray read or write into a
// failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/common/FileUtil.h"
#include "core/export/OriginalData.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"

namespace morvane {
namespace {

using test::AdChannel;
using test::RecordingWriter;
using Bytes = std::vector<std::uint8_t>;

AdChannel Int16(std::int32_t rate, std::int32_t type = 0) {
  AdChannel c;
  c.sampleRate = rate;
  c.channelType = type;
  return c;
}

std::vector<Bytes> Bases() {
  std::vector<Bytes> b;
  {
    RecordingWriter w;
    w.RecordDuration(2).AddAd(Int16(16)).AddAd(test::FloatChannel(2)).AddDa({2}).AddDi({4}).AddDo({1});
    w.Marker(true).Records(3).TrailingBytes(5);
    b.push_back(w.Build());
  }
  {
    RecordingWriter w;
    w.Version(1.5f).RecordDuration(2).AddAd(Int16(8, 2)).AddAd(Int16(4)).MarkerBytesWithoutFlag().Records(4);
    b.push_back(w.Build());
  }
  return b;
}

class HostileExportTest : public ::testing::Test {
 protected:
  void Run(const Bytes& bytes, const std::string& what) {
    const std::string path = dir_.File("case" + std::to_string(count_++) + ".ODF");
    {
      File f(path, "wb");
      ASSERT_TRUE(bytes.empty() || f.WriteAll(bytes.data(), bytes.size()));
    }
    TOriginalData data;
    const TExportResult opened = data.Open(path);
    if (!opened.Ok()) {
      EXPECT_FALSE(opened.Error.Text.empty()) << what;
      EXPECT_FALSE(data.IsOpen()) << what;
      ++refused_;
      return;
    }
    ++accepted_;
    const TExportRequest all{0, 1000000, std::vector<bool>(data.ChannelCount(), true)};
    TProgress progress;
    using Export = TExportResult (TOriginalData::*)(const std::string&, const TExportRequest&, TProgress&);
    const Export exports[] = {&TOriginalData::ExtractODF, &TOriginalData::ExportData, &TOriginalData::ExportText,
                              &TOriginalData::ExportSpecialRSP, &TOriginalData::ExportStimulation,
                              &TOriginalData::ExportEDF};
    const std::string out = dir_.File("out");
    for (Export e : exports) {
      std::filesystem::remove(out);
      const TExportResult r = (data.*e)(out, all, progress);
      if (r.Ok()) {
        EXPECT_EQ(r.Bytes, FileSizeOf(out)) << what;
        EXPECT_LE(r.Records, data.Layout.RecordCount) << what;
      } else {
        EXPECT_FALSE(r.Error.Text.empty()) << what;
      }
    }
    // The extracted file opens again with the records it was given.
    std::filesystem::remove(out);
    const TExportResult cut = data.ExtractODF(out, all, progress);
    if (cut.Ok()) {
      TOriginalData again;
      const TExportResult reopened = again.Open(out);
      EXPECT_TRUE(reopened.Ok()) << what << ": " << reopened.Error.Text;
      if (reopened.Ok()) {
        EXPECT_EQ(again.Layout.RecordCount, cut.Records) << what;
      }
    }
    std::filesystem::remove(path);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << what;
  }

  test::TempDir dir_;
  int count_ = 0, accepted_ = 0, refused_ = 0;
};

// The cases come in six groups (each base recording: cut short, a size field
// set to a hostile value, random bytes), one test each: every export of every
// accepted case writes and renames a file, so the groups run side by side.
enum class Damage { Cut, Field, Random };

class HostileExportGroupTest : public HostileExportTest,
                               public ::testing::WithParamInterface<std::tuple<int, Damage>> {};

TEST_P(HostileExportGroupTest, TruncatedAndCorruptedRecordings) {
  const auto [which, damage] = GetParam();
  const Bytes base = Bases()[static_cast<std::size_t>(which)];
  switch (damage) {
    case Damage::Cut:
      Run(base, "sound");
      for (std::size_t cut : {std::size_t{0}, std::size_t{100}, std::size_t{1224}, std::size_t{2720},
                              std::size_t{3000}, base.size() - 1, base.size() - 7})
        Run(Bytes(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(std::min(cut, base.size()))),
            "cut at " + std::to_string(cut));
      break;
    case Damage::Field: {
      const std::int32_t hostile[] = {0, -1, 1, 3, 0x7fffffff, static_cast<std::int32_t>(0x80000000), 65536, 100001};
      // Fields most likely to break sizes: version, durations, counts, rates, flags.
      const std::int64_t fields[] = {0, 344, 1224 + 472, 1224 + 488, 1224 + 492, 1224 + 496, 1224 + 500,
                                     2720 + 12, 2720 + 80, 2720 + 512 + 12, 2720 + 512 + 80};
      for (std::int64_t at : fields) {
        for (std::int32_t v : hostile) {
          if (at + 4 > static_cast<std::int64_t>(base.size())) continue;
          Bytes b = base;
          std::memcpy(b.data() + at, &v, 4);
          Run(b, "field " + std::to_string(at) + " = " + std::to_string(v));
        }
      }
      break;
    }
    case Damage::Random: {
      std::mt19937 rng(20261214 + static_cast<unsigned>(which));
      for (int i = 0; i < 40; ++i) {
        Bytes b = base;
        for (int k = 0; k < 4; ++k) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
        Run(b, "random bytes " + std::to_string(i));
      }
      break;
    }
  }
  // The cuts and the hostile fields of each base reach both the refusals at
  // open and the exports (random bytes mostly land in the samples).
  if (damage != Damage::Random) {
    EXPECT_GT(accepted_, 0);
    EXPECT_GT(refused_, 0);
  }
}

std::string GroupName(const ::testing::TestParamInfo<std::tuple<int, Damage>>& info) {
  static const char* const kinds[] = {"Cut", "Field", "Random"};
  return "Base" + std::to_string(std::get<0>(info.param)) + kinds[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Damaged, HostileExportGroupTest,
                         ::testing::Combine(::testing::Values(0, 1),
                                            ::testing::Values(Damage::Cut, Damage::Field, Damage::Random)),
                         GroupName);

}  // namespace
}  // namespace morvane
