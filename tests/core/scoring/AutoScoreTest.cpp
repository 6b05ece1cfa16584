// Automatic scoring: the envelope against the channel kernels, the pass-1 rule
// table on hand-made envelopes, the measure from raw samples against the
// envelope measured afterwards, and whole runs over synthetic recordings whose
// segments are built to trip exactly the rules of each pass (score window
// shapes, segment lengths, channel kinds, unreadable records, parts measured
// side by side).
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/common/FileUtil.h"
#include "core/common/MessageSink.h"
#include "core/recording/ChannelConfig.h"
#include "core/scoring/AutoScore.h"
#include "core/scoring/OpenRecording.h"
#include "support/RecordingWriter.h"
#include "support/ScoreFileWriter.h"
#include "support/TempDir.h"

namespace morvane::test {
namespace {

// ---------------------------------------------------------------------------
// Envelope

// The same raw samples through the channel's own kernels, as a page load
// applies the operation list, then rectified: a zero lead-in of 64 samples
// stands for "before the recording".
std::vector<std::int16_t> KernelEnvelope(const std::vector<std::int16_t>& raw) {
  constexpr std::int64_t lead = 64;
  TADChannelConfig ch;
  InstallAutoScoreOperations(ch);
  ch.Samples.assign(lead, 0);
  ch.Samples.insert(ch.Samples.end(), raw.begin(), raw.end());
  const auto size = static_cast<std::int64_t>(ch.Samples.size());
  EXPECT_EQ(ch.ApplyOperations(lead - 20, size, {}), 2);
  EXPECT_TRUE(ch.Rectify(SampleBuffer::Int16, 0, size));
  return {ch.Samples.begin() + lead, ch.Samples.end()};
}

TEST(AutoScoreEnvelope, MatchesTheChannelKernelsFedInPiecesOfAnySize) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> full(-32768, 32767);
  std::uniform_int_distribution<int> small(-300, 300);
  std::vector<std::int16_t> raw(5000);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Stretches of full-range noise make differences and sums wrap; quiet
    // stretches give the negative sums that rounding moves toward zero.
    raw[i] = static_cast<std::int16_t>((i / 500) % 2 == 0 ? full(gen) : small(gen));
  }
  raw[100] = -32768;  // rectifying -32768 keeps it
  raw[101] = 32767;
  raw[700] = 20000;   // single loud samples inside quiet stretches
  raw[2600] = -16385;
  raw[2601] = 16383;
  const std::vector<std::int16_t> expected = KernelEnvelope(raw);

  for (int maxPiece : {1, 3, 4, 7, 5000}) {
    std::uniform_int_distribution<int> piece(1, maxPiece);
    std::array<std::int16_t, 4> history{};
    std::vector<std::int16_t> got(raw.size());
    std::size_t pos = 0;
    while (pos < raw.size()) {
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(piece(gen)), raw.size() - pos);
      AutoScoreEnvelope(raw.data() + pos, static_cast<std::int64_t>(n), history, got.data() + pos);
      pos += n;
    }
    ASSERT_EQ(got, expected) << "pieces of up to " << maxPiece;
    EXPECT_EQ(history, (std::array<std::int16_t, 4>{raw[4996], raw[4997], raw[4998], raw[4999]}));
  }
}

TEST(AutoScoreEnvelope, KnownValues) {
  // y = x[j] - x[j-4] when nothing wraps; negative sums rounded toward zero.
  const std::vector<std::int16_t> raw = {10, 10, 10, 10, -10, -10, -10, -10, 10};
  std::array<std::int16_t, 4> history{};
  std::vector<std::int16_t> out(raw.size());
  AutoScoreEnvelope(raw.data(), static_cast<std::int64_t>(raw.size()), history, out.data());
  EXPECT_EQ(out, (std::vector<std::int16_t>{10, 10, 10, 10, 19, 19, 19, 19, 20}));
}

// ---------------------------------------------------------------------------
// Pass-1 rules on hand-made envelopes: 256 samples a second, 10-second
// segments, 20 sub-windows of 128 samples.

constexpr std::int32_t kRate = 256;
constexpr std::int32_t kLength = 10;
constexpr int kSub = kRate / 2;

struct RuleCase {
  const char* Name;
  std::function<std::int16_t(int window, int position)> Sample;
  bool Wake;
  int A5, A4, A3, B5, B4, B3;
};

std::function<std::int16_t(int, int)> Raised(int base, std::set<int> windows, int level) {
  return [=](int w, int) { return static_cast<std::int16_t>(windows.count(w) ? level : base); };
}

// Cases print as their name in test listings.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.Name; }

class PassOneRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(PassOneRules, CountsAndVerdict) {
  const RuleCase& c = GetParam();
  std::vector<std::int16_t> env(kRate * kLength);
  for (int i = 0; i < kRate * kLength; ++i) env[static_cast<std::size_t>(i)] = c.Sample(i / kSub, i % kSub);
  std::vector<float> means(2 * kLength), maxima(2 * kLength);
  const TSegmentMeasure m = MeasureSegment(env, kRate, kLength, means, maxima);
  EXPECT_EQ(m.Wake, c.Wake);
  EXPECT_EQ((std::array<int, 6>{m.A5, m.A4, m.A3, m.B5, m.B4, m.B3}),
            (std::array<int, 6>{c.A5, c.A4, c.A3, c.B5, c.B4, c.B3}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PassOneRules,
    ::testing::Values(
        RuleCase{"Flat", Raised(20, {}, 0), false, 0, 0, 0, 0, 0, 0},
        RuleCase{"AllZero", Raised(0, {}, 0), false, 0, 0, 0, 0, 0, 0},
        // 0 everywhere but in one sub-window: one exceedance of each kind.
        RuleCase{"OneRaisedOnZero", Raised(0, {7}, 500), false, 1, 1, 1, 1, 1, 1},
        RuleCase{"TwoRaisedOnZero", Raised(0, {7, 12}, 500), true, 2, 2, 2, 2, 2, 2},
        RuleCase{"TwoAbove5q", Raised(20, {3, 9}, 101), true, 2, 2, 2, 0, 0, 2},
        // Exactly 5q is not above it.
        RuleCase{"TwoAtExactly5q", Raised(20, {3, 9}, 100), false, 0, 2, 2, 0, 0, 2},
        RuleCase{"ThreeAbove4qNoneAbove5q", Raised(20, {1, 5, 9}, 90), true, 0, 3, 3, 0, 0, 0},
        RuleCase{"ExactlyThreeAbove3q", Raised(20, {1, 5, 9}, 70), false, 0, 0, 3, 0, 0, 0},
        RuleCase{"FourAbove3q", Raised(20, {1, 5, 9, 13}, 70), true, 0, 0, 4, 0, 0, 0},
        // Every sub-window peaks at 1000 once; two are 1000 throughout: their
        // means exceed 5 x the segment mean while no maximum stands out.
        RuleCase{"TwoDenseAmongSparse",
                 [](int w, int p) { return static_cast<std::int16_t>((w == 4 || w == 15 || p == 0) ? 1000 : 0); },
                 true, 0, 0, 0, 2, 2, 2},
        RuleCase{"OneDenseAmongSparse",
                 [](int w, int p) { return static_cast<std::int16_t>((w == 4 || p == 0) ? 1000 : 0); }, false,
                 0, 0, 0, 1, 1, 1},
        // Four sub-windows with 12 peaks: means 93 against a segment mean of
        // 25 (above 3 x, not 4 x).
        RuleCase{"FourMeansAbove3x",
                 [](int w, int p) {
                   const bool dense = w == 2 || w == 6 || w == 10 || w == 14;
                   return static_cast<std::int16_t>((p < (dense ? 12 : 1)) ? 1000 : 0);
                 },
                 true, 0, 0, 0, 0, 0, 4}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.Name); });

TEST(MeasureSegment, OddRateWindowsAndStatistics) {
  // 5 samples a second, 1-second segments: sub-window 0 is samples [0, 2),
  // sub-window 1 [2, 5); maxima over 2 samples from each start.
  const std::vector<std::int16_t> env = {1, 2, 3, 4, 50};
  std::vector<float> means(2), maxima(2);
  const TSegmentMeasure m = MeasureSegment(env, 5, 1, means, maxima);
  EXPECT_EQ(maxima, (std::vector<float>{2.0f, 4.0f}));
  EXPECT_EQ(means, (std::vector<float>{1.0f, 19.0f}));  // 1.5 and 19 truncated
  EXPECT_FLOAT_EQ(m.SegmentMean, 12.0f);
  EXPECT_EQ(m.SegmentMax, 50.0f);
  EXPECT_EQ(m.SegmentMin, 1.0f);
  EXPECT_EQ(m.SmallestSubMax, 2.0f);
}

TEST(MeasureSegment, RefusesWhatItCannotMeasure) {
  std::vector<std::int16_t> env(20, 5);
  std::vector<float> means(4), maxima(4);
  EXPECT_FALSE(MeasureSegment(env, 1, 2, means, maxima).Wake);  // no half-second windows at 1 Hz
  EXPECT_EQ(MeasureSegment(env, 1, 2, means, maxima).SegmentMax, 0.0f);
  EXPECT_EQ(MeasureSegment(env, 20, 2, means, maxima).SegmentMax, 0.0f);  // env too short
  EXPECT_EQ(MeasureSegment(env, 10, 2, std::span<float>(means).first(3), maxima).SegmentMax, 0.0f);
  EXPECT_EQ(MeasureSegment(env, 10, 2, means, maxima).SegmentMax, 5.0f);
}

TEST(MeasureRawSegment, EqualsTheEnvelopeMeasuredAfterwards) {
  struct Shape {
    std::int32_t Rate, L;
    int Amplitude;  // quiet up to 16383; beyond, differences can wrap
    int LoudAt;     // one loud sample here (-1: none)
  };
  std::mt19937 gen(11);
  for (const Shape& shape : {Shape{256, 10, 3000, -1}, Shape{256, 10, 32767, -1}, Shape{256, 10, 3000, 1},
                             Shape{256, 10, 3000, 2000}, Shape{5, 3, 16383, -1}, Shape{7, 4, 20000, -1},
                             Shape{2, 1, 300, -1}, Shape{100, 15, 16383, 3}}) {
    const std::int64_t m = std::int64_t{shape.Rate} * shape.L;
    std::uniform_int_distribution<int> value(-shape.Amplitude - 1, shape.Amplitude);
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<std::int16_t> raw(static_cast<std::size_t>(m + 4));
      for (auto& v : raw) v = static_cast<std::int16_t>(value(gen));
      if (shape.LoudAt >= 0) raw[static_cast<std::size_t>(shape.LoudAt)] = -20000;

      std::vector<std::int16_t> env(static_cast<std::size_t>(m));
      std::array<std::int16_t, 4> history = {raw[0], raw[1], raw[2], raw[3]};
      AutoScoreEnvelope(raw.data() + 4, m, history, env.data());
      std::vector<float> wantMeans(static_cast<std::size_t>(2 * shape.L)), wantMaxima(wantMeans.size());
      const TSegmentMeasure want = MeasureSegment(env, shape.Rate, shape.L, wantMeans, wantMaxima);

      std::vector<float> means(wantMeans.size()), maxima(wantMeans.size());
      std::vector<std::int16_t> work(static_cast<std::size_t>(m));
      const TSegmentMeasure got = MeasureRawSegment(raw, shape.Rate, shape.L, means, maxima, work);
      const std::string where = "rate " + std::to_string(shape.Rate) + " amplitude " +
                                std::to_string(shape.Amplitude) + " trial " + std::to_string(trial);
      ASSERT_EQ(means, wantMeans) << where;
      ASSERT_EQ(maxima, wantMaxima) << where;
      ASSERT_EQ(got.SegmentMean, want.SegmentMean) << where;
      ASSERT_EQ(got.SegmentMax, want.SegmentMax) << where;
      ASSERT_EQ(got.SegmentMin, want.SegmentMin) << where;
      ASSERT_EQ(got.Wake, want.Wake) << where;
    }
  }
}

// ---------------------------------------------------------------------------
// Whole runs

// The raw EMG signal of one segment. With the installed operation list the
// envelope of a stretch that alternates +a and -a every 4 samples is 2a and
// 2a - 1 in turn, so a sub-window's maximum is 2a.
struct SegmentDesign {
  int Baseline = 10;           // +-10 throughout: maxima 20, mean 19.5
  std::set<int> Bursts;        // sub-windows raised for BurstLength samples
  int BurstAmplitude = 0;
  int BurstLength = 32;        // the burst's own edges stay inside its sub-window
  bool Pulses = false;         // 0 with a 4-sample pulse of PulseAmplitude per sub-window,
  std::set<int> Dense;         // ... and these sub-windows alternating +-PulseAmplitude / 2
  int PulseAmplitude = 1000;
};

using Design = std::map<std::int64_t, SegmentDesign>;

std::int16_t EmgSample(const Design& design, std::int32_t rate, std::int32_t L, std::int64_t k) {
  const std::int64_t m = std::int64_t{rate} * L;
  const std::int64_t sub = std::max(rate / 2, 1);
  const auto it = design.find(k / m);
  static const SegmentDesign kPlain;
  const SegmentDesign& seg = it == design.end() ? kPlain : it->second;
  const int w = static_cast<int>((k % m) / sub);
  const std::int64_t p = (k % m) % sub;
  const int sign = (k / 4) % 2 == 0 ? 1 : -1;
  if (seg.Pulses) {
    if (seg.Dense.count(w)) return static_cast<std::int16_t>(sign * seg.PulseAmplitude / 2);
    return static_cast<std::int16_t>(p < 4 ? seg.PulseAmplitude : 0);
  }
  if (seg.Bursts.count(w) && p < seg.BurstLength - 4) return static_cast<std::int16_t>(sign * seg.BurstAmplitude);
  return static_cast<std::int16_t>(sign * seg.Baseline);
}

class AutoScoreSink : public MessageSink {
 public:
  Answer Show(const std::string& text, const std::string&, Buttons) override {
    Boxes.push_back(text);
    return Answer::Ok;
  }
  void Status(const std::string& text) override { Statuses.push_back(text); }
  std::vector<std::string> Progress() const {
    std::vector<std::string> out;
    for (const auto& s : Statuses)
      if (s.rfind("Please wait. Auto Scoring", 0) == 0) out.push_back(s);
    return out;
  }
  bool StatusMentions(const std::string& part) const {
    return std::any_of(Statuses.begin(), Statuses.end(),
                       [&](const std::string& s) { return s.find(part) != std::string::npos; });
  }
  std::vector<std::string> Boxes, Statuses;
};

class AutoScoreRun : public ::testing::Test {
 protected:
  AutoScoreRun() {
    Rec.SetMessageSink(&Sink);
    Rec.SetScreenWidth(1920);
  }

  // EEG (type 0) at `rate`, then `emgChannels` EMG (type 1) channels at `rate`
  // carrying the design (channel 1) or plain baseline (later ones), 10-second records.
  std::string WriteRecording(std::int32_t rate, std::int32_t L, std::int64_t seconds, const Design& design,
                             int emgChannels = 1, std::int32_t recordSeconds = 10) {
    RecordingWriter w;
    AdChannel eeg;
    eeg.sampleRate = rate;
    w.RecordDuration(recordSeconds).AddAd(eeg);
    for (int i = 0; i < emgChannels; ++i) {
      AdChannel emg;
      emg.sampleRate = rate;
      emg.channelType = ChannelTypeId::EMG;
      emg.label = "EMG" + std::to_string(i + 1);
      emg.typeName = "EMG";
      w.AddAd(emg);
    }
    w.Records(seconds / recordSeconds);
    w.AdSamples([design, rate, L](int channel, std::int64_t k) -> double {
      if (channel == 0) return static_cast<double>((k * 37) % 2000 - 1000);
      static const Design kPlainDesign;
      return EmgSample(channel == 1 ? design : kPlainDesign, rate, L, k);
    });
    const std::string path = Dir.File("rat1.odf");
    w.Write(path);
    return path;
  }

  // Opens the recording (score window [start, end) seconds) and starts a run
  // as the configuration window's buttons do.
  void OpenAndStart(const std::string& path, std::int64_t start, std::int64_t end, int kind = ChannelTypeId::EMG,
                    std::int32_t segmentLength = 0) {
    TOpenRecording::TOpenSteps steps;
    steps.ScoreWindowSeconds = [start, end]() {
      return std::optional<std::pair<std::int64_t, std::int64_t>>({start, end});
    };
    ASSERT_EQ(Rec.OpenRecording(path, steps), TOpenRecording::OpenResult::Opened);
    if (segmentLength > 0) {
      ASSERT_TRUE(Rec.SetSegmentLength(segmentLength));
    }
    Rec.SetAutoScoring(kind);
    ASSERT_TRUE(Rec.SetScoreWindow(start, end));
    ASSERT_TRUE(Rec.StartScoring());
    Sink.Boxes.clear();  // "Creating a new Score file"
  }

  TAutoScoreState Run(int kind = ChannelTypeId::EMG, int threads = 0) {
    TAutoScoreOptions options;
    options.Threads = threads;
    return AutoScore(
        Rec, kind, Sink, [this](const TAutoScoreState& st) { WakeAfterPass[st.AutoScorePass] = WakeSet(); }, options);
  }

  std::set<std::int64_t> WakeSet(std::int64_t end = -1) const {
    if (end < 0) end = Rec.WindowSegments();
    std::set<std::int64_t> out;
    for (std::int64_t s = 0; s < end; ++s)
      if (Rec.Score().Segments[static_cast<std::size_t>(s)].State() == StateWake) out.insert(s);
    return out;
  }

  ByteVector ScoreFile() const { return ReadFileBytes(Rec.ScoreFileName()); }

  TempDir Dir;
  AutoScoreSink Sink;
  TOpenRecording Rec;
  std::map<int, std::set<std::int64_t>> WakeAfterPass;
};

// One hour at 256 Hz whose segments trip exactly the rules of each pass.
Design HourDesign() {
  Design d;
  auto burst = [](std::set<int> windows, int amplitude) {
    SegmentDesign s;
    s.Bursts = std::move(windows);
    s.BurstAmplitude = amplitude;
    return s;
  };
  SegmentDesign raisedMean;  // flat at +-14: mean 27.5 against a NREMS mean near 19.6
  raisedMean.Baseline = 14;
  SegmentDesign pulses;
  pulses.Pulses = true;
  pulses.Dense = {4, 15};

  d[5] = burst({8}, 100);           // one sub-window above 5q: NREMS throughout
  d[10] = burst({3, 12}, 100);      // two above 5q: Wake in pass 1
  d[20] = burst({2, 9, 16}, 45);    // three above 4q, none above 5q: Wake in pass 1
  d[30] = burst({2, 9, 16}, 35);    // exactly three above 3q: NREMS throughout
  d[40] = pulses;                   // two sub-window means above 5 x the mean: Wake in pass 1
  d[50] = burst({1, 4, 7, 10, 13, 16}, 22);  // six maxima above 1.5 x the NREMS maximum: Wake in pass 2
  d[60] = burst({1, 4, 7, 10, 13}, 22);      // five: NREMS throughout
  d[70] = raisedMean;               // mean above 1.2 x the NREMS mean: Wake in pass 2
  d[100] = burst({3, 12}, 100);     // Wake, NREMS, Wake: the middle one in pass 2
  d[102] = burst({3, 12}, 100);
  d[110] = burst({3, 12}, 100);     // Wake, NREMS, raised mean: the middle one in pass 3
  d[112] = raisedMean;
  d[120] = burst({3, 12}, 100);     // Wake, NREMS, NREMS, Wake: stays
  d[123] = burst({3, 12}, 100);
  d[179] = burst({3, 12}, 100);     // around a page boundary
  d[181] = burst({3, 12}, 100);
  return d;
}

TEST_F(AutoScoreRun, OneHourOfEmgTripsEachPassAndWritesTheScoreFile) {
  const std::string path = WriteRecording(kRate, kLength, 3600, HourDesign());
  OpenAndStart(path, 0, 3600);
  Rec.SetPageSegments(60);  // six pages: two hours of progress lines
  Sink.Statuses.clear();
  const TAutoScoreState st = Run();

  const std::set<std::int64_t> pass1 = {10, 20, 40, 100, 102, 110, 120, 123, 179, 181};
  std::set<std::int64_t> pass2 = pass1;
  pass2.insert({50, 70, 101, 112, 180});
  std::set<std::int64_t> pass3 = pass2;
  pass3.insert(111);
  EXPECT_EQ(WakeAfterPass[1], pass1);
  EXPECT_EQ(WakeAfterPass[2], pass2);
  EXPECT_EQ(WakeAfterPass[3], pass3);
  EXPECT_EQ(WakeSet(), pass3);

  // Pass 2 counted afresh; its levels came from pass 1's 350 NREMS segments.
  EXPECT_EQ(st.ScoredEnd, 360);
  ASSERT_EQ(st.Channels.size(), 1u);
  EXPECT_EQ(st.Channels[0].Index, 1);
  EXPECT_GT(st.NremsMaxLevel, 20.0);
  EXPECT_LT(1.5 * st.NremsMaxLevel, 44.0);
  EXPECT_LT(1.2 * st.NremsMeanLevel, 27.5);

  // Statistics of a plain segment and of the single burst (sub-window 8 of
  // segment 5: edges 110 and 109, inside 200 and 199, then the baseline).
  using R = TADChannelConfig::TChAutoScore;
  const auto& recs = Rec.MutableResults().Channel(1).AutoScoreSegments;
  const auto& plain = recs[200].Values;
  EXPECT_EQ(plain[R::SegmentMax], 20.0f);
  EXPECT_EQ(plain[R::SegmentMin], 19.0f);
  EXPECT_FLOAT_EQ(plain[R::SegmentMean], 19.5f);
  for (int d = 0; d < 20; ++d) {
    EXPECT_EQ(plain[R::SubMaxima + d], 20.0f);
    EXPECT_EQ(plain[R::SubMeans + d], 19.0f);
  }
  EXPECT_EQ(recs[5].Values[R::SubMaxima + 8], 200.0f);
  EXPECT_EQ(recs[5].Values[R::SubMeans + 8], 58.0f);  // 7536 / 128 truncated
  EXPECT_EQ(recs[5].Values[R::SegmentMax], 200.0f);
  // Pass 2 looks at the sixth largest sub-window maximum: 44 with six bursts
  // of 22, the plain 20 with five.
  EXPECT_EQ(st.Channels[0].SixthLargestSubMax[50], 44.0f);
  EXPECT_EQ(st.Channels[0].SixthLargestSubMax[60], 20.0f);

  // The score file: header SegmentCount and SegmentLength, then 0x11 / 0x22.
  const ByteVector file = ScoreFile();
  ASSERT_EQ(file.size(), SlpOffset::Header + 360);
  EXPECT_EQ(I32At(file, SlpOffset::SegmentCount), 360);
  EXPECT_EQ(I32At(file, SlpOffset::SegmentLength), 10);
  for (std::int64_t s = 0; s < 360; ++s)
    ASSERT_EQ(file[SlpOffset::Header + static_cast<std::size_t>(s)], pass3.count(s) ? 0x11 : 0x22) << "segment " << s;

  // One progress line per page: page i belongs to hour i / 3 + 1.
  EXPECT_EQ(Sink.Progress(), (std::vector<std::string>{
                                 "Please wait. Auto Scoring: working on hour 1", "Please wait. Auto Scoring: working on hour 1",
                                 "Please wait. Auto Scoring: working on hour 1", "Please wait. Auto Scoring: working on hour 2",
                                 "Please wait. Auto Scoring: working on hour 2", "Please wait. Auto Scoring: working on hour 2"}));
  EXPECT_TRUE(Sink.Boxes.empty());

  // Back on the first page; the summary counts the new states.
  EXPECT_EQ(Rec.CurrentSegment(), 0);
  EXPECT_EQ(Rec.ScoredSegments(), 360);
  EXPECT_EQ(Rec.LoadedPageStart(), 0);
  ASSERT_EQ(Rec.Summary().RowCount(), 2);
  EXPECT_EQ(Rec.Summary().Cell(1, 1), FormatFixed72(16 * 10 / 60.0));
  EXPECT_EQ(Rec.Summary().Cell(1, 2), FormatFixed72(344 * 10 / 60.0));
}

TEST_F(AutoScoreRun, AStopWhileMeasuringLeavesScoresFileAndOperationsAsTheyWere) {
  const std::string path = WriteRecording(kRate, kLength, 3600, HourDesign());
  OpenAndStart(path, 0, 3600);
  Rec.MutableScore().Segments[3].Byte = 0x33;
  Rec.SetScoredSegments(10);
  ASSERT_TRUE(Rec.WriteScoreFile());
  const test::ByteVector fileBefore = test::ReadFileBytes(Rec.ScoreFileName());
  std::vector<std::uint8_t> before;
  for (const auto& s : Rec.Score().Segments) before.push_back(s.Byte);

  TProgress stopped;
  stopped.RequestStop();  // Cancel pressed as the run begins
  TAutoScoreOptions options;
  options.Progress = &stopped;
  options.Threads = 2;
  const TAutoScoreState st = AutoScore(Rec, ChannelTypeId::EMG, Sink, {}, options);
  EXPECT_TRUE(st.Stopped);
  std::vector<std::uint8_t> after;
  for (const auto& s : Rec.Score().Segments) after.push_back(s.Byte);
  EXPECT_EQ(after, before);
  EXPECT_EQ(test::ReadFileBytes(Rec.ScoreFileName()), fileBefore);
  EXPECT_EQ(Rec.FileConfig().ADChannels[1].OperationCount, 0);
  EXPECT_TRUE(Sink.StatusMentions("Auto Scoring stopped; the score file was not changed"));

  // Run to its end, the progress object counts every segment measured.
  TProgress progress;
  options.Progress = &progress;
  const TAutoScoreState done = AutoScore(Rec, ChannelTypeId::EMG, Sink, {}, options);
  EXPECT_FALSE(done.Stopped);
  EXPECT_EQ(progress.Total(), 360);
  EXPECT_EQ(progress.Done(), 360);
  EXPECT_NE(test::ReadFileBytes(Rec.ScoreFileName()), fileBefore);
  EXPECT_EQ(Rec.FileConfig().ADChannels[1].OperationCount, 2);
}

TEST_F(AutoScoreRun, LeavesTheOperationListOnTheChannelsOfTheKind) {
  const std::string path = WriteRecording(64, kLength, 600, {}, 2);
  OpenAndStart(path, 0, 600);
  Run();
  for (std::size_t i : {1u, 2u}) {
    const TADChannelConfig& ch = Rec.FileConfig().ADChannels[i];
    ASSERT_EQ(ch.OperationCount, 2);
    ASSERT_EQ(ch.Operations.size(), 2u);
    EXPECT_EQ(ch.Operations[0].Code, ChOp::Derivative);
    EXPECT_EQ(ch.Operations[0].Parameter, 1.0);
    EXPECT_EQ(ch.Operations[0].DescriptionText(), "dV/dt");
    EXPECT_EQ(ch.Operations[1].Code, ChOp::Integral);
    EXPECT_EQ(ch.Operations[1].Parameter, 4.0);
    EXPECT_EQ(ch.Operations[1].DescriptionText(), "Integral by 4 samples");
  }
  EXPECT_EQ(Rec.FileConfig().ADChannels[0].OperationCount, 0);  // the EEG channel keeps its list
}

TEST_F(AutoScoreRun, ReloadedPagesShowTheSameEnvelopeThePassMeasured) {
  // The first page and a later one as the page loader shows them after the
  // run (operation list applied), rectified, against the envelope of the raw
  // samples.
  const Design design = HourDesign();
  const std::string path = WriteRecording(kRate, kLength, 3600, design);
  OpenAndStart(path, 0, 3600);
  Rec.SetPageSegments(60);
  Run();
  const std::int64_t pageSamples = 600 * kRate;
  for (std::int32_t page : {0, 2}) {
    Rec.GoToSegment(page * 60);
    Rec.LoadPages();
    TADChannelConfig& ch = Rec.MutableFileConfig().ADChannels[1];
    ASSERT_TRUE(ch.Rectify(SampleBuffer::Int16, pageSamples, 2 * pageSamples));
    const std::int64_t first = page * pageSamples;
    std::vector<std::int16_t> raw(static_cast<std::size_t>(pageSamples));
    for (std::int64_t k = 0; k < pageSamples; ++k) raw[static_cast<std::size_t>(k)] = EmgSample(design, kRate, kLength, first + k);
    std::array<std::int16_t, 4> history{};
    for (int k = 0; k < 4 && first > 0; ++k) history[static_cast<std::size_t>(k)] = EmgSample(design, kRate, kLength, first - 4 + k);
    std::vector<std::int16_t> env(raw.size());
    AutoScoreEnvelope(raw.data(), pageSamples, history, env.data());
    const std::vector<std::int16_t> shown(ch.Samples.begin() + pageSamples, ch.Samples.begin() + 2 * pageSamples);
    EXPECT_EQ(shown, env) << "page " << page;
  }
}

TEST_F(AutoScoreRun, WithoutAChannelOfTheKindNoScoreByteChangesButTheFileIsWritten) {
  const std::string path = WriteRecording(64, kLength, 3600, {});
  ByteVector scores(100);
  for (std::size_t i = 0; i < scores.size(); ++i) scores[i] = static_cast<std::uint8_t>(i % 5 == 0 ? 0x03 : 0x31);
  WriteFileBytes(Dir.File("rat1.slp"), ScoreFileBytes(10, scores));
  OpenAndStart(path, 0, 3600, ChannelTypeId::PZA);
  Sink.Statuses.clear();
  const TAutoScoreState st = Run(ChannelTypeId::PZA);

  EXPECT_TRUE(st.Channels.empty());
  EXPECT_EQ(st.ScoredEnd, 0);
  EXPECT_TRUE(Sink.Progress().empty());
  const ByteVector file = ScoreFile();
  ASSERT_EQ(file.size(), SlpOffset::Header + 360);  // the whole window
  EXPECT_EQ(I32At(file, SlpOffset::SegmentCount), 360);
  EXPECT_EQ(I32At(file, SlpOffset::SegmentLength), 10);
  EXPECT_EQ(ByteVector(file.begin() + SlpOffset::Header, file.begin() + SlpOffset::Header + 100), scores);
  EXPECT_EQ(ByteVector(file.begin() + SlpOffset::Header + 100, file.end()), ByteVector(260, 0));
  EXPECT_EQ(Rec.FileConfig().ADChannels[1].OperationCount, 0);
}

TEST_F(AutoScoreRun, ChannelsOfTheKindStoredAsFloatsAreLeftOut) {
  RecordingWriter w;
  AdChannel emg;
  emg.sampleRate = 64;
  emg.channelType = ChannelTypeId::EMG;
  emg.label = "EMG";
  AdChannel floatEmg = FloatChannel(64, "EMGF");
  floatEmg.channelType = ChannelTypeId::EMG;
  Design design;
  design[7].Bursts = {3, 12};
  design[7].BurstAmplitude = 100;
  design[7].BurstLength = 16;
  w.RecordDuration(10).AddAd(floatEmg).AddAd(emg).Records(60);
  w.AdSamples([design](int, std::int64_t k) -> double { return EmgSample(design, 64, kLength, k); });
  const std::string path = Dir.File("rat1.odf");
  w.Write(path);
  OpenAndStart(path, 0, 600);
  const std::vector<float> floats = Rec.FileConfig().ADChannels[0].FloatSamples;
  const TAutoScoreState st = Run();

  EXPECT_TRUE(Sink.StatusMentions("channel 1 (EMGF) holds 32-bit float samples"));
  ASSERT_EQ(st.Channels.size(), 1u);
  EXPECT_EQ(st.Channels[0].Index, 1);
  EXPECT_EQ(WakeSet(), (std::set<std::int64_t>{7}));
  EXPECT_EQ(Rec.FileConfig().ADChannels[0].OperationCount, 0);
  EXPECT_EQ(Rec.FileConfig().ADChannels[0].FloatSamples, floats);
}

TEST_F(AutoScoreRun, ALoneFloatChannelOfTheKindChangesNothing) {
  RecordingWriter w;
  AdChannel floatEmg = FloatChannel(64, "EMGF");
  floatEmg.channelType = ChannelTypeId::EMG;
  w.RecordDuration(10).AddAd(floatEmg).Records(60);
  const std::string path = Dir.File("rat1.odf");
  w.Write(path);
  OpenAndStart(path, 0, 600);
  const TAutoScoreState st = Run();
  EXPECT_TRUE(st.Channels.empty());
  EXPECT_TRUE(WakeSet().empty());
  const ByteVector file = ScoreFile();
  EXPECT_EQ(ByteVector(file.begin() + SlpOffset::Header, file.end()), ByteVector(60, 0));
}

TEST_F(AutoScoreRun, SeveralChannelsOfTheKindLastVerdictStandsAndAllCount) {
  Design design;
  design[10].Bursts = {3, 12};
  design[10].BurstAmplitude = 100;
  const std::string path = WriteRecording(64, kLength, 600, design, 2);
  OpenAndStart(path, 0, 600);
  std::map<int, TAutoScoreState> states;
  AutoScore(Rec, ChannelTypeId::EMG, Sink, [&](const TAutoScoreState& st) {
    if (st.AutoScorePass == 1) {
      states[1] = st;
      WakeAfterPass[1] = WakeSet();
    }
  });
  // Channel 1 calls segment 10 Wake, channel 2 (plain) NREMS: the later channel stands.
  EXPECT_TRUE(WakeAfterPass[1].empty());
  EXPECT_EQ(states[1].NremsCount, 59 + 60);
  ASSERT_EQ(states[1].Channels.size(), 2u);
  EXPECT_EQ(states[1].Channels[0].Pass1Wake[10], 1);
  EXPECT_EQ(states[1].Channels[1].Pass1Wake[10], 0);
}

TEST_F(AutoScoreRun, WindowLongerThanADayOfSegmentsGrowsTheScoreVector) {
  // 1-second segments at 8 Hz: 90000 segments. Segment 89990 has a raised mean
  // (Wake in pass 2).
  Design design;
  design[89990].Baseline = 14;
  RecordingWriter w;
  AdChannel emg;
  emg.sampleRate = 8;
  emg.channelType = ChannelTypeId::EMG;
  w.RecordDuration(10).AddAd(emg).Records(9000);
  w.AdSamples([design](int, std::int64_t k) -> double { return EmgSample(design, 8, 1, k); });
  const std::string path = Dir.File("rat1.odf");
  w.Write(path);
  OpenAndStart(path, 0, 90000, ChannelTypeId::EMG, 1);
  ASSERT_EQ(Rec.WindowSegments(), 90000);
  const TAutoScoreState st = Run();

  EXPECT_EQ(st.ScoredEnd, 90000);
  EXPECT_GE(Rec.Score().Segments.size(), 90001u);
  EXPECT_EQ(WakeSet(), (std::set<std::int64_t>{89990}));
  const ByteVector file = ScoreFile();
  ASSERT_EQ(file.size(), SlpOffset::Header + 90000);
  EXPECT_EQ(I32At(file, SlpOffset::SegmentCount), 90000);
  EXPECT_EQ(I32At(file, SlpOffset::SegmentLength), 1);
  EXPECT_EQ(file[SlpOffset::Header + 89990], 0x11);
  EXPECT_EQ(file[SlpOffset::Header + 89999], 0x22);
  EXPECT_EQ(file[SlpOffset::Header + 86400], 0x22);
}

class LongSegments : public AutoScoreRun, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(LongSegments, EverySubWindowCountsAndTheRecordKeepsItsShape) {
  // 16 Hz: sub-windows of 8 samples; a 4-sample burst of 100 peaks at 110
  // against maxima of 20 elsewhere.
  const std::int32_t L = GetParam();
  const int last = 2 * L - 1;
  Design design;
  design[3].Bursts = {last - 1, last};  // two sub-windows past the 22 the record holds
  design[3].BurstAmplitude = 100;
  design[3].BurstLength = 8;
  design[8].Bursts = {last};            // one: NREMS
  design[8].BurstAmplitude = 100;
  design[8].BurstLength = 8;
  RecordingWriter w;
  AdChannel emg;
  emg.sampleRate = 16;
  emg.channelType = ChannelTypeId::EMG;
  w.RecordDuration(1).AddAd(emg).Records(12 * L);
  w.AdSamples([design, L](int, std::int64_t k) -> double { return EmgSample(design, 16, L, k); });
  const std::string path = Dir.File("rat1.odf");
  w.Write(path);
  OpenAndStart(path, 0, 12 * L, ChannelTypeId::EMG, L);

  // Elements the run does not own keep what they hold.
  auto& recs = Rec.MutableResults().Channel(0).AutoScoreSegments;
  ASSERT_GE(recs.size(), 12u);
  for (auto& r : recs) r.Values.fill(-7.0f);
  const TAutoScoreState st = Run();

  EXPECT_EQ(WakeSet(), (std::set<std::int64_t>{3}));
  ASSERT_EQ(st.SubWindows, 2 * L);
  ASSERT_EQ(st.Channels[0].SixthLargestSubMax.size(), 12u);
  EXPECT_EQ(st.Channels[0].SixthLargestSubMax[3], 20.0f);
  using R = TADChannelConfig::TChAutoScore;
  for (std::size_t s = 0; s < 12; ++s) {
    const auto& v = recs[s].Values;
    for (int e = 0; e < 70; ++e) {
      const bool owned = e < 44 || e == R::SegmentMean || e == R::SegmentMax || e == R::SegmentMin;
      ASSERT_EQ(v[static_cast<std::size_t>(e)] == -7.0f, !owned) << "segment " << s << " element " << e;
    }
  }
  EXPECT_EQ(recs[3].Values[R::SegmentMax], 110.0f);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongSegments, ::testing::Values(12, 15, 20, 30));

// Score files whose bytes are all REMS (3) before the run.
ByteVector RemsScores(std::size_t n) { return ByteVector(n, 0x03); }

TEST_F(AutoScoreRun, WindowEndingAfterTheRecordingScoresOnlySegmentsThatHoldData) {
  // One hour and 5 seconds of data (the last segment is cut), a two-hour window.
  RecordingWriter w;
  AdChannel emg;
  emg.sampleRate = 64;
  emg.channelType = ChannelTypeId::EMG;
  w.RecordDuration(1).AddAd(emg).Records(3605);
  w.AdSamples([](int, std::int64_t k) -> double { return EmgSample({}, 64, kLength, k); });
  const std::string path = Dir.File("rat1.odf");
  w.Write(path);
  WriteFileBytes(Dir.File("rat1.slp"), ScoreFileBytes(10, RemsScores(720)));
  OpenAndStart(path, 0, 7200);
  Sink.Statuses.clear();
  const TAutoScoreState st = Run();

  EXPECT_EQ(st.ScoredEnd, 360);
  EXPECT_EQ(st.Pages, 2);
  EXPECT_EQ(Sink.Progress().size(), 2u);  // pages past the data are not visited
  const ByteVector file = ScoreFile();
  ASSERT_EQ(file.size(), SlpOffset::Header + 720);
  EXPECT_EQ(I32At(file, SlpOffset::SegmentCount), 720);
  for (std::size_t s = 0; s < 720; ++s)
    ASSERT_EQ(file[SlpOffset::Header + s], s < 360 ? 0x22 : 0x03) << "segment " << s;
}

TEST_F(AutoScoreRun, WindowEndingMidPageLeavesTheRestOfThePage) {
  const std::string path = WriteRecording(64, kLength, 3600, {});
  WriteFileBytes(Dir.File("rat1.slp"), ScoreFileBytes(10, RemsScores(400)));
  OpenAndStart(path, 0, 2500);
  const TAutoScoreState st = Run();
  EXPECT_EQ(st.ScoredEnd, 250);
  EXPECT_EQ(st.Pages, 2);
  for (std::size_t s = 0; s < 400; ++s) {
    const std::uint8_t b = Rec.Score().Segments[s].Byte;
    ASSERT_EQ(b, s < 250 ? 0x22 : 0x03) << "segment " << s;
  }
  // The header names the window; the bytes the file held past it stay.
  const ByteVector file = ScoreFile();
  ASSERT_EQ(file.size(), SlpOffset::Header + 400);
  EXPECT_EQ(I32At(file, SlpOffset::SegmentCount), 250);
  for (std::size_t s = 0; s < 400; ++s) ASSERT_EQ(file[SlpOffset::Header + s], s < 250 ? 0x22 : 0x03);
}

TEST_F(AutoScoreRun, WindowStartingLaterStillScoresFromTheRecordingsStart) {
  const std::string path = WriteRecording(64, kLength, 7200, {});
  OpenAndStart(path, 3600, 7200);
  ASSERT_EQ(Rec.ScoreWindowStart(), 360);
  Run();
  for (std::size_t s = 0; s < 720; ++s) ASSERT_EQ(Rec.Score().Segments[s].Byte, 0x22) << "segment " << s;
  EXPECT_EQ(Rec.CurrentSegment(), 0);
  EXPECT_EQ(ScoreFile().size(), SlpOffset::Header + 720);
}

TEST_F(AutoScoreRun, PartsMeasuredSideBySideGiveTheSameResult) {
  // Odd record and segment lengths: parts start inside records and their
  // first samples lean on the samples before them.
  RecordingWriter w;
  AdChannel emg;
  emg.sampleRate = 64;
  emg.channelType = ChannelTypeId::EMG;
  AdChannel emg2 = emg;
  emg2.sampleRate = 50;
  DoChannel out;
  out.sampleRate = 2;  // with the marker byte, records of 1611 bytes: every other one starts at an odd offset
  Design design = HourDesign();
  w.RecordDuration(7).AddAd(emg).AddAd(emg2).AddDo(out).Marker(true).Records(515);
  w.AdSamples([design](int c, std::int64_t k) -> double {
    return c == 0 ? EmgSample(design, 64, kLength, k) : static_cast<double>((k * 7919) % 4001 - 2000);
  });
  const std::string path = Dir.File("rat1.odf");
  w.Write(path);
  OpenAndStart(path, 0, 3600);

  const TAutoScoreState one = Run(ChannelTypeId::EMG, 1);
  const ByteVector bytesOne = ScoreFile();
  const auto recordsOne = Rec.MutableResults().Channel(1).AutoScoreSegments;
  for (int threads : {2, 3, 7}) {
    const TAutoScoreState many = Run(ChannelTypeId::EMG, threads);
    EXPECT_EQ(many.ScoredEnd, one.ScoredEnd);
    EXPECT_EQ(many.NremsMeanLevel, one.NremsMeanLevel) << threads;
    EXPECT_EQ(many.NremsMaxLevel, one.NremsMaxLevel) << threads;
    ASSERT_EQ(many.Channels.size(), 2u);
    for (std::size_t c = 0; c < 2; ++c) {
      EXPECT_EQ(many.Channels[c].Pass1Wake, one.Channels[c].Pass1Wake) << threads;
      EXPECT_EQ(many.Channels[c].SixthLargestSubMax, one.Channels[c].SixthLargestSubMax) << threads;
    }
    const auto& records = Rec.MutableResults().Channel(1).AutoScoreSegments;
    for (std::size_t s = 0; s < 360; ++s) ASSERT_EQ(records[s].Values, recordsOne[s].Values) << threads << " " << s;
    EXPECT_EQ(ScoreFile(), bytesOne) << threads;
  }
  EXPECT_EQ(one.ScoredEnd, 360);
  EXPECT_FALSE(one.Channels[0].Pass1Wake[10] == 0);  // the design's Wake segments came through
}

TEST_F(AutoScoreRun, ARecordThatCannotBeReadEndsTheRunAsAnErrorThatChangesNothing) {
  const std::string path = WriteRecording(64, kLength, 3600, {});
  WriteFileBytes(Dir.File("rat1.slp"), ScoreFileBytes(10, RemsScores(360)));
  OpenAndStart(path, 0, 3600);
  const ByteVector before = ScoreFile();
  // The file loses its last 100 seconds after it was opened.
  const std::int64_t recordBytes = 2 * 64 * 10 * 2;
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 10 * static_cast<std::uintmax_t>(recordBytes));
  const TAutoScoreState st = Run(ChannelTypeId::EMG, 3);

  ASSERT_TRUE(st.Failed());
  EXPECT_NE(st.Error.Text.find("data record 351 of " + path + " could not be read (second 3500)"), std::string::npos)
      << st.Error.Text;
  EXPECT_EQ(st.Error.Caption, kErrorCaption);
  for (std::size_t s = 0; s < 360; ++s) ASSERT_EQ(Rec.Score().Segments[s].Byte, 0x03) << s;
  EXPECT_EQ(ScoreFile(), before);
  EXPECT_FALSE(Rec.HasUnsavedScore());
}

// While the score file cannot be written (a full disk), automatic scoring is
// refused with the keys' text, however often it is asked; once the file can
// be written again it runs.
TEST_F(AutoScoreRun, IsRefusedWhileTheScoreFileCannotBeWritten) {
  const std::string path = WriteRecording(64, kLength, 600, {});
  WriteFileBytes(Dir.File("rat1.slp"), ScoreFileBytes(10, RemsScores(60)));
  OpenAndStart(path, 0, 600);
  const ByteVector before = ScoreFile();
  {
    const TWriteFault full("rat1.slp", ENOSPC);
    Rec.MutableScore().Segments[0].SetState(StateWake);
    Rec.SetScoredSegments(1);
    ASSERT_FALSE(Rec.WriteScoreFile().Stored);
    // What the failed write left (the keys' retries write the same bytes).
    const ByteVector failed = ScoreFile();
    const std::vector<std::uint8_t> held(reinterpret_cast<const std::uint8_t*>(Rec.Score().Segments.data()),
                                         reinterpret_cast<const std::uint8_t*>(Rec.Score().Segments.data()) + 60);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const TAutoScoreState st = Run();
      ASSERT_TRUE(st.Failed()) << attempt;
      EXPECT_EQ(st.Error.Text.rfind(Rec.ScoreWriteFailure() + "\nScoring stops until", 0), 0u) << st.Error.Text;
      EXPECT_EQ(std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(Rec.Score().Segments.data()),
                                          reinterpret_cast<const std::uint8_t*>(Rec.Score().Segments.data()) + 60),
                held);
      EXPECT_EQ(ScoreFile(), failed) << attempt;
    }
  }
  const TAutoScoreState st = Run();
  EXPECT_FALSE(st.Failed()) << st.Error.Text;
  EXPECT_NE(ScoreFile(), before);
}

TEST_F(AutoScoreRun, ASecondRunStartsItsStateAfresh) {
  Design design;
  design[10].Baseline = 14;
  const std::string path = WriteRecording(64, kLength, 600, design);
  OpenAndStart(path, 0, 600);
  const TAutoScoreState first = Run();
  const TAutoScoreState second = Run();
  EXPECT_EQ(first.NremsMeanLevel, second.NremsMeanLevel);
  EXPECT_EQ(first.NremsMaxLevel, second.NremsMaxLevel);
  EXPECT_EQ(WakeSet(), (std::set<std::int64_t>{10}));
}

}  // namespace
}  // namespace morvane::test
