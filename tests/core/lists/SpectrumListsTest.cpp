/*
 * Tests the readers that turn spectrum files into spectral edge frequency rows at the 50, 75, 90
 * and 95 percent edges. ComputeOldSEF works on one 81-bin array, ReadOldSpectrumSEF on files of
 * such records, and ReadSpectrumSEF on files with a header and per-channel FFT bin ranges. Each
 * file is built in memory by the listfiles helpers, written through the ListsTest fixture's Put,
 * read back and checked with ExpectSEF. The cases pin the edge arithmetic, the header and segment
 * sizes, which channels appear and the dropping of partial trailing records. They also pin refusal
 * messages that name the field and its offset.
 */
#include "core/lists/SpectrumLists.h"

#include <gtest/gtest.h>

#include "ListsTestHelpers.h"
#include "core/common/Errors.h"

using namespace morvane;
using namespace morvane::liststest;
namespace lf = morvane::listfiles;

namespace {

class SpectrumListsTest : public ListsTest {};

// Builds an 81-bin spectrum of zeros with the listed bins set; each bin must lie in 0..80, since
// the array is indexed without a check.
std::array<float, 81> Spectrum(std::initializer_list<std::pair<int, float>> bins) {
  std::array<float, 81> s{};
  for (auto [bin, power] : bins) s[bin] = power;
  return s;
}

// EXPECT_FLOAT_EQ allows a few units of rounding, and tagging each failure with `what` shows which
// row of the table loops failed.
void ExpectSEF(const SEFRow& r, float s50, float s75, float s90, float s95, const std::string& what) {
  EXPECT_FLOAT_EQ(r.SEF50, s50) << what;
  EXPECT_FLOAT_EQ(r.SEF75, s75) << what;
  EXPECT_FLOAT_EQ(r.SEF90, s90) << what;
  EXPECT_FLOAT_EQ(r.SEF95, s95) << what;
}

// Expected edges are bin number times 0.5 Hz, taken at the first bin where the running sum from
// bin 0 reaches the share of the bins 1..80 total. In the flat case the total is 80, and the sum
// first reaches 40 at bin 40 (20 Hz), 60 at bin 60 (30 Hz), 72 at bin 72 (36 Hz) and 76 at bin 76
// (38 Hz). So "reaches" means equal or above, not strictly above.
TEST(OldSEF, SharesOfBinsOneToEightyWithARunningSumFromBinZero) {
  struct Case {
    const char* what;
    std::array<float, 81> bins;
    SEFRow expected;
  };
  std::array<float, 81> flat{};
  for (int j = 1; j <= 80; ++j) flat[j] = 1.0f;
  // In "two bins" the total is 100: bin 20 alone gives 80, enough for 50% and 75% (10 Hz), while
  // 90% and 95% also need bin 21 (10.5 Hz).
  const Case cases[] = {
      {"flat bins 1..80", flat, {20.0f, 30.0f, 36.0f, 38.0f}},
      // Bin 0 alone reaches half of the total of bins 1..80.
      {"bins 0 and 1", Spectrum({{0, 5.0f}, {1, 10.0f}}), {0.0f, 0.5f, 0.5f, 0.5f}},
      {"one bin", Spectrum({{20, 3.0f}}), {10.0f, 10.0f, 10.0f, 10.0f}},
      {"two bins", Spectrum({{20, 80.0f}, {21, 20.0f}}), {10.0f, 10.0f, 10.5f, 10.5f}},
      {"last bin", Spectrum({{80, 1.0f}}), {40.0f, 40.0f, 40.0f, 40.0f}},
  };
  for (const Case& c : cases) {
    SEFRow row;
    ComputeOldSEF(c.bins.data(), row);
    ExpectSEF(row, c.expected.SEF50, c.expected.SEF75, c.expected.SEF90, c.expected.SEF95, c.what);
  }
  // No power above bin 0: the values stay as they were.
  SEFRow kept{1.0f, 2.0f, 3.0f, 4.0f};
  const auto onlyZero = Spectrum({{0, 100.0f}});
  ComputeOldSEF(onlyZero.data(), kept);
  ExpectSEF(kept, 1.0f, 2.0f, 3.0f, 4.0f, "no power above bin 0");
}

// Only whole records become rows, so the 100 stray bytes are ignored rather than refused. In
// record 2, with 2 in bins 40 and 60, half of the total 4 is reached at bin 40 (20 Hz) and 75% or
// more only at bin 60 (30 Hz).
TEST_F(SpectrumListsTest, OldSpectrumFileGivesOneRowPerWholeRecord) {
  auto bytes = lf::OldSpectrumFile({Spectrum({{20, 1.0f}}), Spectrum({{0, 9.0f}}), Spectrum({{40, 2.0f}, {60, 2.0f}})});
  bytes.resize(bytes.size() + 100, 0x41);  // a partial record at the end
  const auto read = ReadOldSpectrumSEF(Put("rat.FFT", bytes));
  ASSERT_TRUE(read) << read.Error().Text;
  const auto& rows = read.Value().Rows;
  ASSERT_EQ(rows.size(), 3u);
  ExpectSEF(rows[0], 10, 10, 10, 10, "record 0");
  // Record 1 has power only in bin 0, which ComputeOldSEF leaves untouched, so the row reads as
  // zeros.
  ExpectSEF(rows[1], 0, 0, 0, 0, "record 1: no power");
  ExpectSEF(rows[2], 20, 30, 30, 30, "record 2");
  EXPECT_TRUE(read.Value().NonFinite.empty());
  // 323 bytes is one byte less than 81 four-byte floats, so the file holds no whole record and
  // gives an empty list, not an error.
  EXPECT_TRUE(ReadOldSpectrumSEF(Put("short.fft", lf::Bytes(323, 0))).Value().Rows.empty());
  const auto missing = ReadOldSpectrumSEF(P("missing.FFT"));
  ASSERT_FALSE(missing);
  // The error text names the path, and the same path is stored in File.
  EXPECT_EQ(missing.Error().Text, "Cannot open old spectrum file " + P("missing.FFT") +
                                            "\nCheck that the file exists and that you may read it.");
  EXPECT_EQ(missing.Error().File, P("missing.FFT"));
}

// A channel whose segment s holds power at bin `peak + s`.
lf::SpectrumFileLayout OneChannel(std::int32_t low, std::int32_t high, std::int64_t segments) {
  // One FFT-enabled channel storing bins from low up to but not including high, at 0.5 Hz per bin;
  // callers set Power, which gives the value for each segment, channel and bin. With (0, 101) a
  // segment holds 101 floats, the 404 bytes checked below.
  lf::SpectrumFileLayout layout;
  layout.AD = {{true, low, high, 0.5, 128, 2}};
  layout.Segments = segments;
  return layout;
}

// Power 80 at bin 20 and 20 at bin 21 gives the same edges as the old-format "two bins" case, 10,
// 10, 10.5 and 10.5 Hz, in each of the four segments.
TEST_F(SpectrumListsTest, TenHertzToneGivesTheExpectedEdges) {
  auto layout = OneChannel(0, 101, 4);
  layout.Power = [](std::int64_t, int, int bin) { return bin == 20 ? 80.0f : bin == 21 ? 20.0f : 0.0f; };
  const auto bytes = lf::SpectrumFile(layout);
  const SpectrumSEFList list = ReadSpectrumSEF(Put("rat.PDD", bytes)).Value();
  EXPECT_EQ(list.Segments, 4);
  EXPECT_EQ(list.SegmentBytes, 404);
  EXPECT_EQ(list.HeaderBytes, 1224 + 1496 + 512);
  EXPECT_EQ(list.SegmentLength, 10);
  ASSERT_EQ(list.Channels.size(), 1u);
  for (const SEFRow& r : list.Channels[0].Values) ExpectSEF(r, 10, 10, 10.5f, 10.5f, "tone");
}

// Each case checks that stored value i lands at bin low + i, that bins above 80 are ignored and
// that the channel's own bin width is used.
TEST_F(SpectrumListsTest, StoredBinsSitAtTheirOwnBinNumbersAndNothingIsLeftOver) {
  struct Case {
    const char* what;
    lf::SpectrumFileLayout layout;
    std::size_t channel;
    SEFRow expected;
  };
  auto power20 = [](std::int64_t, int, int bin) { return bin == 20 ? 1.0f : 0.0f; };
  // Bins 2..41 are stored, so bin 20 is stored value 18; counting from stored index 0 would put it
  // at 9 Hz instead of 10.
  Case shifted{"bins 2..41", OneChannel(2, 42, 3), 0, {10, 10, 10, 10}};
  shifted.layout.Power = power20;
  // Bin 90 lies above bin 80, so no power counts and every edge is 0.
  Case above{"power only above bin 80", OneChannel(0, 101, 3), 0, {0, 0, 0, 0}};
  above.layout.Power = [](std::int64_t, int, int bin) { return bin == 90 ? 1.0f : 0.0f; };
  // With 0.25 Hz bins, bin 20 is at 5 Hz.
  Case width{"quarter-hertz bins", OneChannel(0, 81, 3), 0, {5, 5, 5, 5}};
  width.layout.AD[0].BinWidth = 0.25;
  width.layout.Power = power20;
  // A negative bin width is not used; the edges come out at 0.5 Hz per bin, bin 20 at 10 Hz.
  Case badWidth{"no usable bin width", OneChannel(0, 81, 3), 0, {10, 10, 10, 10}};
  badWidth.layout.AD[0].BinWidth = -1.0;
  badWidth.layout.Power = power20;
  // A short channel after a long one: bins beyond its 20 are 0, never the
  // first channel's values.
  Case shortAfterLong{"20-bin channel after an 81-bin one", OneChannel(0, 81, 3), 1, {5, 5, 5, 5}};
  // The second channel stores bins 0..19 with power at bin 10 (5 Hz). Had it kept the first
  // channel's bin 60, the total would be 2 and SEF75 would jump to 30 Hz.
  shortAfterLong.layout.AD.push_back({true, 0, 20, 0.5, 128, 2});
  shortAfterLong.layout.Power = [](std::int64_t, int ch, int bin) {
    return (ch == 0 && bin == 60) || (ch == 1 && bin == 10) ? 1.0f : 0.0f;
  };
  for (Case* c : {&shifted, &above, &width, &badWidth, &shortAfterLong}) {
    const SpectrumSEFList list = ReadSpectrumSEF(Put("case.PDD", lf::SpectrumFile(c->layout))).Value();
    ASSERT_GT(list.Channels.size(), c->channel) << c->what;
    ASSERT_EQ(list.Channels[c->channel].Values.size(), 3u) << c->what;
    for (const SEFRow& r : list.Channels[c->channel].Values)
      ExpectSEF(r, c->expected.SEF50, c->expected.SEF75, c->expected.SEF90, c->expected.SEF95, c->what);
  }
}

// Channel 1 has FFTEnabled false, so a segment holds only channel 0's 81 bins and channel 2's 40
// bins (10..49): 4 × 121 = 484 bytes. The 200 extra bytes are less than that and are dropped,
// leaving 5 segments. At segment 4 the peaks sit at bin 14 (7 Hz) and bin 36 (18 Hz).
TEST_F(SpectrumListsTest, OnlyFlaggedChannelsAreInTheRecordsAndPartialRecordsAreDropped) {
  lf::SpectrumFileLayout layout;
  layout.Version = 2.2f;
  layout.DICount = 1;
  layout.DOCount = 2;
  layout.AD = {{true, 0, 81, 0.5, 128, 2}, {false, 0, 81, 0.5, 128, 2}, {true, 10, 50, 0.5, 128, 2}};
  layout.Segments = 5;
  layout.SegmentLength = 30;
  layout.Power = [](std::int64_t s, int ch, int bin) {
    return (ch == 0 && bin == 10 + s) || (ch == 2 && bin == 40 - s) ? 1.0f : 0.0f;
  };
  auto bytes = lf::SpectrumFile(layout);
  bytes.resize(bytes.size() + 200);  // less than one record
  const SpectrumSEFList list = ReadSpectrumSEF(Put("two.PDD", bytes)).Value();
  EXPECT_EQ(list.HeaderBytes, static_cast<std::int64_t>(lf::SpectrumHeaderBytes(layout)));
  EXPECT_EQ(list.SegmentBytes, 4 * (81 + 40));
  EXPECT_EQ(list.Segments, 5);
  EXPECT_EQ(list.SegmentLength, 30);
  ASSERT_EQ(list.Channels.size(), 2u);
  EXPECT_EQ(list.Channels[0].Channel, 0);
  EXPECT_EQ(list.Channels[1].Channel, 2);
  for (int s = 0; s < 5; ++s) {
    EXPECT_FLOAT_EQ(list.Channels[0].Values[s].SEF50, 0.5f * (10 + s));
    EXPECT_FLOAT_EQ(list.Channels[1].Values[s].SEF95, 0.5f * (40 - s));
  }
}

// With version 2.0 the DICount of 3 adds nothing to the header, which keeps the one-channel
// default size. Segment 1 is checked so that a wrong offset for the second record would show; bin
// 4 gives 2 Hz.
TEST_F(SpectrumListsTest, OldVersionsHoldAnalogInputsOnly) {
  auto layout = OneChannel(0, 81, 2);
  layout.Version = 2.0f;
  layout.DICount = 3;  // claimed by the block, not present in the file
  layout.Power = [](std::int64_t, int, int bin) { return bin == 4 ? 1.0f : 0.0f; };
  const SpectrumSEFList list = ReadSpectrumSEF(Put("old.PDD", lf::SpectrumFile(layout))).Value();
  EXPECT_EQ(list.HeaderBytes, 1224 + 1496 + 512);
  EXPECT_EQ(list.Segments, 2);
  ExpectSEF(list.Channels[0].Values[1], 2, 2, 2, 2, "version 2.0");
}

// Lengths 1 and 3600 are accepted while 0 and 3601 are refused, so the valid range is 1..3600. The
// message quotes the field as read, which is why the expected text is built from the unsigned
// cast.
TEST_F(SpectrumListsTest, UnusableSegmentLengthsAreRefusedWithTheirField) {
  // The segment length is an unsigned field: -5 reads as 4294967291.
  for (std::int32_t length : {0, -5, 3601}) {
    auto layout = OneChannel(0, 81, 1);
    layout.SegmentLength = length;
    const std::string value = std::to_string(static_cast<std::uint32_t>(length));
    const auto read = ReadSpectrumSEF(Put("len.PDD", lf::SpectrumFile(layout)));
    ASSERT_FALSE(read) << length << " was read";
    EXPECT_NE(read.Error().Text.find("RecordDuration (the segment length) at offset 1696 is " + value),
              std::string::npos)
        << read.Error().Text;
  }
  for (std::int32_t length : {1, 3600}) {
    auto layout = OneChannel(0, 81, 1);
    layout.SegmentLength = length;
    EXPECT_EQ(ReadSpectrumSEF(Put("len.PDD", lf::SpectrumFile(layout))).Value().SegmentLength, length);
  }
}

// Each damaged file must fail with text containing the expected fragment and with File set to the
// path that was read.
TEST_F(SpectrumListsTest, HostileSpectrumFilesAreRefusedWithAClearMessage) {
  struct Case {
    const char* what;
    lf::Bytes bytes;
    const char* expected;
  };
  const auto good = lf::SpectrumFile(OneChannel(0, 81, 2));
  auto noFFT = OneChannel(0, 81, 2);
  noFFT.AD[0].FFTEnabled = false;
  auto lowNegative = good;
  lf::PutI32(lowNegative, lf::kFirstChannelOffset + lf::kLowBinField, -3);
  // Both bin fields of the first channel record are set to 40; since high is exclusive, the range
  // is empty.
  auto highBelowLow = good;
  lf::PutI32(highBelowLow, lf::kFirstChannelOffset + lf::kLowBinField, 40);
  lf::PutI32(highBelowLow, lf::kFirstChannelOffset + lf::kHighBinField, 40);
  auto hugeCount = good;
  lf::PutI32(hugeCount, lf::kADCountOffset, 1 << 30);
  auto negativeCount = good;
  lf::PutI32(negativeCount, lf::kADCountOffset, -2);
  const Case cases[] = {
      {"empty", {}, "too short: 0 bytes"},
      {"cut in the file-information block", lf::Bytes(good.begin(), good.begin() + 2000), "too short"},
      {"cut in the channel records", lf::Bytes(good.begin(), good.begin() + 3000), "Spectrum file"},
      {"no FFT channel", lf::SpectrumFile(noFFT), "no channel record has FFTEnabled"},
      {"negative low bin", lowNegative, "FFTLowBin at offset 2896 is -3"},
      {"empty bin range", highBelowLow, "FFTHighBin at offset 2900 is 40"},
      {"huge channel count", hugeCount, "ADCount"},
      {"negative channel count", negativeCount, "ADCount"},
  };
  for (const Case& c : cases) {
    const std::string path = Put("bad.PDD", c.bytes);
    const auto read = ReadSpectrumSEF(path);
    ASSERT_FALSE(read) << c.what << " was read";
    EXPECT_NE(read.Error().Text.find(c.expected), std::string::npos) << c.what << ": " << read.Error().Text;
    EXPECT_EQ(read.Error().File, path) << c.what;
  }
}

// Truncates the file every 97 bytes and XORs one header byte with 0xA5 every 13 bytes from 1224.
// The test passes if nothing crashes and both outcomes occur at least once; it does not pin which
// input gives which.
TEST_F(SpectrumListsTest, ArbitraryCutsAndByteFlipsNeverCrash) {
  auto layout = OneChannel(0, 101, 6);
  layout.AD.push_back({true, 3, 30, 0.5, 256, 9});
  layout.Power = [](std::int64_t s, int ch, int bin) { return static_cast<float>((s + ch + bin) % 7); };
  const auto good = lf::SpectrumFile(layout);
  int read = 0, refused = 0;
  for (std::size_t cut = 0; cut <= good.size(); cut += 97) {
    if (ReadSpectrumSEF(Put("cut.PDD", lf::Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)))))
      ++read;
    else
      ++refused;
  }
  for (std::size_t at = 1224; at < lf::SpectrumHeaderBytes(layout); at += 13) {
    auto flipped = good;
    flipped[at] ^= 0xA5;
    if (ReadSpectrumSEF(Put("flip.PDD", flipped)))
      ++read;
    else
      ++refused;
  }
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
