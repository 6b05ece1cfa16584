/*
 * Tests the FFT summary end to end. Make writes a score file and a spectrum file for one subject,
 * Input builds a one-hour, two-block, two-band run, and Add adds a file row whose 30-minute delay
 * skips Make's 180 filler segments. ComputeFFTSummary turns the rows into band values per state
 * and block for each subject, then the group's mean, SD and SE, and messages for subjects it
 * leaves out. The fixture's progress object is shared by every run in a test, so a stop asked for
 * on it reaches the next Compute. The last tests check the statistics, band-fitting and label
 * helpers on their own.
 */
#include "core/summary/FFTSummary.h"
#include "core/summary/FFTViews.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "support/RecordingSink.h"
#include "support/SpectrumFileWriter.h"
#include "support/TempDir.h"

using namespace morvane;
namespace lf = morvane::listfiles;

namespace {

// Score bytes for the three states; the band values below are read back with these as the state
// index.
constexpr std::uint8_t kWake = 1, kNREMS = 2, kREMS = 3;
using Spec = std::array<float, 6>;
// kA and kC hold their band-1 bins at indexes 2..3 and their band-2 bins at 4..5, so a block of kA
// reads 10 and 20 and a block of kC reads 40 and 10 in absolute power.
const Spec kA = {1, 1, 10, 10, 20, 20};
const Spec kC = {1, 1, 40, 40, 10, 10};
const Spec kB = {50, 1, 30, 10, 5, 5};  // DC is 98 % of the total: an artefact

// A pair of files: `filler` segments of 9e9 power, then the given runs of
// (state, spectrum). Channel 1 stores bins 0-3, channel 2 bins 0-5.
struct Subject {
  // Full paths of the score file and the spectrum file, which Add splits into a folder and a name.
  std::string Score, Spectrum;
};

struct SegRun {
  std::uint8_t State;
  Spec Power;
  int Count;
};

class FFTSummaryTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  TProgress progress;

  // extraScoreBytes adds Wake bytes to the score file only, which lets the two files differ in
  // length. spectrumLength differs from scoreLength to test segment lengths that do not match.
  Subject Make(const std::string& stem, const std::vector<SegRun>& runs, int filler = 180, int scoreLength = 10,
               int spectrumLength = 10, int extraScoreBytes = 0) {
    lf::Bytes scores(static_cast<std::size_t>(filler), kWake);
    std::vector<Spec> spectra(static_cast<std::size_t>(filler), Spec{9e9f, 9e9f, 9e9f, 9e9f, 9e9f, 9e9f});
    for (const SegRun& r : runs)
      for (int i = 0; i < r.Count; ++i) {
        scores.push_back(r.State);
        spectra.push_back(r.Power);
      }
    for (int i = 0; i < extraScoreBytes; ++i) scores.push_back(kWake);
    lf::SpectrumFileLayout layout;
    layout.SegmentLength = spectrumLength;
    layout.AD = {lf::SpectrumChannel{true, 0, 4}, lf::SpectrumChannel{true, 0, 6}};
    layout.Segments = static_cast<std::int64_t>(spectra.size());
    // The lambda keeps its own copy of spectra, so it still works after Make returns. Channel 0
    // stores 9e9 everywhere, and only the second channel, picked by SelectedChannel 2, carries the
    // runs.
    layout.Power = [spectra](std::int64_t segment, int channel, int bin) {
      return channel == 0 ? 9e9f : spectra[static_cast<std::size_t>(segment)][static_cast<std::size_t>(bin)];
    };
    Subject s{dir.File(stem + ".slp"), dir.File(stem + ".PDD")};
    EXPECT_TRUE(lf::WriteBytes(s.Score, lf::ScoreFile(scoreLength, scores)));
    EXPECT_TRUE(lf::WriteBytes(s.Spectrum, lf::SpectrumFile(layout)));
    return s;
  }

  Subject Standard() {
    return Make("RAT1", {{kWake, kA, 90}, {kNREMS, kC, 90}, {kWake, kB, 90}, {kREMS, kA, 90}});
  }

  // One hour in blocks of 30 minutes gives 2 blocks of 180 ten-second segments. Bands take bin
  // numbers 3..4 and 5..6, which read the spectra's indexes 2..3 and 4..5, as the absolute results
  // show. Groups are sized to match GroupCount.
  static FFTSummaryInput Input(int groups, int mode = kFFTAbsolute) {
    FFTSummaryInput in;
    in.TotalHours = 1;
    TFFTParameter& p = in.Parameter;
    p.GroupCount = groups;
    p.BlockMinutes = 30;
    p.HighBin = 6;
    p.BandCount = 2;
    p.Bands[0] = TFFTParameter::BandFromBinNumbers(3, 4);
    p.Bands[1] = TFFTParameter::BandFromBinNumbers(5, 6);
    p.SetLimits(100000, 10, 100000, 10);
    p.PowerMode = mode;
    in.Groups.resize(static_cast<std::size_t>(groups));
    return in;
  }

  static void Add(FFTSummaryInput& in, const Subject& s, int group, int id = 1, bool baseline = false) {
    FFTFileRow row;
    // For a path without '/', rfind gives npos: the folder part is the whole path, and npos + 1
    // wraps to 0, so the name is the whole path too. An empty path gives two empty parts.
    const auto split = [](const std::string& path, std::string& dirPart, std::string& name) {
      const auto slash = path.rfind('/');
      dirPart = path.substr(0, slash);
      name = path.substr(slash + 1);
    };
    split(s.Spectrum, row.SpectrumDir, row.SpectrumFile);
    split(s.Score, row.ScoreDir, row.ScoreFile);
    row.Group = group;
    row.SubjectId = id;
    row.Baseline = baseline;
    row.SelectedChannel = 2;
    row.DelayHours = 0;
    // 30 minutes at 10-second segments is 180 segments, exactly the filler, so the analysis starts
    // at the first run.
    row.DelayMinutes = 30;
    in.Files.push_back(row);
  }

  // The run of an input that must not be refused.
  FFTSummaryRun Compute(const FFTSummaryInput& in) {
    // A refusal fails the test and returns a default run, so the checks after it fail rather than
    // read a missing value.
    TResult<FFTSummaryRun> result = ComputeFFTSummary(in, progress);
    if (!result) {
      ADD_FAILURE() << "refused: " << result.Error().Text;
      return {};
    }
    return std::move(result).Value();
  }
};

// tolerance is relative to each expected value; at 0, EXPECT_NEAR asks for an exact match.
void ExpectBands(const TFFTSubject& s, int state, int block, float b0, float b1, const char* what, float tolerance = 0) {
  const float t0 = tolerance * std::fabs(b0), t1 = tolerance * std::fabs(b1);
  EXPECT_NEAR(s.Value(state, block, 0), b0, t0) << what << " band 1";
  EXPECT_NEAR(s.Value(state, block, 1), b1, t1) << what << " band 2";
}

TEST_F(FFTSummaryTest, AbsolutePowerByStateAndBlockWithArtefactsAndDiagnostics) {
  auto in = Input(1);
  Add(in, Standard(), 1);
  // Standard's block 0 (segments 180..359) holds Wake kA and NREMS kC, and block 1 holds Wake kB
  // and REMS kA. RecordBytes 40 is (4 + 6) floats of 4 bytes, and ChannelFloats 6 is the selected
  // channel's bins.
  const auto run = Compute(in);
  EXPECT_TRUE(run.Messages.empty());
  EXPECT_EQ(run.Diagnostics.DataStart, 3744);
  EXPECT_EQ(run.Diagnostics.ChannelFloats, 6);
  EXPECT_EQ(run.Diagnostics.RecordBytes, 40);
  ASSERT_EQ(run.Summary.BlockCount, 2);
  const TFFTSubject& s = run.Summary.Groups[0].Subjects[0];
  EXPECT_EQ(s.SegmentsPerBlock, 180);
  ExpectBands(s, kWake, 0, 10, 20, "Wake b0");
  // Block 1's Wake is all kB, which the run drops as artefacts, so both bands read 0.
  ExpectBands(s, kWake, 1, 0, 0, "Wake b1 (artefacts only)");
  ExpectBands(s, kNREMS, 0, 40, 10, "NREMS b0");
  ExpectBands(s, kREMS, 1, 10, 20, "REMS b1");
  ExpectBands(s, kREMS, 0, 0, 0, "REMS b0");
  // One subject: the mean is its value, SD and SE are 0.
  const TFFTGroup& g = run.Summary.Groups[0];
  ExpectBands(g.Mean, kNREMS, 0, 40, 10, "group mean");
  ExpectBands(g.SD, kNREMS, 0, 0, 0, "group SD");
  ExpectBands(g.SE, kNREMS, 0, 0, 0, "group SE");
  EXPECT_FALSE(progress.Text().empty());
  EXPECT_EQ(progress.Done(), progress.Total());
}

TEST_F(FFTSummaryTest, RelativePowerIsPercentOfTheTotalAboveDC) {
  auto in = Input(1, kFFTRelative);
  Add(in, Standard(), 1);
  const auto run = Compute(in);
  const TFFTSubject& s = run.Summary.Groups[0].Subjects[0];
  // Relative power is a band's sum over the sum of bins 1..5, times 100. For kA the total is 1 +
  // 10 + 10 + 20 + 20 = 61, so 20 / 61 = 32.79 % and 40 / 61 = 65.57 %. For kC it is 101, giving
  // 79.21 % and 19.80 %.
  ExpectBands(s, kWake, 0, 32.78688f, 65.57377f, "Wake b0", 1e-5f);
  ExpectBands(s, kNREMS, 0, 79.20792f, 19.80198f, "NREMS b0", 1e-5f);
}

TEST_F(FFTSummaryTest, NormalizedAgainstTheBaselineOfTheSameIdAndFactorsNeverCarryOver) {
  auto in = Input(2, kFFTNormalized);
  Add(in, Standard(), 1, 1, true);
  Add(in, Make("RAT2", {{kWake, kA, 360}}), 2, 1, false);
  Add(in, Make("RAT3", {{kWake, kA, 360}}), 2, 2, true);  // a baseline in the first run only
  const auto first = Compute(in);
  // RAT3, its own baseline, reads Wake b0 10 against its mean over blocks of 10, which gives 100
  // %.
  EXPECT_FLOAT_EQ(first.Summary.Groups[1].Subjects[1].Value(kWake, 0, 0), 100.0f);

  // With no baseline of ID 2 left, RAT3 must read 0 and must not keep the factor from the first
  // run.
  in.Files[2].Baseline = false;
  const auto run = Compute(in);
  const TFFTGroup& g = run.Summary.Groups[1];
  // RAT2's Wake b0 of 10 over RAT1's Wake mean over blocks, (10 + 0) / 2 = 5, gives 200 %. The
  // group of 200 and 0 then has mean 100, sample SD 141.42 and SE 141.42 / √2 = 100.
  EXPECT_FLOAT_EQ(g.Subjects[0].Value(kWake, 0, 0), 200.0f);
  EXPECT_FLOAT_EQ(g.Subjects[1].Value(kWake, 0, 0), 0.0f) << "no baseline with ID 2 in this run";
  EXPECT_FLOAT_EQ(g.Mean.Value(kWake, 0, 0), 100.0f);
  EXPECT_NEAR(g.SD.Value(kWake, 0, 0), 141.42136f, 1e-3f);
  EXPECT_NEAR(g.SE.Value(kWake, 0, 0), 100.0f, 1e-3f);
  // The baseline itself: 100 % of its own mean over the blocks (Wake b0 10 of a mean 5).
  EXPECT_FLOAT_EQ(run.Summary.Groups[0].Subjects[0].Value(kWake, 0, 0), 200.0f);
}

TEST_F(FFTSummaryTest, TwoRunsOverTheirOwnInputsAreIndependent) {
  auto one = Input(1);
  Add(one, Standard(), 1);
  auto two = Input(1);
  Add(two, Make("RAT9", {{kNREMS, kA, 360}}), 1);
  const auto a = Compute(one);
  const auto b = Compute(two);
  // Running one again after two must give the same value. A run that kept state from an earlier
  // run would fail this.
  const auto again = Compute(one);
  EXPECT_FLOAT_EQ(b.Summary.Groups[0].Mean.Value(kNREMS, 0, 0), 10.0f);
  EXPECT_FLOAT_EQ(again.Summary.Groups[0].Mean.Value(kNREMS, 0, 0), a.Summary.Groups[0].Mean.Value(kNREMS, 0, 0));
  EXPECT_FLOAT_EQ(again.Summary.Groups[0].Mean.Value(kNREMS, 0, 0), 40.0f);
}

TEST_F(FFTSummaryTest, SubjectsThatCannotBeReadAreReportedInOrderAndLeftOutOfN) {
  auto in = Input(1);
  const Subject good = Standard();
  // The rows fail in different ways: both files missing, the spectrum missing, a good pair, and an
  // empty score path. The messages must follow row order.
  Add(in, {dir.File("none.slp"), dir.File("none.PDD")}, 1);
  Add(in, {good.Score, dir.File("gone.PDD")}, 1);
  Add(in, good, 1);
  Add(in, {"", good.Spectrum}, 1);  // a row without its score file
  const auto run = Compute(in);
  ASSERT_EQ(run.Messages.size(), 4u);
  EXPECT_EQ(run.Messages[0].rfind("Can't open score file.", 0), 0u) << run.Messages[0];
  EXPECT_EQ(run.Messages[1].rfind("Can't open FFT file.", 0), 0u) << run.Messages[1];
  EXPECT_EQ(run.Messages[2].rfind("Can't open FFT file.", 0), 0u) << run.Messages[2];
  EXPECT_EQ(run.Messages[3], "Can't open score file.\nNo score file is given for " + good.Spectrum);
  const TFFTGroup& g = run.Summary.Groups[0];
  EXPECT_EQ(g.ReadCount, 1);
  // The mean of 40 is kC's band 1 from the one subject read. Averaging in zeros for the three
  // others would give 10.
  EXPECT_FLOAT_EQ(g.Mean.Value(kNREMS, 0, 0), 40.0f) << "the unread subjects do not count as zeros";
  EXPECT_FLOAT_EQ(g.SD.Value(kNREMS, 0, 0), 0.0f);
}

TEST_F(FFTSummaryTest, RunsWithImpossibleSettingsAreRefusedBeforeReading) {
  struct Case {
    const char* what;
    std::function<void(FFTSummaryInput&)> change;
  };
  const Case cases[] = {
      {"block 0", [](FFTSummaryInput& in) { in.Parameter.BlockMinutes = 0; }},
      {"length 0", [](FFTSummaryInput& in) { in.TotalHours = 0; }},
      {"no groups", [](FFTSummaryInput& in) { in.Parameter.GroupCount = 0; }},
      {"eleven groups", [](FFTSummaryInput& in) { in.Parameter.GroupCount = 11; }},
      {"band beyond the buffer", [](FFTSummaryInput& in) { in.Parameter.Bands[1].EndBin = 1025; }},
      {"empty band", [](FFTSummaryInput& in) { in.Parameter.Bands[0] = {4, 4}; }},
      {"negative band", [](FFTSummaryInput& in) { in.Parameter.Bands[0] = {-1, 4}; }},
      {"high bin beyond the buffer", [](FFTSummaryInput& in) { in.Parameter.HighBin = 5000; }},
      {"101 bands", [](FFTSummaryInput& in) { in.Parameter.BandCount = 101; }},
      {"no file in a group", [](FFTSummaryInput& in) { in.Files[0].Group = 2; }},
  };
  for (const Case& c : cases) {
    auto in = Input(1);
    // The row names files that do not exist, so a run that got as far as reading would report
    // "Can't open" in a message. Each case must instead refuse the whole run with an error.
    Add(in, {dir.File("none.slp"), dir.File("none.PDD")}, 1);
    c.change(in);
    const TResult<FFTSummaryRun> run = ComputeFFTSummary(in, progress);
    ASSERT_FALSE(run) << c.what;
    EXPECT_NE(run.Error().Text, "") << c.what;
  }
}

TEST_F(FFTSummaryTest, SubjectsWhoseFilesDoNotFitAreRefusedWithAMessage) {
  const Subject good = Standard();
  struct Case {
    const char* what;
    std::function<void(FFTSummaryInput&)> change;
    const char* part;
  };
  // Make is called for the files it writes: the last case points the row at RAT30.PDD in the same
  // folder, whose segments are 30 s against the score's 10 s.
  const Subject longSegments = Make("RAT30", {{kWake, kA, 360}}, 180, 10, 30);
  const Case cases[] = {
      {"channel beyond the file", [](FFTSummaryInput& in) { in.Files[0].SelectedChannel = 3; }, "AD channels"},
      {"channel 0", [](FFTSummaryInput& in) { in.Files[0].SelectedChannel = 0; }, "AD channels"},
      {"band beyond the stored bins", [](FFTSummaryInput& in) { in.Parameter.Bands[1].EndBin = 7; }, "stores 6 bins"},
      {"segment lengths differ",
       [&](FFTSummaryInput& in) { in.Files[0].SpectrumFile = "RAT30.PDD"; }, "segments of 30 s"},
  };
  (void)longSegments;
  for (const Case& c : cases) {
    auto in = Input(1);
    Add(in, good, 1);
    c.change(in);
    const auto run = Compute(in);
    ASSERT_EQ(run.Messages.size(), 1u) << c.what;
    EXPECT_NE(run.Messages[0].find(c.part), std::string::npos) << c.what << ": " << run.Messages[0];
    EXPECT_EQ(run.Summary.Groups[0].ReadCount, 0) << c.what;
  }
}

TEST_F(FFTSummaryTest, SpectraLongerThanTheBufferAreRefused) {
  lf::SpectrumFileLayout layout;
  layout.AD = {lf::SpectrumChannel{true, 0, 1025}};
  layout.Segments = 2;
  const std::string pdd = dir.File("BIG.PDD");
  ASSERT_TRUE(lf::WriteBytes(pdd, lf::SpectrumFile(layout)));
  ASSERT_TRUE(lf::WriteBytes(dir.File("BIG.slp"), lf::ScoreFile(10, lf::Bytes(2, kWake))));
  auto in = Input(1);
  Add(in, {dir.File("BIG.slp"), pdd}, 1);
  in.Files[0].SelectedChannel = 1;
  // The file holds only 2 segments, so there is no delay.
  in.Files[0].DelayMinutes = 0;
  const auto run = Compute(in);
  ASSERT_EQ(run.Messages.size(), 1u);
  EXPECT_NE(run.Messages[0].find("1025 bins"), std::string::npos) << run.Messages[0];
}

// A subject whose score or spectrum file ends before its delay plus the
// analysis length is left out, as in the sleep summary: a message names the
// file, what it holds and what is needed; "n" (ReadCount), the statistics and
// the statistics list count only the subjects used.
TEST_F(FFTSummaryTest, AFileEndingBeforeTheDelayPlusTheAnalysisLeavesTheSubjectOut) {
  // RAT5's spectrum file ends after 45 NREMS segments (225 of the 540 needed);
  // RAT8's score file ends 60 segments early; RAT1 is whole.
  const Subject shortSpectrum = Make("RAT5", {{kNREMS, kC, 45}}, 180, 10, 10, 400);
  Subject shortScore = Make("RAT8", {{kNREMS, kA, 360}});
  ASSERT_TRUE(lf::WriteBytes(shortScore.Score, lf::ScoreFile(10, lf::Bytes(480, kNREMS))));
  auto in = Input(1);
  Add(in, shortSpectrum, 1);
  Add(in, Standard(), 1);
  Add(in, shortScore, 1);
  const auto run = Compute(in);
  ASSERT_EQ(run.Messages.size(), 2u);
  EXPECT_EQ(run.Messages[0], "FFT file " + shortSpectrum.Spectrum +
                                 " holds 225 segments (0 h 37 min 30 s); its delay plus the analysis length need 540 "
                                 "segments (1 h 30 min): the subject is left out.");
  EXPECT_EQ(run.Messages[1], "Score file " + shortScore.Score +
                                 " holds 480 segments (1 h 20 min); its delay plus the analysis length need 540 "
                                 "segments (1 h 30 min): the subject is left out.");
  const TFFTGroup& g = run.Summary.Groups[0];
  EXPECT_FALSE(g.Subjects[0].Read);
  EXPECT_TRUE(g.Subjects[1].Read);
  EXPECT_FALSE(g.Subjects[2].Read);
  EXPECT_EQ(g.ReadCount, 1);
  // The group's mean is RAT1's alone.
  EXPECT_EQ(g.Mean.Value(kNREMS, 0, 0), g.Subjects[1].Value(kNREMS, 0, 0));
  // The statistics list: RAT1 only (3 states x 2 blocks).
  const ListTable list = FFTStatTable(run);
  // The statistics list has one header row and one row per state and block of each subject used: 3
  // × 2 for RAT1.
  EXPECT_EQ(list.RowCount(), 1 + 3 * 2);
  for (std::int64_t row = 1; row < list.RowCount(); ++row) EXPECT_EQ(list.Cell(row, 3), "RAT1.PDD");
}

TEST_F(FFTSummaryTest, ZeroTotalPowerIsAnArtefact) {
  auto in = Input(1, kFFTRelative);
  // Block 0's Wake mixes zero-power segments with kA, but only kA counts, so it matches the
  // relative kA values. Block 1's NREMS is all zero power and must read 0, not NaN, in the group
  // mean.
  Add(in, Make("RAT6", {{kWake, Spec{0, 0, 0, 0, 0, 0}, 90}, {kWake, kA, 90}, {kNREMS, Spec{0, 0, 0, 0, 0, 0}, 180}}), 1);
  const auto run = Compute(in);
  const TFFTSubject& r = run.Summary.Groups[0].Subjects[0];
  ExpectBands(r, kWake, 0, 32.78688f, 65.57377f, "only the segments with power count", 1e-5f);
  ExpectBands(r, kNREMS, 1, 0, 0, "all artefacts");
  EXPECT_FALSE(std::isnan(run.Summary.Groups[0].Mean.Value(kNREMS, 1, 0)));
}

// A state block whose segments the tolerance all left out reads 0 in every
// band: the run counts what it left out, per file, and the blocks it emptied,
// so that 0 is not taken for no power.
TEST_F(FFTSummaryTest, TheSegmentsTheNoiseToleranceLeftOutAreCounted) {
  const Spec none{0, 0, 0, 0, 0, 0};
  auto in = Input(2);
  Add(in, Standard(), 1);                                                       // block 2's Wake: all artefacts
  Add(in, Make("RAT2", {{kWake, kA, 180}, {kNREMS, kC, 90}, {kREMS, kA, 90}}), 1);  // nothing left out
  Add(in, Make("RAT6", {{kWake, none, 90}, {kWake, kA, 90}, {kNREMS, none, 180}}), 2);
  const auto run = Compute(in);
  ASSERT_TRUE(run.Messages.empty());
  const TFFTSubject& rat1 = run.Summary.Groups[0].Subjects[0];
  const TFFTSubject& rat2 = run.Summary.Groups[0].Subjects[1];
  const TFFTSubject& rat6 = run.Summary.Groups[1].Subjects[0];
  struct Expected {
    const TFFTSubject* Subject;
    int Scored, LeftOut, Empty;
  };
  // RAT1 loses its 90 kB segments and so empties Wake block 1. RAT6 loses 90 + 180 zero-power
  // segments and empties NREMS block 1, while its Wake block 0 keeps kA. Each subject has 360
  // scored segments, 1080 in all.
  for (const Expected& e : {Expected{&rat1, 360, 90, 1}, Expected{&rat2, 360, 0, 0}, Expected{&rat6, 360, 270, 1}}) {
    SCOPED_TRACE(e.Subject->SpectrumFile);
    EXPECT_EQ(e.Subject->ScoredSegments, e.Scored);
    EXPECT_EQ(e.Subject->NoisySegments, e.LeftOut);
    EXPECT_EQ(e.Subject->EmptyCells, e.Empty);
  }
  ExpectBands(rat6, kNREMS, 1, 0, 0, "emptied by the tolerance");
  const FFTNoiseCount count = CountNoise(run);
  EXPECT_EQ(count.Scored, 1080);
  EXPECT_EQ(count.LeftOut, 360);
  EXPECT_EQ(count.EmptyCells, 2);
  EXPECT_EQ(FFTNoiseLine(run),
            "The noise tolerance left out 360 of 1080 scored segments (RAT1.PDD: 90, RAT6.PDD: 270); in 2 state "
            "blocks of a subject it left out every segment, so that block reads 0.00 in every band.");

  // Nothing left out: nothing to say. A subject not read does not count.
  auto clean = Input(1);
  Add(clean, Make("RAT3", {{kWake, kA, 360}}), 1);
  // A copy of the row pointing at a missing spectrum file gives one message and adds nothing to
  // the counts.
  FFTFileRow missing = clean.Files.back();
  missing.SpectrumFile = "MISSING.PDD";
  clean.Files.push_back(missing);
  const auto cleanRun = Compute(clean);
  EXPECT_EQ(cleanRun.Messages.size(), 1u);
  EXPECT_EQ(CountNoise(cleanRun).LeftOut, 0);
  EXPECT_EQ(FFTNoiseLine(cleanRun), "");
}

TEST_F(FFTSummaryTest, SegmentLengthSetsSegmentsPerMinute) {
  // 30-second segments: 60 a block of 30 minutes, the delay of 30 min is 60 segments.
  auto in = Input(1);
  // At 30-second segments, the 60 filler segments are the 30-minute delay, and a 30-minute block
  // is 60 segments. Wake kA fills block 1 and REMS kC fills block 2.
  Add(in, Make("RAT7", {{kWake, kA, 60}, {kREMS, kC, 60}}, 60, 30, 30), 1);
  const auto run = Compute(in);
  ASSERT_TRUE(run.Messages.empty()) << run.Messages[0];
  const TFFTSubject& r = run.Summary.Groups[0].Subjects[0];
  EXPECT_EQ(r.SegmentsPerBlock, 60);
  ExpectBands(r, kWake, 0, 10, 20, "block 1");
  ExpectBands(r, kREMS, 1, 40, 10, "block 2");
  ExpectBands(r, kREMS, 0, 0, 0, "REMS in block 1");
}

TEST_F(FFTSummaryTest, AStopBetweenBlocksEndsTheRun) {
  auto in = Input(1);
  Add(in, Standard(), 1);
  // The stop is asked for before the run starts. The run still returns a result, with Stopped set,
  // rather than a refusal.
  progress.RequestStop();
  const auto run = Compute(in);
  EXPECT_TRUE(run.Stopped);
}

TEST(FFTStatistics, SinglePrecisionOnePassWithNoNegativeVariance) {
  const float pair[] = {200.0f, 0.0f};
  // For 200 and 0, the mean is 100, the sample SD is √(2 × 100² / 1) = 141.42 and the SE is 141.42
  // / √2 = 100. With n 0 the mean is 0, and with n 1 the SD and SE are 0.
  EXPECT_FLOAT_EQ(MeanOfFloats(pair, 2), 100.0f);
  EXPECT_NEAR(SDOfFloats(pair, 2), 141.42136f, 1e-3f);
  EXPECT_NEAR(SEOfFloats(pair, 2), 100.0f, 1e-3f);
  EXPECT_FLOAT_EQ(MeanOfFloats(pair, 0), 0.0f);
  EXPECT_FLOAT_EQ(SDOfFloats(pair, 1), 0.0f);
  EXPECT_FLOAT_EQ(SEOfFloats(pair, 1), 0.0f);
  // Equal values whose one-pass variance rounds below 0 give SD 0, not NaN.
  bool sawNegative = false;
  for (float v = 0.1f; v < 50.0f; v += 0.37f) {
    const float same[3] = {v, v, v};
    const float sum = v + v + v;
    // This recomputes the one-pass variance in float, so the loop knows which values round below 0
    // and checks that SD and SE give 0 for them.
    const bool negative = (v * v + v * v + v * v) - sum * sum / 3.0f < 0.0f;
    sawNegative |= negative;
    EXPECT_FALSE(std::isnan(SDOfFloats(same, 3))) << v;
    if (negative) {
      EXPECT_EQ(SDOfFloats(same, 3), 0.0f) << v;
      EXPECT_EQ(SEOfFloats(same, 3), 0.0f) << v;
    }
  }
  EXPECT_TRUE(sawNegative) << "the table should hold a case that rounds below 0";
}

TEST(FFTBands, EqualBandsFittingAndLabels) {
  // Ten bands 8 bins wide from bin 2: the first is 2..9 and the tenth starts at 2 + 9 × 8 = 74 and
  // ends at 81.
  const auto rows = EqualBandRows(2, 8, 10);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.front().Low, 2);
  EXPECT_EQ(rows.front().High, 9);
  EXPECT_EQ(rows.back().Number, 10);
  EXPECT_EQ(rows.back().Low, 74);
  EXPECT_EQ(rows.back().High, 81);

  int count = 20, width = 8;
  // Twenty bands of 8 from bin 2 would end at 161, past 101. The width shrinks to (101 − 2 + 1) /
  // 20 = 5, so the last band is 97..101.
  EXPECT_TRUE(FitEqualBands(101, 2, count, width));
  EXPECT_EQ(count, 20);
  EXPECT_EQ(width, 5);
  const auto fitted = EqualBandRows(2, width, count);
  EXPECT_EQ(fitted.back().Low, 97);
  EXPECT_EQ(fitted.back().High, 101);
  int few = 50, wide = 3;
  // Bins 2..11 are only 10 bins, so 50 bands become 10 bands of width 1.
  EXPECT_TRUE(FitEqualBands(11, 2, few, wide));
  EXPECT_EQ(few, 10);
  EXPECT_EQ(wide, 1);
  int fits = 10, eight = 8;
  // Here 10 bands of 8 from bin 2 already end at 81, within 101, and the call returns false.
  EXPECT_FALSE(FitEqualBands(101, 2, fits, eight));

  // Both ends of a label are (bin number − 1) × 0.5 Hz: 74 and 81 give 36.5 and 40, and 2 and 9
  // give 0.5 and 4.
  EXPECT_EQ(FFTBandLabel(TFFTParameter::BandFromBinNumbers(74, 81)), "36.5-40Hz");
  EXPECT_EQ(FFTBandLabel(TFFTParameter::BandFromBinNumbers(2, 9)), "0.5-4Hz");
  EXPECT_EQ(FFTBlockHoursLabel(1, 120), "1--2");
  EXPECT_EQ(FFTBlockHoursLabel(2, 120), "3--4");
  EXPECT_EQ(FFTBlockHoursLabel(1, 30), "1--0");
  EXPECT_EQ(FFTBlockHoursLabel(2, 30), "1--1");
  // 1440 minutes over 50-minute blocks is 28.8, counted as 29. A block length of 0 gives 0 blocks.
  EXPECT_EQ(FFTBlockCount(24, 120), 12);
  EXPECT_EQ(FFTBlockCount(24, 50), 29);
  EXPECT_EQ(FFTBlockCount(24, 0), 0);
}

}  // namespace

namespace {

TEST_F(FFTSummaryTest, OldScoreAndSpectrumFilesAreReadInTheirOwnLayouts) {
  // 180 filler segments, then Wake A x180 and NREMS C x180; bins 0..5 of 81.
  std::vector<lf::OldScore> scores;
  std::vector<std::array<float, 81>> spectra;
  for (int i = 0; i < 540; ++i) {
    const int state = i < 180 ? 1 : i < 360 ? 1 : 2;
    // Old score records keep the state in the high nibble, with a float after it. Segments 0..359
    // are Wake and the rest NREMS, with spectra of 81 floats, so a record is 81 × 4 = 324 bytes.
    scores.push_back({static_cast<std::uint16_t>(state << 4), 37.0f});
    std::array<float, 81> s{};
    const Spec& p = i < 180 ? Spec{9e9f, 9e9f, 9e9f, 9e9f, 9e9f, 9e9f} : i < 360 ? kA : kC;
    for (int b = 0; b < 6; ++b) s[static_cast<std::size_t>(b)] = p[static_cast<std::size_t>(b)];
    spectra.push_back(s);
  }
  ASSERT_TRUE(lf::WriteBytes(dir.File("OLD.SCR"), lf::OldScoreFile(scores)));
  ASSERT_TRUE(lf::WriteBytes(dir.File("OLD.fft"), lf::OldSpectrumFile(spectra)));
  auto in = Input(1);
  Add(in, {dir.File("OLD.SCR"), dir.File("OLD.fft")}, 1);
  in.Files[0].SelectedChannel = 1;
  const auto run = Compute(in);
  ASSERT_TRUE(run.Messages.empty()) << run.Messages[0];
  EXPECT_EQ(run.Diagnostics.RecordBytes, 324);
  const TFFTSubject& r = run.Summary.Groups[0].Subjects[0];
  ExpectBands(r, kWake, 0, 10, 20, "old Wake");
  ExpectBands(r, kNREMS, 1, 40, 10, "old NREMS");
}

}  // namespace

namespace {

TEST_F(FFTSummaryTest, BinsBeyondTheStoredSpectrumCountAsZero) {
  // Eight bins asked for, six stored: the total over bins 1..7 is the total over 1..5.
  auto in = Input(1, kFFTRelative);
  // Bins 7 and 8 are not stored and add 0, so the relative values match the six-bin case.
  in.Parameter.HighBin = 8;
  Add(in, Standard(), 1);
  const auto run = Compute(in);
  ASSERT_TRUE(run.Messages.empty()) << run.Messages[0];
  ExpectBands(run.Summary.Groups[0].Subjects[0], kWake, 0, 32.78688f, 65.57377f, "Wake b0", 1e-5f);
}

}  // namespace

namespace {

TEST_F(FFTSummaryTest, ManySubjectsReadSideBySideKeepTheirOrderAndValues) {
  auto in = Input(2);
  const Subject good = Standard();
  for (int i = 0; i < 12; ++i) {
    // Rows 1, 4, 7 and 10 miss their spectra. Even rows go to group 1 and odd rows to group 2, so
    // group 1 reports gone4 and gone10 before group 2 reports gone1 and gone7, and each group
    // reads 4 subjects.
    if (i % 3 == 1)
      Add(in, {good.Score, dir.File("gone" + std::to_string(i) + ".PDD")}, 1 + i % 2, i);
    else
      Add(in, good, 1 + i % 2, i);
  }
  const auto run = Compute(in);
  ASSERT_EQ(run.Messages.size(), 4u);
  // Messages follow the groups' subject order: group 1 holds rows 0, 2, 4, ...
  const char* expected[] = {"gone4.PDD", "gone10.PDD", "gone1.PDD", "gone7.PDD"};
  for (int k = 0; k < 4; ++k) EXPECT_NE(run.Messages[static_cast<std::size_t>(k)].find(expected[k]), std::string::npos) << k;
  for (const TFFTGroup& g : run.Summary.Groups) {
    EXPECT_EQ(g.ReadCount, 4);
    EXPECT_FLOAT_EQ(g.Mean.Value(kNREMS, 0, 0), 40.0f);
    EXPECT_FLOAT_EQ(g.SD.Value(kNREMS, 0, 0), 0.0f);
  }
}

}  // namespace
