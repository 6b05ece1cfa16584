// The FFT pass over small recordings: file layout checked byte by byte,
// spectra against a direct DFT written here, edge frequencies, refusals,
// failures that must keep the previous spectrum file, and the loading of
// stored spectra for the shown pages.
#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "core/common/MessageSink.h"
#include "core/common/Processors.h"
#include "core/dsp/RealSpectra.h"
#include "core/scoring/FFTPass.h"
#include "core/scoring/OpenRecording.h"
#include "support/RecordingSink.h"
#include "support/RecordingWriter.h"
#include "support/ScoreFileWriter.h"
#include "support/TempDir.h"

namespace morvane {
namespace {

using test::AdChannel;
using test::RecordingWriter;
using test::TempDir;

// Byte offsets of the spectrum file, from its layout.
constexpr std::size_t kInfo = 1224;
// Channel records begin after the 1224-byte lead block and the 1496-byte info record; one record
// per channel follows at a stride of 512 bytes, so the tests read channel c's fields at kChannels
// + 512 * c + offset.
constexpr std::size_t kChannels = 1224 + 1496;
// The stored header size counts the info record and the channel records but not the 1224-byte lead
// block: one AD channel gives 1496 + 512 = 2008.
constexpr std::size_t kInfoHeaderSize = kInfo + 460;
constexpr std::size_t kInfoRecordDuration = kInfo + 472;
constexpr std::size_t kInfoADCount = kInfo + 488;

using PassSink = test::RecordingSink;

// Reads the whole spectrum file into memory so that the layout can be checked byte by byte.
std::vector<std::uint8_t> ReadAll(const std::string& path) { return test::ReadFileBytes(path); }

// Reads in host byte order through memcpy, so offsets need no alignment; the caller must keep
// offset + 4 within the vector, because nothing here checks it.
float FloatAt(const std::vector<std::uint8_t>& b, std::size_t offset) {
  float v;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}
// Same pattern as FloatAt, for the 32-bit integer fields of the info and channel records.
std::int32_t IntAt(const std::vector<std::uint8_t>& b, std::size_t offset) {
  std::int32_t v;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}
// Eight bytes, for double fields such as the bin width at channel offset 240.
double DoubleAt(const std::vector<std::uint8_t>& b, std::size_t offset) {
  double v;
  std::memcpy(&v, b.data() + offset, 8);
  return v;
}

// Weight of element j (1 .. N) of a window of N points, by the channel
// table's window index.
double Weight(int type, int j, int N) {
  // Integer division centres the window: for N = 256, j runs 1 .. 256 and c runs -127 .. 128, so
  // the weight peaks at j = 128 (c = 0).
  const double c = j - N / 2;
  const double pi = std::numbers::pi;
  // Only window indexes 0, 1, 3 and 4 have a reference here; any other index records a test
  // failure and weighs every sample 1, so tests that flag other types must not compare against
  // ReferenceSpectrum.
  switch (type) {
    // At c = 0 the three terms add to 0.999998; at c = N / 2 both cosines are -1 and +1, giving
    // 0.006 at the window's edge.
    case 0: return 0.42659 + 0.49656 * std::cos(2 * pi * c / N) + 0.076848 * std::cos(4 * pi * c / N);
    // Squared cosine: 1 at the centre, 0 at c = N / 2 (cos of pi / 2), e.g. j = 256 for N = 256.
    case 1: return std::pow(std::cos(pi * c / N), 2);
    // The two coefficients add to exactly 1 at the centre and leave 0.543478261 - 0.456521739 =
    // 0.0869565 at c = N / 2.
    case 3: return 0.543478261 + 0.456521739 * std::cos(2 * pi * c / N);
    // Index 4 weighs every sample 1, which the tests use where a rectangle is expected.
    case 4: return 1.0;
    default: ADD_FAILURE() << "no reference for window " << type; return 1.0;
  }
}

// Averaged one-sided power (lines 0 .. W / 2) of n windows of W samples
// taken every `step` samples from x[s0], by a direct DFT.
std::vector<double> ReferenceSpectrum(const std::function<double(std::int64_t)>& x, std::int64_t s0, int W, int n,
                                      int step, int type) {
  // One line per frequency up to W / 2: 129 lines for W = 256, at BinWidth apart.
  std::vector<double> avg(static_cast<std::size_t>(W / 2 + 1), 0.0);
  for (int k = 0; k < n; ++k) {
    std::vector<double> v(static_cast<std::size_t>(W));
    // Window k starts k * step samples after s0; Weight counts elements from 1, hence j + 1.
    for (int j = 0; j < W; ++j) v[static_cast<std::size_t>(j)] = x(s0 + std::int64_t{k} * step + j) * Weight(type, j + 1, W);
    for (int m = 0; m <= W / 2; ++m) {
      double re = 0, im = 0;
      for (int j = 0; j < W; ++j) {
        // A direct O(W^2) transform per window, slow but independent of the pass's own FFT code.
        const double a = 2 * std::numbers::pi * m * j / W;
        re += v[static_cast<std::size_t>(j)] * std::cos(a);
        im -= v[static_cast<std::size_t>(j)] * std::sin(a);
      }
      // Power is scaled by 1 / W only, with no correction for the window's energy, so the pass
      // must use the same scaling to match.
      const double p = (re * re + im * im) / W;
      // Every line above 0, W / 2 included, is doubled to fold in the negative frequencies; the DC
      // line is not.
      avg[static_cast<std::size_t>(m)] += m == 0 ? p : 2 * p;
    }
  }
  // Mean over the n windows; the stored record is compared with this average.
  for (double& p : avg) p /= n;
  return avg;
}

// Samples of a tone as the writer stores them (whole numbers, so that the
// 16-bit conversion keeps them exactly).
double Tone(double hz, double rate, std::int64_t k, double amplitude = 1000.0) {
  // For a 10-Hz tone at 128 Hz, k = 3 gives 1000 * sin(0.4726 * pi) = 995.18, stored as 995.
  return std::round(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(k) / rate));
}

// Overlap is always derived as W - step, so it cannot disagree with Step. Eeg128 gives 256 - 128 =
// 128, and its 9 windows end at 8 * 128 + 256 = 1280 samples, exactly one 10-s segment at 128 Hz.
TFFTChannelSettings Chan(int type, int W, int n, int step, double binWidth, int low, int high) {
  TFFTChannelSettings s;
  s.WindowType = type;
  s.WindowSize = W;
  s.WindowCount = n;
  s.Step = step;
  s.Overlap = W - step;
  s.BinWidth = binWidth;
  s.LowBin = low;
  s.HighBin = high;
  return s;
}

// The EEG defaults at 128 Hz with 10-s segments: Hanning, 256 points, 9
// windows 128 samples apart, 0.5 Hz bins, bins 0 .. 100.
TFFTChannelSettings Eeg128() { return Chan(1, 256, 9, 128, 0.5, 0, 101); }

class FFTPassTest : public ::testing::Test {
 protected:
  // The recording gets its own sink, so Sink, passed to each pass, sees only what the pass itself
  // reports.
  FFTPassTest() {
    Rec.SetMessageSink(&RecSink);
    Rec.SetScreenWidth(1920);  // 180 segments a page
  }

  // Files go into the fixture's temporary directory; the spectrum file name is taken from the
  // opened recording, so it lands in the same directory.
  std::string Write(const RecordingWriter& w, const std::string& name = "rat1.odf") {
    const std::string path = Dir.File(name);
    w.Write(path);
    return path;
  }

  // ASSERT_EQ inside a helper ends only this helper on failure; the calling test goes on with an
  // unopened recording.
  void Open(const std::string& path) {
    ASSERT_EQ(Rec.OpenRecording(path), TOpenRecording::OpenResult::Opened);
  }

  // Flags channels as "Auto FFT" does and gives them settings.
  void Flag(int channel, const TFFTChannelSettings& s) {
    // Both flags are set on the FFT file configuration's channel entry, and Settings carries the
    // numbers the pass will check and apply.
    TADChannelConfig& ch = Rec.MutableFFTFileConfig().ADChannels[static_cast<std::size_t>(channel)];
    ch.FFTEnabled = 1;
    ch.ShowSpectrum = 1;
    Settings.Set(channel, s);
  }

  // L is the segment length in seconds; the SEF list goes into Table, so every completed pass
  // rewrites it.
  TFFTPassResult Run(std::int32_t L = 10) { return ComputeSpectra(Rec, Settings, L, Sink, &Table); }

  // Each pass writes to this name, so tests can compare the bytes before and after a pass.
  std::string Pdd() const { return Rec.SpectrumFileName(); }

  // Any name containing ".tmp-" in the directory counts, so a leftover of any pass is seen;
  // completed, stopped and failed passes must leave none, a killed one exactly one.
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
      if (e.path().filename().string().find(".tmp-") != std::string::npos) found.push_back(e.path().string());
    return found;
  }

  // A 1-channel 128-Hz recording of a 10-Hz tone, `seconds` long in 10-s records.
  std::string ToneRecording(std::int64_t seconds) {
    RecordingWriter w;
    // Whole 10-s records only: 190 s gives 19 records, and a remainder below 10 s would be dropped
    // by the integer division.
    w.RecordDuration(10).AddAd({.sampleRate = 128}).Records(seconds / 10);
    w.AdSamples([](int, std::int64_t k) { return Tone(10, 128, k); });
    return Write(w);
  }

  TempDir Dir;
  PassSink Sink;
  PassSink RecSink;
  TOpenRecording Rec;
  TFFTPassSettings Settings;
  TSefTable Table;
};

// Compares every stored bin of every record with the direct DFT.
void ExpectRecordsMatch(const std::vector<std::uint8_t>& file, std::size_t body, std::size_t recordBytes,
                        std::int64_t records, std::size_t channelOffset, const TFFTChannelSettings& s,
                        std::int64_t rate, std::int64_t L, const std::function<double(std::int64_t)>& x) {
  // Segment p starts at sample rate * L * p, and its reference spectrum uses the same windows from
  // there.
  for (std::int64_t p = 0; p < records; ++p) {
    const auto ref = ReferenceSpectrum(x, rate * L * p, s.WindowSize, s.WindowCount, s.Step, s.WindowType);
    // The tolerance scales with the record's strongest line, so tones of any amplitude get the
    // same relative accuracy.
    double peak = 0;
    for (double v : ref) peak = std::max(peak, v);
    // Bins LowBin .. HighBin - 1 are stored, 4 bytes each, starting at the channel's offset inside
    // the record; HighBin itself is not stored.
    for (int b = s.LowBin; b < s.HighBin; ++b) {
      const float got = FloatAt(file, body + static_cast<std::size_t>(p) * recordBytes + channelOffset +
                                           4 * static_cast<std::size_t>(b - s.LowBin));
      // Bins above W / 2 have no DFT line and must be stored as 0.
      const double want = b <= s.WindowSize / 2 ? ref[static_cast<std::size_t>(b)] : 0.0;
      // ASSERT stops at the first mismatch, so one bad record does not flood the log; the 1e-6
      // term covers lines whose expected power is near 0.
      ASSERT_NEAR(got, want, 1e-5 * peak + 1e-6) << "segment " << p << " bin " << b;
    }
  }
}

TEST_F(FFTPassTest, ToneRecordingGivesItsSpectraAndEdgesInEveryRecord) {
  // Pages of 12 segments split the 19 segments into 12 + 7, hence two progress messages and a
  // current segment of 24.
  Rec.SetPageSegments(12);
  Open(ToneRecording(190));  // 19 segments: a whole page and part of another
  Flag(0, Eeg128());
  const TFFTPassResult r = Run();
  ASSERT_EQ(r.Outcome, TFFTPassOutcome::Completed) << r.Error.Text;
  EXPECT_TRUE(Sink.Boxes.empty());
  EXPECT_EQ(r.Segments, 19);

  const auto file = ReadAll(Pdd());
  // 101 bins of 4 bytes make each record 404 bytes; with the 3232-byte header the file holds 3232
  // + 19 * 404 = 10908 bytes.
  const std::size_t header = 1496 + 512;  // one AD channel, no other channels
  const std::size_t body = 1224 + header;
  ASSERT_EQ(file.size(), body + 19 * 404);
  EXPECT_EQ(IntAt(file, kInfoHeaderSize), static_cast<std::int32_t>(header));
  EXPECT_EQ(IntAt(file, kInfoRecordDuration), 10);
  EXPECT_EQ(IntAt(file, kInfoADCount), 1);
  // The channel record carries the settings.
  EXPECT_EQ(file[kChannels + 100], 1);
  // Offsets 176 .. 204 hold the Eeg128 settings as 32-bit integers and 240 the bin width as a
  // double.
  EXPECT_EQ(IntAt(file, kChannels + 176), 0);
  EXPECT_EQ(IntAt(file, kChannels + 180), 101);
  EXPECT_EQ(IntAt(file, kChannels + 184), 256);
  EXPECT_EQ(IntAt(file, kChannels + 188), 1);
  EXPECT_EQ(IntAt(file, kChannels + 192), 9);
  EXPECT_EQ(IntAt(file, kChannels + 196), 101);
  EXPECT_EQ(IntAt(file, kChannels + 200), 128);
  EXPECT_EQ(IntAt(file, kChannels + 204), 128);
  EXPECT_EQ(DoubleAt(file, kChannels + 240), 0.5);

  ExpectRecordsMatch(file, body, 404, 19, 0, Eeg128(), 128, 10, [](std::int64_t k) { return Tone(10, 128, k); });

  // SEF 10, 10, 10.5, 10.5 for every segment, in the series and the list.
  ASSERT_EQ(Table.RowCount(), 20);
  // The header row comes first, so segment p's row is p + 1.
  const std::vector<std::string> head = {"Segments", "Hour", "n", "State", "SEF50", "SEF75", "SEF90", "SEF95"};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(Table.Cell(0, c), head[static_cast<std::size_t>(c)]);
  // All 190 s lie in hour 1, so column 2 counts segments within the hour and here equals p + 1.
  for (int p = 0; p < 19; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(Table.Cell(p + 1, 0), std::to_string(p + 1));
    EXPECT_EQ(Table.Cell(p + 1, 1), "1");
    EXPECT_EQ(Table.Cell(p + 1, 2), std::to_string(p + 1));
    // The State column stays empty because the recording holds no scores.
    EXPECT_EQ(Table.Cell(p + 1, 3), "");
    // The tone sits on bin 20 (10 Hz / 0.5 Hz); the 90 and 95 percent edges fall one bin higher,
    // at 10.5.
    EXPECT_EQ(Table.Cell(p + 1, 4), "10");
    EXPECT_EQ(Table.Cell(p + 1, 5), "10");
    EXPECT_EQ(Table.Cell(p + 1, 6), "10.5");
    EXPECT_EQ(Table.Cell(p + 1, 7), "10.5");
    // Series 0 holds the 50-percent edges and series 3 the 95-percent ones, one float per segment.
    EXPECT_EQ(Rec.MutableResults().Channel(0).SEF.Series[0][static_cast<std::size_t>(p)], 10.0f);
    EXPECT_EQ(Rec.MutableResults().Channel(0).SEF.Series[3][static_cast<std::size_t>(p)], 10.5f);
  }
  EXPECT_EQ(Rec.MutableResults().Channel(0).SEF.SegmentCount, 19);

  // Progress once per page, then the file is open again and scoring must
  // start afresh.
  EXPECT_TRUE(Sink.HasStatus("Please wait. Performing FFT on data from hour 1"));
  // rfind with position 0 is a starts-with test; 2 counts one message per page of 12.
  EXPECT_EQ(std::count_if(Sink.Statuses.begin(), Sink.Statuses.end(),
                          [](const std::string& s) { return s.rfind("Please wait. Performing FFT", 0) == 0; }),
            2);
  EXPECT_TRUE(Rec.SpectraOpen());
  EXPECT_TRUE(Rec.SefComputed());
  EXPECT_EQ(Rec.ScoreHeader().SegmentLength, 10);
  EXPECT_EQ(Rec.SpectrumRecordSize(), 404);
  EXPECT_EQ(Rec.CurrentSegment(), 24);  // past the last page read
  EXPECT_FALSE(Rec.IsScoring());
  // The pass leaves no raw samples behind in the channel buffer.
  EXPECT_TRUE(Rec.FileConfig().ADChannels[0].Samples.empty());
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(FFTPassTest, TheListEndsWithTheScoreWindowAndTheSeriesWithTheRecording) {
  TOpenRecording::TOpenSteps steps;
  // A score window of 0 .. 100 s makes ten scored segments, while the recording has 19.
  steps.ScoreWindowSeconds = [] { return std::optional<std::pair<std::int64_t, std::int64_t>>({0, 100}); };
  ASSERT_EQ(Rec.OpenRecording(ToneRecording(190), steps), TOpenRecording::OpenResult::Opened);
  ASSERT_EQ(Rec.ScoreHeader().SegmentCount, 10);
  Flag(0, Eeg128());
  ASSERT_EQ(Run().Outcome, TFFTPassOutcome::Completed);
  // The list has one header row plus the ten segments of the score window.
  EXPECT_EQ(Table.RowCount(), 11);
  EXPECT_EQ(Table.Cell(10, 4), "10");
  const TSEF& sef = Rec.MutableResults().Channel(0).SEF;
  // The series still covers all 19 segments of the recording, so the two differ in length.
  ASSERT_EQ(sef.Series[2].size(), 19u);
  EXPECT_EQ(sef.Series[2][18], 10.5f);
  EXPECT_EQ(sef.SEF90, 10.5f);
}

TEST_F(FFTPassTest, BinRangesAndShortRecordingsGiveTheRecordSizesWritten) {
  struct Case {
    const char* name;
    std::int64_t seconds;
    TFFTChannelSettings s;
    std::int64_t records;
    std::int64_t recordBytes;
  };
  // Record bytes are 4 * (HighBin - LowBin): bins 2 .. 41 give 160 and bins 0 .. 40 give 164. A
  // 5-s recording has no whole 10-s segment, so no record is written, yet the record size is still
  // 404.
  const std::vector<Case> cases = {
      {"bins 2..41", 60, Chan(1, 256, 9, 128, 0.5, 2, 42), 6, 160},
      {"64-point window", 30, Chan(1, 64, 39, 32, 2.0, 0, 41), 3, 164},
      {"shorter than a segment", 5, Eeg128(), 0, 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RecordingWriter w;
    // One-second records under 10-s segments, so each segment spans ten records: 60 s makes 6
    // segments.
    w.RecordDuration(1).AddAd({.sampleRate = 128}).Records(c.seconds);
    // Two tones of different strength give the edges a real spread, unlike a lone tone.
    w.AdSamples([](int, std::int64_t k) { return Tone(10, 128, k) + Tone(3, 128, k, 200); });
    w.Write(dir.File("rat.odf"));
    ASSERT_EQ(Rec.OpenRecording(dir.File("rat.odf")), TOpenRecording::OpenResult::Opened);
    Flag(0, c.s);
    const TFFTPassResult r = Run();
    ASSERT_EQ(r.Outcome, TFFTPassOutcome::Completed) << r.Error.Text;
    const auto file = ReadAll(Pdd());
    const std::size_t body = 1224 + 1496 + 512;
    ASSERT_EQ(file.size(), body + static_cast<std::size_t>(c.records * c.recordBytes));
    EXPECT_EQ(r.RecordBytes, c.recordBytes);
    EXPECT_EQ(Rec.SpectrumRecordSize(), c.recordBytes);  // what the reopening computed
    ExpectRecordsMatch(file, body, static_cast<std::size_t>(c.recordBytes), c.records, 0, c.s, 128, 10,
                       [](std::int64_t k) { return Tone(10, 128, k) + Tone(3, 128, k, 200); });
    if (c.s.WindowSize == 64) {
      // Bins above W / 2 are zero: at most 33 values hold power.
      for (std::int64_t p = 0; p < c.records; ++p)
        for (int b = 33; b < 41; ++b) EXPECT_EQ(FloatAt(file, body + static_cast<std::size_t>(p * 164 + 4 * b)), 0.0f);
    }
    // One list row per written record plus the header, so the short recording leaves only the
    // header.
    EXPECT_EQ(Table.RowCount(), c.records + 1);
    // Closing before the loop ends releases the files before this case's TempDir is removed.
    Rec.Close();
  }
}

TEST_F(FFTPassTest, OneDayAndThirtyFiveSecondsGives8643Records) {
  RecordingWriter w;
  // 86435 s at 1 Hz give 8643 whole 10-s segments; the last 5 s make no segment.
  w.RecordDuration(1).AddAd({.sampleRate = 1}).Records(86400 + 35);
  // A sawtooth-like sequence in -100 .. 99 rather than a tone, so each segment's spectrum differs.
  w.AdSamples([](int, std::int64_t k) { return static_cast<double>((k * 37) % 200 - 100); });
  Open(Write(w));
  // One rectangle window of 8 samples per 10-sample segment and 5 bins, so records are 20 bytes.
  Flag(0, Chan(4, 8, 1, 8, 0.125, 0, 5));
  const TFFTPassResult r = Run();
  ASSERT_EQ(r.Outcome, TFFTPassOutcome::Completed) << r.Error.Text;
  EXPECT_EQ(r.Segments, 8643);
  const auto file = ReadAll(Pdd());
  const std::size_t body = 1224 + 1496 + 512;
  // 3232 + 8643 * 20 = 176092 bytes.
  ASSERT_EQ(file.size(), body + 8643 * 20);
  // Hours on the list: segment 8642 starts at 86420 s, in hour 25.
  ASSERT_EQ(Table.RowCount(), 8644);
  // 8640 segments fill the first 24 hours, so segment 8642 is the third of hour 25.
  EXPECT_EQ(Table.Cell(8643, 1), "25");
  EXPECT_EQ(Table.Cell(8643, 2), "3");
  EXPECT_TRUE(Sink.HasStatus("Please wait. Performing FFT on data from hour 25"));
  // The last segment's record is that of its own samples.
  ExpectRecordsMatch(std::vector<std::uint8_t>(file.begin(), file.end()), body, 20, 8643, 0,
                     Chan(4, 8, 1, 8, 0.125, 0, 5), 1, 10,
                     [](std::int64_t k) { return static_cast<double>((k * 37) % 200 - 100); });
}

TEST_F(FFTPassTest, ThirtySecondSegmentsOverRecordsThatDoNotMeetPageStarts) {
  // 7-second records: pages of 5400 s start inside a record.
  RecordingWriter w;
  AdChannel ch{.sampleRate = 2};
  // 1714 records of 7 s make 11998 s; 30-s segments give 399 of them, and pages of 180 * 30 = 5400
  // s start inside a record, since 5400 is no multiple of 7.
  w.RecordDuration(7).AddAd(ch).Records(12000 / 7);
  auto x = [](std::int64_t k) { return static_cast<double>((k * 53) % 301 - 150); };
  w.AdSamples([&](int, std::int64_t k) { return x(k); });
  Open(Write(w));
  // At 2 Hz a 30-s segment has 60 samples; the four 16-point windows 14 apart start at 0, 14, 28
  // and 42, and the last ends at sample 58. Nine bins make 36-byte records.
  const TFFTChannelSettings s = Chan(3, 16, 4, 14, 0.125, 0, 9);  // Hamming, windows to the segment's end
  Flag(0, s);
  const TFFTPassResult r = Run(30);
  ASSERT_EQ(r.Outcome, TFFTPassOutcome::Completed) << r.Error.Text;
  EXPECT_EQ(r.Segments, 11998 / 30);
  const auto file = ReadAll(Pdd());
  const std::size_t body = 1224 + 1496 + 512;
  ASSERT_EQ(file.size(), body + static_cast<std::size_t>(r.Segments) * 36);
  EXPECT_EQ(IntAt(file, kInfoRecordDuration), 30);
  ExpectRecordsMatch(file, body, 36, r.Segments, 0, s, 2, 30, x);
  // Pages start at 0, 5400 and 10800 s, which fall in hours 1, 2 and 4.
  for (const char* hour : {"1", "2", "4"})
    EXPECT_TRUE(Sink.HasStatus(std::string("Please wait. Performing FFT on data from hour ") + hour)) << hour;
  EXPECT_EQ(Rec.ScoreHeader().SegmentLength, 30);
  EXPECT_EQ(Rec.PageSeconds(), 180 * 30);
}

TEST_F(FFTPassTest, TwoFlaggedChannelsStoreInChannelOrderAndTheListShowsTheLast) {
  RecordingWriter w;
  w.RecordDuration(10).AddAd({.sampleRate = 128}).AddAd({.channelType = 1, .label = "EMG", .sampleRate = 128})
      .AddAd({.sampleRate = 128})
      .AddDo({.sampleRate = 2})
      .Records(5);
  // Each AD channel gets its own tone (10, 3 and 20 Hz), so a spectrum stored at the wrong offset
  // would show the wrong peak.
  auto tone = [](int c, std::int64_t k) { return c == 0 ? Tone(10, 128, k) : c == 1 ? Tone(3, 128, k) : Tone(20, 128, k); };
  w.AdSamples(tone);
  Open(Write(w));
  // What the digital buffers hold is given back as it was.
  Rec.MutableFileConfig().DOChannels[0].Samples.assign(77, 5);
  const TFFTChannelSettings first = Chan(1, 256, 9, 128, 0.5, 2, 42);
  const TFFTChannelSettings third = Eeg128();
  Flag(0, first);
  Flag(2, third);
  const TFFTPassResult r = Run();
  ASSERT_EQ(r.Outcome, TFFTPassOutcome::Completed) << r.Error.Text;
  EXPECT_EQ(Rec.FileConfig().DOChannels[0].Samples, std::vector<std::uint8_t>(77, 5));
  const auto file = ReadAll(Pdd());
  // Three 512-byte AD records and a 128-byte digital record follow the info record.
  const std::size_t body = 1224 + 1496 + 3 * 512 + 128;
  EXPECT_EQ(IntAt(file, kInfoHeaderSize), static_cast<std::int32_t>(body - 1224));
  // Records of 160 + 404 = 564 bytes: channel 0 first, channel 2 after it; the unflagged channel 1
  // stores nothing.
  ASSERT_EQ(file.size(), body + 5 * (160 + 404));
  // Byte 100 of each channel record is 1 only for the two flagged channels.
  EXPECT_EQ(file[kChannels + 100], 1);
  EXPECT_EQ(file[kChannels + 512 + 100], 0);
  EXPECT_EQ(file[kChannels + 1024 + 100], 1);
  ExpectRecordsMatch(file, body, 564, 5, 0, first, 128, 10, [&](std::int64_t k) { return tone(0, k); });
  ExpectRecordsMatch(file, body, 564, 5, 160, third, 128, 10, [&](std::int64_t k) { return tone(2, k); });
  for (int p = 1; p <= 5; ++p) {
    // The list shows channel 2, the last flagged one: its 20-Hz tone gives 20 and 20.5.
    EXPECT_EQ(Table.Cell(p, 4), "20");
    EXPECT_EQ(Table.Cell(p, 7), "20.5");
  }
  // Each channel's edges in its own series, segment by segment (the edges
  // of several spectra are computed together).
  for (std::size_t p = 0; p < 5; ++p) {
    EXPECT_EQ(Rec.MutableResults().Channel(0).SEF.Series[0][p], 10.0f) << p;
    EXPECT_EQ(Rec.MutableResults().Channel(2).SEF.Series[0][p], 20.0f) << p;
  }
}

TEST_F(FFTPassTest, RecordingsOlderThanVersionTwoGetAnAnalogOnlyHeader) {
  // Version 1.9: a marker byte closes each record and the digital channel is
  // only counted, without a record.
  RecordingWriter w;
  // Version 1.9 with marker bytes: the header below keeps only the AD record, though a digital
  // channel exists.
  w.Version(1.9f).MarkerBytesWithoutFlag().RecordDuration(10).AddAd({.sampleRate = 128}).AddDo({.sampleRate = 1})
      .Records(3);
  w.AdSamples([](int, std::int64_t k) { return Tone(10, 128, k); });
  Open(Write(w));
  Flag(0, Eeg128());
  const TFFTPassResult r = Run();
  ASSERT_EQ(r.Outcome, TFFTPassOutcome::Completed) << r.Error.Text;
  const auto file = ReadAll(Pdd());
  const std::size_t body = 1224 + 1496 + 512;
  ASSERT_EQ(file.size(), body + 3 * 404);
  // The header size counts only the info and AD records.
  EXPECT_EQ(IntAt(file, kInfoHeaderSize), 1496 + 512);
  EXPECT_EQ(IntAt(file, kInfo + 500), 0);  // no digital-output count without its record
  ExpectRecordsMatch(file, body, 404, 3, 0, Eeg128(), 128, 10, [](std::int64_t k) { return Tone(10, 128, k); });
  EXPECT_EQ(Rec.FileConfig().Info.HasMarkerByte, 1);
  EXPECT_EQ(Rec.FFTFileConfig().Info.HasMarkerByte, 1);
  EXPECT_EQ(Rec.SpectrumRecordSize(), 404);
}

TEST_F(FFTPassTest, FloatChannelsAndTheWindowLeftInForce) {
  // Channel 1 (float) asks for no window of its own: the rectangle set for
  // channel 0 stays in force.
  RecordingWriter w;
  w.RecordDuration(10).AddAd({.sampleRate = 64}).AddAd(test::FloatChannel(64)).Records(2);
  // The 0.25 steps leave fractions that only the float channel keeps; channel 0 gets the rounded
  // values.
  auto x = [](int, std::int64_t k) { return Tone(5, 64, k, 100) + 0.25 * static_cast<double>(k % 7); };
  w.AdSamples([&](int c, std::int64_t k) { return c == 0 ? std::round(x(c, k)) : x(c, k); });
  Open(Write(w));
  // Rectangle, 9 windows of 128 points 64 apart: 8 * 64 + 128 = 640 samples, one 10-s segment at
  // 64 Hz; 65 bins give 260 bytes per channel, 520 a record.
  Flag(0, Chan(4, 128, 9, 64, 0.5, 0, 65));
  TFFTChannelSettings none = Chan(6, 128, 9, 64, 0.5, 0, 65);
  Flag(1, none);
  // fwCos2 is given, yet the result reports fwRectangle: channel 0's own window replaces it and
  // stays in force for channel 1.
  Settings.Window = fwCos2;
  const TFFTPassResult r = Run();
  ASSERT_EQ(r.Outcome, TFFTPassOutcome::Completed) << r.Error.Text;
  EXPECT_EQ(r.Window, fwRectangle);
  const auto file = ReadAll(Pdd());
  const std::size_t body = 1224 + 1496 + 2 * 512;
  // The reference for channel 1 is then the rectangle, index 4.
  none.WindowType = 4;
  ExpectRecordsMatch(file, body, 520, 2, 260, none, 64, 10,
                     [&](std::int64_t k) { return static_cast<double>(static_cast<float>(x(1, k))); });

  // Alone, a channel without a window of its own uses the one given.
  Rec.MutableFFTFileConfig().ADChannels[0].FFTEnabled = 0;
  Settings.Window = fwRectangle;
  ASSERT_EQ(Run().Outcome, TFFTPassOutcome::Completed);
  const auto alone = ReadAll(Pdd());
  ExpectRecordsMatch(alone, body, 260, 2, 0, none, 64, 10,
                     [&](std::int64_t k) { return static_cast<double>(static_cast<float>(x(1, k))); });
}

TEST_F(FFTPassTest, WorkerThreadsWriteTheSameBytesAsOneThread) {
  RecordingWriter w;
  // 1300 records of 3 s are 3900 s, which Run(20) cuts into 195 segments; two channels hold int16
  // samples and one floats.
  w.RecordDuration(3).AddAd({.sampleRate = 64}).AddAd({.sampleRate = 32}).AddAd(test::FloatChannel(64)).Records(1300);
  Open(Write(w));
  Flag(0, Chan(0, 128, 9, 64, 0.5, 0, 60));
  Flag(1, Chan(1, 64, 9, 32, 0.5, 1, 30));
  Flag(2, Chan(2, 256, 3, 192, 0.25, 0, 129));
  std::vector<std::vector<std::uint8_t>> files;
  std::vector<std::vector<float>> series;
  // A first pass, so that every pass below starts from the same reopened model.
  ASSERT_EQ(Run(20).Outcome, TFFTPassOutcome::Completed);
  // Three different thread settings must give byte-identical files and identical edges.
  for (int threads : {1, 0, 3}) {
    Settings.Threads = threads;
    ASSERT_EQ(Run(20).Outcome, TFFTPassOutcome::Completed);
    files.push_back(ReadAll(Pdd()));
    series.push_back(Rec.MutableResults().Channel(1).SEF.Series[2]);
  }
  // 60 + 29 + 129 floats a segment over 195 segments, after three 512-byte channel records.
  EXPECT_EQ(files[0].size(), 1224u + 1496 + 3 * 512 + 195 * 4 * (60 + 29 + 129));
  EXPECT_EQ(files[0], files[1]);
  EXPECT_EQ(files[0], files[2]);
  EXPECT_EQ(series[0], series[1]);
  EXPECT_EQ(series[0], series[2]);
}

// Taking the samples straight out of the recording's mapping gives the bytes
// that copying them gives; where the layout does not allow it (a channel of
// floats, segments that do not start on records, windows that do not start
// on rows of sixteen samples) the pass copies.
TEST_F(FFTPassTest, SamplesTakenFromTheMappingGiveTheBytesOfCopies) {
  RecordingWriter w;
  // Four channels at 256, 128 (int16), 128 (float) and 64 Hz over 700 records of 2 s.
  w.RecordDuration(2).AddAd({.sampleRate = 256}).AddAd({.sampleRate = 128}).AddAd(test::FloatChannel(128))
      .AddAd({.sampleRate = 64}).Records(700);
  w.AdSamples([](int c, std::int64_t k) {
    return std::round(3000 * std::sin(0.05 * static_cast<double>(k) * (c + 1)) + static_cast<double>((k * 7919) % 401));
  });
  Open(Write(w));
  // Whether TRealSpectra takes rows at this size decides whether the mapping can be used at all,
  // so the expected flag depends on it.
  const bool rows = [] {
    TRealSpectra probe;
    probe.Set(256, fwCos2);
    return probe.TakesRows();
  }();
  struct TCase {
    const char* What;
    std::vector<std::pair<int, TFFTChannelSettings>> Flags;
    std::int32_t Segment;
    bool Mapped;
  };
  // 48 samples is three rows of 16 and 40 is not, hence true and false; 5-s segments over 2-s
  // records start inside a record; a 64-Hz channel fills a 2-s record with 128 samples.
  const std::vector<TCase> cases = {
      {"two int16 channels, half-overlapping and plain windows",
       {{0, Chan(1, 256, 19, 128, 1.0, 0, 101)}, {1, Chan(2, 256, 4, 256, 0.5, 3, 90)}}, 10, true},
      {"steps of 48 samples", {{1, Chan(1, 256, 6, 48, 0.5, 0, 129)}}, 4, true},
      {"a channel of floats", {{0, Chan(1, 256, 19, 128, 1.0, 0, 101)}, {2, Chan(1, 256, 9, 128, 0.5, 0, 101)}}, 10,
       false},
      {"segments of 5 s over records of 2 s", {{0, Chan(1, 256, 9, 128, 1.0, 0, 101)}}, 5, false},
      {"steps of 40 samples", {{1, Chan(1, 256, 6, 40, 0.5, 0, 129)}}, 4, false},
      {"records of 128 samples of a 64-Hz channel", {{3, Chan(1, 256, 3, 128, 0.25, 0, 129)}}, 10, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Flags of the previous case are cleared so that only this case's channels take part, and
    // Settings starts over from its defaults.
    for (auto& f : Rec.MutableFFTFileConfig().ADChannels) f.FFTEnabled = f.ShowSpectrum = 0;
    Settings = TFFTPassSettings{};
    for (const auto& [channel, s] : c.Flags) Flag(channel, s);
    // A first pass, so that both passes below start from the same reopened model.
    ASSERT_EQ(Run(c.Segment).Outcome, TFFTPassOutcome::Completed);
    std::vector<std::vector<std::uint8_t>> files;
    std::vector<std::vector<float>> series;
    for (bool fromMapping : {true, false}) {
      Settings.FromMapping = fromMapping;
      const TFFTPassResult r = Run(c.Segment);
      ASSERT_EQ(r.Outcome, TFFTPassOutcome::Completed) << r.Error.Text;
      // The mapping is used only when it is asked for, the layout allows it and the spectra take
      // rows.
      EXPECT_EQ(r.FromMapping, fromMapping && c.Mapped && rows);
      files.push_back(ReadAll(Pdd()));
      // The edges of the last flagged channel are the ones compared.
      series.push_back(Rec.MutableResults().Channel(c.Flags.back().first).SEF.Series[1]);
    }
    EXPECT_EQ(files[0], files[1]);
    EXPECT_EQ(series[0], series[1]);
  }
}

TEST_F(FFTPassTest, UnusableSettingsAreRefusedBeforeAnythingChanges) {
  Open(ToneRecording(30));
  Flag(0, Eeg128());
  ASSERT_EQ(Run().Outcome, TFFTPassOutcome::Completed);
  const auto before = ReadAll(Pdd());
  // A byte copy of the channel record, compared with memcmp after each refusal to show the refusal
  // wrote nothing into it.
  const TADChannelRecord record = Rec.FFTFileConfig().ADChannels[0].Record();

  struct Case {
    const char* name;
    std::function<void(TFFTChannelSettings&)> change;
    const char* says;
  };
  // "do not fit": with step 129 the 9 windows end at 8 * 129 + 256 = 1288 samples, past the 1280
  // of a 10-s segment at 128 Hz. 2048 points exceed the 1280 samples of a segment.
  const std::vector<Case> cases = {
      {"no windows", [](auto& s) { s.WindowCount = 0; }, "window count is 0"},
      {"not a power of 2", [](auto& s) { s.WindowSize = 100; }, "window size is 100"},
      {"above 4096", [](auto& s) { s.WindowSize = 8192; }, "window size is 8192"},
      {"longer than a segment", [](auto& s) { s.WindowSize = 2048; s.WindowCount = 1; }, "longer than a segment"},
      {"windows past the segment", [](auto& s) { s.Step = 129; }, "do not fit"},
      {"step 0", [](auto& s) { s.Step = 0; }, "step between windows is 0"},
      {"negative low", [](auto& s) { s.LowBin = -1; }, "0 <= Low < High"},
      {"low not below high", [](auto& s) { s.LowBin = 50; s.HighBin = 50; }, "0 <= Low < High"},
      {"high past the buffer", [](auto& s) { s.HighBin = 5000; }, "0 <= Low < High"},
      {"no bin width", [](auto& s) { s.BinWidth = 0; }, "bin width"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sink.Boxes.clear();
    TFFTChannelSettings s = Eeg128();
    c.change(s);
    // Only the settings change between cases; the flags set above stay.
    Settings.Set(0, s);
    const TFFTPassResult r = Run();
    EXPECT_EQ(r.Outcome, TFFTPassOutcome::Refused);
    // The reason comes back as a value for the window to show; the pass shows no box.
    EXPECT_TRUE(Sink.Boxes.empty());
    EXPECT_EQ(r.Error.Caption, "Error message");
    EXPECT_NE(r.Error.Text.find(c.says), std::string::npos) << r.Error.Text;
    EXPECT_NE(r.Error.Text.find("channel 1 (EEG)"), std::string::npos) << r.Error.Text;
    // A refused pass leaves the spectrum file's bytes, the open state and the channel record as
    // they were.
    EXPECT_EQ(ReadAll(Pdd()), before);
    EXPECT_TRUE(Rec.SpectraOpen());
    EXPECT_EQ(std::memcmp(&Rec.FFTFileConfig().ADChannels[0].Record(), &record, sizeof record), 0);
  }

  // A table row with an empty cell names the conversion error.
  Sink.Boxes.clear();
  // Fifteen empty cells, the width of a channel table row.
  std::vector<std::string> row(15);
  Settings.SetFromTableRow(0, row);
  TFFTPassResult r = Run();
  EXPECT_EQ(r.Outcome, TFFTPassOutcome::Refused);
  EXPECT_NE(r.Error.Text.find("'' is not a valid integer value"), std::string::npos) << r.Error.Text;
  // Segment lengths outside 1 .. 3600 s, and no flagged channel at all.
  Settings.Set(0, Eeg128());
  // A segment length of 0 s lies outside 1 .. 3600 and is refused.
  EXPECT_EQ(Run(0).Outcome, TFFTPassOutcome::Refused);
  Rec.MutableFFTFileConfig().ADChannels[0].FFTEnabled = 0;
  r = Run();
  EXPECT_EQ(r.Outcome, TFFTPassOutcome::Refused);
  EXPECT_EQ(r.Error.Text, "No channel is marked for FFT");
  EXPECT_TRUE(Sink.Boxes.empty());
  EXPECT_EQ(ReadAll(Pdd()), before);
}

TEST_F(FFTPassTest, StoppedOrFailedPassesKeepThePreviousSpectrumFile) {
  // With the default 180 segments a page, 190 segments make two pages: 180 and 10.
  Open(ToneRecording(1900));  // 190 segments: two pages
  Flag(0, Eeg128());
  ASSERT_EQ(Run().Outcome, TFFTPassOutcome::Completed);
  const auto before = ReadAll(Pdd());
  const auto oldSeries = Rec.MutableResults().Channel(0).SEF.Series[0];
  // New settings give 160-byte records, so a record size of 404 afterwards shows the previous file
  // is back.
  Settings.Set(0, Chan(1, 256, 9, 128, 0.5, 2, 42));

  {
    SCOPED_TRACE("stopped at the second page");
    TProgress progress;
    int pages = 0;
    Settings.Progress = &progress;
    // OnPage runs once per page; the stop request at the second call ends the pass before it
    // completes.
    Settings.OnPage = [&](std::int64_t) {
      if (++pages == 2) progress.RequestStop();
    };
    const TFFTPassResult r = Run();
    EXPECT_EQ(r.Outcome, TFFTPassOutcome::Stopped);
    EXPECT_TRUE(Sink.Boxes.empty());
    EXPECT_EQ(ReadAll(Pdd()), before);
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_TRUE(Rec.SpectraOpen());
    EXPECT_EQ(Rec.SpectrumRecordSize(), 404);  // the previous file, reopened
    // The low bin 0 of the previous settings, not the 2 of the stopped pass.
    EXPECT_EQ(Rec.FFTFileConfig().ADChannels[0].FFTLowBin, 0);
    EXPECT_EQ(Rec.MutableResults().Channel(0).SEF.Series[0], oldSeries);
    Settings.Progress = nullptr;
    Settings.OnPage = nullptr;
  }
  {
    SCOPED_TRACE("a write that fails on the way");
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of ending the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // The limit lets the 3232-byte header through plus 10000 bytes, less than the 190 * 160 =
    // 30400 bytes of records, so the write fails midway.
    small.rlim_cur = 1224 + 1496 + 512 + 10000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const TFFTPassResult r = Run();
    // The limit is restored at once, before any expectation can stop this block.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(r.Outcome, TFFTPassOutcome::Failed);
    EXPECT_EQ(r.Error.Text, "Cannot write " + Pdd() + ": File too large") << r.Error.Text;
    EXPECT_EQ(r.Error.Caption, "Error message");
    // The error names the spectrum file, not the temporary one written.
    EXPECT_EQ(r.Error.File, Pdd());
    EXPECT_EQ(ReadAll(Pdd()), before);
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_TRUE(Rec.SpectraOpen());
  }
  {
    SCOPED_TRACE("a disk that fills");
    TWriteFault full(Pdd(), ENOSPC);
    const TFFTPassResult r = Run();
    EXPECT_EQ(r.Outcome, TFFTPassOutcome::Failed);
    EXPECT_EQ(r.Error.Text, "Cannot write " + Pdd() + ": No space left on device") << r.Error.Text;
    EXPECT_EQ(ReadAll(Pdd()), before);
    EXPECT_TRUE(TempFiles().empty());
  }
  {
    SCOPED_TRACE("a recording cut short during the pass");
    Settings.Threads = 4;
    // Records 0 .. 149 stay whole and record 150 keeps only 7 bytes.
    const std::int64_t cutAt = Rec.FileConfig().DataStart64 + Rec.FileConfig().HeaderSize64 + 150 * Rec.FileConfig().RecordSize64 + 7;
    // The recording is cut on disk while it stays open in Rec.
    std::filesystem::resize_file(Rec.RecordingPath(), static_cast<std::uintmax_t>(cutAt));
    const TFFTPassResult r = Run();
    // Reset before the expectations, so a failure here does not carry four threads into the next
    // block.
    Settings.Threads = 0;
    EXPECT_EQ(r.Outcome, TFFTPassOutcome::Failed);
    EXPECT_EQ(r.Error.Text, "Cannot read " + Rec.RecordingPath() +
                                ": Data record 150 is cut short; the spectrum file was not changed");
    // The expected flag follows whatever CapSpectraInstructionSet(4) returns.
    EXPECT_EQ(r.FromMapping, CapSpectraInstructionSet(4) == 4);  // the samples were read from the mapping
    EXPECT_EQ(ReadAll(Pdd()), before);
    EXPECT_TRUE(TempFiles().empty());
  }
  {
    SCOPED_TRACE("a file that cannot be created");
    Sink.Boxes.clear();
    // The directory does not exist, so the file cannot be created; afterwards no spectra are open,
    // unlike after the failures above.
    Rec.SetSpectrumFileName(Dir.File("missing/rat1.PDD"));
    const TFFTPassResult r = Run();
    EXPECT_EQ(r.Outcome, TFFTPassOutcome::Failed);
    EXPECT_EQ(r.Error.Text, "Cannot create " + Dir.File("missing/rat1.PDD") + ": No such file or directory") << r.Error.Text;
    EXPECT_TRUE(Sink.Boxes.empty());
    EXPECT_FALSE(Rec.SpectraOpen());
  }
}

TEST_F(FFTPassTest, CancelHalfWayThroughTheProgressObjectKeepsThePreviousFile) {
  // 14400 s make 1440 segments; at 180 a page that is eight pages.
  Open(ToneRecording(4 * 3600));  // 1440 segments, eight pages
  Flag(0, Eeg128());
  ASSERT_EQ(Run().Outcome, TFFTPassOutcome::Completed);
  const auto before = ReadAll(Pdd());
  Settings.Set(0, Chan(1, 256, 9, 128, 0.5, 2, 42));
  TProgress progress;
  Settings.Progress = &progress;
  Settings.OnPage = [&](std::int64_t done) {
    // Total / 2 is 720; segment 720 starts at 7200 s, the first second of hour 3, which the
    // progress text names.
    if (done >= progress.Total() / 2) progress.RequestStop();
  };
  const TFFTPassResult r = Run();
  EXPECT_EQ(r.Outcome, TFFTPassOutcome::Stopped);
  EXPECT_EQ(progress.Total(), 1440);
  // The stop is seen only between pages, so Done may pass 720 but must stay below 1440.
  EXPECT_GE(progress.Done(), 720);
  EXPECT_LT(progress.Done(), 1440);
  EXPECT_EQ(progress.Text(), "Please wait. Performing FFT on data from hour 3");
  EXPECT_EQ(ReadAll(Pdd()), before);
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_TRUE(Rec.SpectraOpen());
  EXPECT_TRUE(Sink.Boxes.empty());
}

TEST_F(FFTPassTest, WorkersFollowTheProcessorsTheProcessMayUse) {
  cpu_set_t old;
  ASSERT_EQ(sched_getaffinity(0, sizeof old, &old), 0);
  if (CPU_COUNT(&old) < 2) GTEST_SKIP() << "one processor";
  // As under "taskset -c a,b": the first two processors allowed now.
  cpu_set_t two;
  CPU_ZERO(&two);
  // Takes the first two processors of the current set, which need not be 0 and 1.
  for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu)
    if (CPU_ISSET(cpu, &old)) {
      CPU_SET(cpu, &two);
      ++n;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  Open(ToneRecording(600));
  Flag(0, Eeg128());
  // Read while only two processors are allowed, so the pass's worker count is compared with the
  // same limit.
  const int usable = UsableProcessors();
  const TFFTPassResult r = Run();
  // The old set is restored before the expectations so a failure does not leave the process on two
  // processors.
  sched_setaffinity(0, sizeof old, &old);
  EXPECT_LE(usable, 2);
  EXPECT_EQ(r.Outcome, TFFTPassOutcome::Completed);
  EXPECT_EQ(r.Workers, usable);
}

TEST_F(FFTPassTest, TheRecordingClosedOrThePassStartedAgainDuringProgress) {
  Open(ToneRecording(1900));
  Flag(0, Eeg128());
  TFFTPassResult inner;
  int pages = 0;
  Settings.OnPage = [&](std::int64_t) {
    // A second pass started from inside the first is turned away with Busy; the outer pass still
    // completes.
    if (++pages == 1) inner = ComputeSpectra(Rec, Settings, 10, Sink, nullptr);
  };
  EXPECT_EQ(Run().Outcome, TFFTPassOutcome::Completed);
  EXPECT_EQ(inner.Outcome, TFFTPassOutcome::Busy);

  const std::string pdd = Pdd();
  // With the file removed, its absence afterwards shows the stopped pass created nothing in its
  // place.
  std::filesystem::remove(pdd);
  // Closing the recording in the middle of the pass stops it.
  Settings.OnPage = [&](std::int64_t) { Rec.Close(); };
  EXPECT_EQ(Run().Outcome, TFFTPassOutcome::Stopped);
  EXPECT_FALSE(std::filesystem::exists(pdd));
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_FALSE(Rec.IsOpen());
}

TEST_F(FFTPassTest, ScoresHeldAtAnotherSegmentLengthRefuseThePassAndNoScoresTakeTheNewLength) {
  const std::string path = ToneRecording(300);
  const std::string slp = Dir.File("rat1.slp");
  // A score file of 10-s segments with three scored states.
  test::WriteFileBytes(slp, test::ScoreFileBytes(10, {1, 2, 3}));
  Open(path);
  // 29 windows 128 apart end at 28 * 128 + 256 = 3840 samples, one 30-s segment at 128 Hz.
  Flag(0, Chan(1, 256, 29, 128, 0.5, 0, 101));  // 30-s segments

  // Stored scores of 10 s would be misplaced by 30-s segments: refused with
  // the file, both lengths and the way out, before anything changes.
  const TFFTPassResult refused = Run(30);
  EXPECT_EQ(refused.Outcome, TFFTPassOutcome::Refused);
  EXPECT_EQ(refused.Error.Text,
            "Score file " + slp + " holds scores of 10-second segments; spectra of 30-second segments would change "
            "its segment length and misplace them. Choose 10 in \"Score Segment (Seconds)\", or move the score "
            "file aside to score the recording afresh in 30-second segments.");
  // The same text comes from FFTSegmentLengthRefusal, so callers can test before running a pass.
  EXPECT_EQ(FFTSegmentLengthRefusal(Rec, 30), refused.Error.Text);
  EXPECT_TRUE(Sink.Boxes.empty());
  EXPECT_FALSE(std::filesystem::exists(Pdd()));
  EXPECT_EQ(Rec.ScoreHeader().SegmentLength, 10);
  // A window count of 0 shows the refused settings were never written to the channel record.
  EXPECT_EQ(Rec.FFTFileConfig().ADChannels[0].FFTWindowCount, 0);
  EXPECT_EQ(ReadAll(slp), test::ScoreFileBytes(10, {1, 2, 3}));

  // The same length goes on.
  EXPECT_EQ(FFTSegmentLengthRefusal(Rec, 10), "");
  Settings.Set(0, Eeg128());
  EXPECT_EQ(Run(10).Outcome, TFFTPassOutcome::Completed);
  EXPECT_TRUE(Sink.Boxes.empty());
  Rec.Close();

  // Score bytes that hold no state (and a score file of a header only) are
  // no scores: the pass goes on and the score file's header says the new
  // length at once, so the two files agree on disk.
  for (const std::vector<std::uint8_t>& bytes : {std::vector<std::uint8_t>{0, 0, 0}, std::vector<std::uint8_t>{}}) {
    SCOPED_TRACE(bytes.size());
    test::WriteFileBytes(slp, test::ScoreFileBytes(10, bytes));
    std::filesystem::remove(Pdd());
    Open(path);
    Flag(0, Chan(1, 256, 29, 128, 0.5, 0, 101));
    EXPECT_EQ(FFTSegmentLengthRefusal(Rec, 30), "");
    EXPECT_EQ(Run(30).Outcome, TFFTPassOutcome::Completed);
    EXPECT_EQ(Rec.ScoreHeader().SegmentLength, 30);
    EXPECT_EQ(Rec.FFTFileConfig().Info.RecordDuration, 30u);
    // The score file on disk now says 30, matching the spectrum file's record duration.
    EXPECT_EQ(test::I32At(ReadAll(slp), test::SlpOffset::SegmentLength), 30);
    Rec.Close();
  }
}

TEST_F(FFTPassTest, KilledPassKeepsTheOldFileAndTheNextPassLeavesNoTemporary) {
  // 120 segments in pages of 12 make ten pages, so the third page is well inside the pass.
  Rec.SetPageSegments(12);
  Open(ToneRecording(1200));
  Flag(0, Eeg128());
  ASSERT_EQ(Run().Outcome, TFFTPassOutcome::Completed);
  const auto before = ReadAll(Pdd());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The child inherits the open recording and fixture state; only the child sets OnPage.
  const pid_t child = ::fork();
  if (child == 0) {
    int pages = 0;
    Settings.OnPage = [&](std::int64_t) {
      if (++pages == 3) {
        const char c = 1;
        // The byte tells the parent the pass is inside its third page; pause then waits for the
        // kill.
        if (::write(fds[1], &c, 1) != 1) _exit(1);
        ::pause();  // killed in the middle of the pass
      }
    };
    Run();
    // _exit skips destructors and gtest's exit handling in the child.
    _exit(0);
  }
  ::close(fds[1]);
  char c = 0;
  const auto got = ::read(fds[0], &c, 1);
  ::close(fds[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(got, 1) << "the child ended before its third page, status " << status;
  EXPECT_EQ(ReadAll(Pdd()), before);
  // The killed pass leaves its temporary file, and the old spectrum file stays whole.
  EXPECT_EQ(TempFiles().size(), 1u);  // what the killed pass left
  ASSERT_EQ(Run().Outcome, TFFTPassOutcome::Completed);
  EXPECT_EQ(ReadAll(Pdd()).size(), before.size());
  // The next pass completes and leaves no temporary behind, the killed pass's included.
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(FFTPassTest, PageSpectraFillTheSlotsOfTheLoadedPages) {
  Rec.SetPageSegments(4);
  Open(ToneRecording(200));  // 20 segments, pages of 4
  // Bins 2 .. 11: 10 floats, 40 bytes a record.
  const TFFTChannelSettings s = Chan(1, 256, 9, 128, 0.5, 2, 12);  // 10 floats a segment
  Flag(0, s);
  ASSERT_EQ(Run().Outcome, TFFTPassOutcome::Completed);
  const auto file = ReadAll(Pdd());
  const std::size_t body = 1224 + 1496 + 512;
  auto stored = [&](std::int64_t record, int i) { return FloatAt(file, body + static_cast<std::size_t>(record * 40 + 4 * i)); };
  std::vector<float>& slots = Rec.MutableFFTFileConfig().ADChannels[0].FloatSamples;
  // Twelve slots of 10 floats: the previous, current and next page of 4 segments each.
  ASSERT_GE(slots.size(), 120u);

  struct Case {
    std::int32_t current;
    std::int64_t firstSlot, firstRecord, records, expectRead;
  };
  // Segment 0 has no previous page, so slots 4 .. 11 take records 0 .. 7; segment 9 fills all 12
  // slots with records 4 .. 15; segment 17 has no next page, so slots 0 .. 7 take records 12 ..
  // 19.
  for (const Case& c : {Case{0, 4, 0, 8, 8}, Case{9, 0, 4, 12, 12}, Case{17, 0, 12, 8, 8}}) {
    SCOPED_TRACE(c.current);
    // Filling with -1 shows which slots the read cleared and which it left.
    std::fill(slots.begin(), slots.end(), -1.0f);
    Rec.GoToSegment(c.current);
    EXPECT_EQ(ReadPageSpectra(Rec).Records, c.expectRead);
    for (std::int64_t slot = 0; slot < 12; ++slot) {
      const bool filled = slot >= c.firstSlot && slot < c.firstSlot + c.records;
      for (int i = 0; i < 10; ++i) {
        // Slots the file does not cover are cleared, never left as they were.
        const float want = filled ? stored(c.firstRecord + slot - c.firstSlot, i) : 0.0f;
        ASSERT_EQ(slots[static_cast<std::size_t>(slot * 10 + i)], want) << "slot " << slot << " float " << i;
      }
    }
  }

  // A buffer too short for the later slots takes what fits.
  slots.assign(25, -1.0f);
  Rec.GoToSegment(9);
  EXPECT_EQ(ReadPageSpectra(Rec).Records, 12);
  EXPECT_EQ(slots[0], stored(4, 0));
  EXPECT_EQ(slots[19], stored(5, 9));
  EXPECT_EQ(slots[20], 0.0f);

  // Without an open spectrum file nothing is read.
  Rec.CloseSpectrumFile();
  EXPECT_EQ(ReadPageSpectra(Rec).Records, 0);
}

TEST(FFTSettingsRow, CellsOfTheChannelTable) {
  // Cells 5 .. 10 and 13 carry window name, size, count, bin width, low bin, high bin and step;
  // the leading space in the bin width is accepted.
  std::vector<std::string> row = {"1", "EEG", "EEG", "128", "Yes", "Hanning", "256", "9", " 0.5000",
                                  "0", "81", "true", "1", "128", "128"};
  const auto s = FFTSettingsFromTableRow(row);
  ASSERT_TRUE(s) << s.Error().Text;
  EXPECT_EQ(s.Value(), Chan(1, 256, 9, 128, 0.5, 0, 81));

  row[10] = "81x";
  const auto notInteger = FFTSettingsFromTableRow(row);
  ASSERT_FALSE(notInteger);
  EXPECT_EQ(notInteger.Error().Text, "'81x' is not a valid integer value");
  // This caption is "Error Message", while refused passes give "Error message".
  EXPECT_EQ(notInteger.Error().Caption, "Error Message");
  row[10] = "81";
  row[8] = "";
  const auto notFloat = FFTSettingsFromTableRow(row);
  ASSERT_FALSE(notFloat);
  EXPECT_EQ(notFloat.Error().Text, "'' is not a valid floating point value");
  // A row of two cells is rejected.
  EXPECT_FALSE(FFTSettingsFromTableRow({"1", "EEG"}));

  // The record fields a pass sets, and back.
  TADChannelRecord record;
  // The record stores HighBin as the bins shown (60) and the overlap as 512 - 384 = 128, and the
  // settings read back equal the ones applied.
  ApplyFFTSettings(Chan(3, 512, 3, 384, 0.25, 4, 60), record);
  EXPECT_EQ(record.FFTBinsShown, 60);
  EXPECT_EQ(record.FFTOverlap, 128);
  EXPECT_EQ(FFTSettingsFromRecord(record), Chan(3, 512, 3, 384, 0.25, 4, 60));
}

}  // namespace
}  // namespace morvane
