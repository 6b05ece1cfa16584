// The focus view's text exports: the shown segment's samples per channel,
// bounded by each channel's own samples, and the beat grid as comma rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/analysis/FocusExport.h"
#include "support/TempDir.h"

namespace morvane {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(FocusExport, OriginalDataOfTwoInt16Channels) {
  std::vector<std::int16_t> eeg(10), emg(10);
  for (int j = 0; j < 10; ++j) eeg[j] = static_cast<std::int16_t>(j), emg[j] = static_cast<std::int16_t>(-j);
  const std::string text = FocusOriginalDataText({{"EEG", 10, eeg, {}}, {"EMG", 10, emg, {}}});
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "Num, EEG,  EMG,  ");
  EXPECT_EQ(lines[1], "   1,    0,    0,");
  EXPECT_EQ(lines[10], "  10,    9,   -9,");
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(FocusExport, ChannelsOfOtherRatesFloatAndShortSpans) {
  // A 2-sample channel beside a 4-sample one: " ," beyond its own samples; a
  // float channel from its float samples; a span shorter than its segment
  // (the end of the loaded pages) reads nothing past its end.
  const std::vector<std::int16_t> slow = {7, 8, 99, 99};  // only 2 belong to the segment
  const std::vector<std::int16_t> fast = {1, 2, 3, 4};
  const std::vector<float> tmp = {36.5f, 36.75f, 37.0f, 37.25f};
  const std::vector<std::int16_t> cut = {5};
  const auto lines = Lines(FocusOriginalDataText(
      {{"A", 2, slow, {}}, {"B", 4, fast, {}}, {"T", 4, {}, tmp}, {"C", 4, cut, {}}, {"E", 4, {}, {}}}));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "   1,    7,    1,   36.500,    5, ,");
  EXPECT_EQ(lines[3], "   3, ,    3,   37.000, , ,");
  EXPECT_EQ(lines[4], "   4, ,    4,   37.250, , ,");
  // No channels: the header only.
  EXPECT_EQ(FocusOriginalDataText({}), "Num, \n");
}

TEST(FocusExport, CommaRowsAndAtomicWrite) {
  EXPECT_EQ(CommaRowsText({{"Cycle", "QRS(ms)"}, {"1", " 350.00", ""}}), "Cycle,QRS(ms),\n1, 350.00,,\n");
  test::TempDir dir;
  const std::string path = dir.File("RAT1ECG.txt");
  ASSERT_TRUE(WriteTextFile(path, "a,\n"));
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "a,\n");
  // A path that cannot be written keeps nothing half-written and says why.
  const TStatus saved = WriteTextFile(dir.File("missing/dir/x.txt"), "b");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.Error().Text, "Cannot create " + dir.File("missing/dir/x.txt") + ": No such file or directory");
}

}  // namespace
}  // namespace morvane
