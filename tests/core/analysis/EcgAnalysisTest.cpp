// Beat detection on synthetic ECGs whose beats are known by construction: a
// zero signal with R, P and T samples set at stated positions (1000 Hz, so a
// sample is a millisecond). The expected values were worked out by hand from
// the positions; the 16-Hz spline values were computed independently (exact
// rational solution of the spline's linear system).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/analysis/EcgAnalysis.h"
#include "core/dsp/CurveFit.h"
#include "support/SyntheticEcg.h"

namespace morvane {
namespace {

constexpr std::int64_t kTail = 100;  // zeros past the stretch

// A zero signal of n samples plus kTail zeros.
struct Signal {
  explicit Signal(std::int64_t n) : n(n), x(static_cast<std::size_t>(n + kTail), 0) {}
  void Set(std::int64_t i, int v) { x[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(v); }
  // A beat: R = 1000, P = 200 40 ms before, T = 300 30 ms after.
  void Beat(std::int64_t r) {
    Set(r, 1000);
    Set(r - 40, 200);
    if (r + 30 < static_cast<std::int64_t>(x.size())) Set(r + 30, 300);
  }
  TEcgAnalysis Analyse(std::int32_t fs = 1000) {
    return AnalyseEcg(x.data(), n, static_cast<std::int64_t>(x.size()), fs, fit);
  }
  std::int64_t n;
  std::vector<std::int16_t> x;
  TCurveFit fit;
};

TEST(EcgAnalysis, WindowLengthsFollowTheRate) {
  const TEcgWindows w = TEcgWindows::ForRate(1024);
  EXPECT_EQ(w.W15, 15);
  EXPECT_EQ(w.W30, 30);
  EXPECT_EQ(w.W50, 51);
  EXPECT_EQ(w.W60, 61);
  EXPECT_EQ(w.W100, 102);
  EXPECT_EQ(w.W210, 215);
  const TEcgWindows k = TEcgWindows::ForRate(1000);
  EXPECT_EQ(k.W210, 210);
  EXPECT_EQ(k.W15, 15);
}

TEST(EcgAnalysis, RegularBeatsRowsMeansAndRate) {
  Signal s(10000);
  for (int k = 0; k < 50; ++k) s.Beat(150 + 200 * k);
  const TEcgAnalysis a = s.Analyse();
  ASSERT_TRUE(a.Ok()) << a.Error;
  EXPECT_EQ(a.BeatCount, 49);
  ASSERT_EQ(a.Beats.size(), 50u);

  const std::vector<std::string> first = {"0", " 150.00", "", "", " 110.00", "", " 180.00", "", ""};
  EXPECT_EQ(EcgBeatCells(a.Beats[0]), first);
  const std::vector<std::string> row1 = {"1",       " 350.00", " 200.00", "   5.00", " 310.00",
                                         "  40.00", " 380.00", "  31.00", "  40.00"};
  EXPECT_EQ(EcgBeatCells(a.Beats[1]), row1);
  EXPECT_EQ(a.Beats[1].OnsetSample, 349);
  EXPECT_EQ(a.Beats[49].RSample, 9950);

  const std::vector<std::string> means = EcgStatsCells(a, 1);
  EXPECT_EQ(means[0], "Means");
  EXPECT_EQ(means[2], " 200.00");
  EXPECT_EQ(means[3], "   5.00");
  EXPECT_EQ(means[5], "  40.00");
  EXPECT_EQ(means[7], "  31.18");
  EXPECT_EQ(EcgRateLabel(a), "   5.00/Sec,  300.00/Min");

  // The other statistics rows: RR is constant; QT holds beat 0's 40 and 31 for
  // every later beat but the last, whose T lies past the stretch.
  EXPECT_EQ(EcgStatsCells(a, 2)[2], "   0.00");
  EXPECT_EQ(EcgStatsCells(a, 4)[7], "  40.00");
  EXPECT_EQ(EcgStatsCells(a, 5)[7], "  31.00");
  EXPECT_EQ(a.QT.Count, 49);
}

TEST(EcgAnalysis, VaryingIntervalsMeansRateAndTachogramSpline) {
  Signal s(10000);
  const int cycle[] = {180, 150, 200, 170, 130};
  std::int64_t r = 150;
  s.Beat(r);
  for (int k = 0; r + cycle[k % 5] <= 9980; ++k) s.Beat(r += cycle[k % 5]);
  ASSERT_EQ(r, 9980);
  const TEcgAnalysis a = s.Analyse();
  ASSERT_TRUE(a.Ok()) << a.Error;
  EXPECT_EQ(a.BeatCount, 59);
  const std::vector<std::string> means = EcgStatsCells(a, 1);
  EXPECT_EQ(means[2], " 166.61");
  EXPECT_EQ(means[3], "   6.13");
  EXPECT_EQ(means[5], "  40.00");
  EXPECT_EQ(means[7], "  31.15");
  EXPECT_EQ(EcgRateLabel(a), "   6.00/Sec,  360.12/Min");

  // The last R (9980) is too close to the end for a T search: it shows the
  // previous beat's T and QT, and no T - R value of its own.
  const TEcgBeat& last = a.Beats.back();
  EXPECT_FALSE(last.HasT);
  EXPECT_TRUE(last.ShowsT);
  EXPECT_EQ(EcgBeatCells(last)[6], EcgBeatCells(a.Beats[a.Beats.size() - 2])[6]);
  EXPECT_EQ(EcgBeatCells(last)[8], "");

  ASSERT_TRUE(a.SplineError.empty()) << a.SplineError;
  ASSERT_EQ(a.Resampled.size(), 1916u);
  EXPECT_DOUBLE_EQ(a.Resampled[0].Seconds, 0.1);
  EXPECT_NEAR(a.Resampled[0].RRMs, 186.257335, 1e-6);
  EXPECT_NEAR(a.Resampled[16].RRMs, 166.301277, 1e-6);
  EXPECT_NEAR(a.Resampled[50].RRMs, 201.480088, 1e-6);
  EXPECT_NEAR(a.Resampled[100].RRMs, 157.275599, 1e-6);
  EXPECT_DOUBLE_EQ(a.Resampled.back().Seconds, 1915.0 / 16 + 0.1);
  ASSERT_EQ(a.Tachogram.size(), 59u);
  EXPECT_DOUBLE_EQ(a.Tachogram[0].Seconds, 0.33);
  EXPECT_DOUBLE_EQ(a.Tachogram[0].RRMs, 180.0);
}

TEST(EcgAnalysis, SecondRPeakRefinement) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> extra;  // (sample, value)
    std::int64_t secondR;
  };
  const Case cases[] = {
      {"plain maximum", {}, 300},
      {"earlier rise above 0.8 of the candidate", {{270, 900}}, 270},
      {"a tie keeps the first", {{270, 900}, {275, 900}}, 270},
      {"rise below 0.8: the steepest fall", {{270, 700}, {290, -2000}}, 283},
  };
  for (const Case& c : cases) {
    Signal s(1000);
    for (int r = 150; r < 1000; r += 150) s.Set(r, 1000);
    for (auto [i, v] : c.extra) s.Set(i, v);
    const TEcgAnalysis a = s.Analyse();
    ASSERT_TRUE(a.Ok()) << c.name;
    ASSERT_GE(a.Beats.size(), 2u) << c.name;
    EXPECT_EQ(a.Beats[0].RSample, 150) << c.name;
    EXPECT_EQ(a.Beats[1].RSample, c.secondR) << c.name;
    EXPECT_DOUBLE_EQ(a.Beats[1].RRMs, static_cast<double>(c.secondR - 150)) << c.name;
  }
}

TEST(EcgAnalysis, FirstBeatTakesAnEarlyRiseToThreeQuartersOfTheMaximum) {
  Signal s(1000);
  s.Set(20, 500);   // below 0.75 x 1000
  s.Set(40, 800);   // the first sample above all before it and >= 750
  s.Set(60, 900);
  s.Set(180, 1000); // the first 210 ms' maximum, more than 100 ms in
  const TEcgAnalysis a = s.Analyse();
  ASSERT_TRUE(a.Ok());
  EXPECT_EQ(a.Beats[0].RSample, 40);
  EXPECT_FALSE(a.Beats[0].HasP);  // R0 is not beyond 60 ms
}

TEST(EcgAnalysis, NoRRIntervalLeavesMeansRateAndSplineEmpty) {
  Signal s(240);  // one R; no room for a second 100-ms window after it
  s.Set(150, 1000);
  const TEcgAnalysis a = s.Analyse();
  ASSERT_TRUE(a.Ok()) << a.Error;
  EXPECT_EQ(a.BeatCount, 0);
  EXPECT_EQ(a.Beats.size(), 1u);
  EXPECT_FALSE(a.HeartRate.has_value());
  EXPECT_EQ(EcgRateLabel(a), "");
  const std::vector<std::string> means = EcgStatsCells(a, 1);
  EXPECT_EQ(means[2], "");
  EXPECT_EQ(means[3], "");
  EXPECT_EQ(a.SplineError, TCurveFit::kNotDistinct);
  EXPECT_TRUE(a.Resampled.empty());
}

TEST(EcgAnalysis, OneRRIntervalStillCannotBuildTheSpline) {
  Signal s(400);
  s.Set(150, 1000);
  s.Set(300, 1000);
  const TEcgAnalysis a = s.Analyse();
  EXPECT_EQ(a.BeatCount, 1);
  EXPECT_EQ(a.SplineError, TCurveFit::kNotDistinct);
  EXPECT_EQ(EcgRateLabel(a), "   6.67/Sec,  400.00/Min");
}

TEST(EcgAnalysis, RefusedInputsGiveAMessageAndNoBeats) {
  std::vector<std::int16_t> x(5000, 0);
  for (std::size_t i = 100; i < x.size(); i += 150) x[i] = 1000;
  TCurveFit fit;
  const struct {
    std::int64_t n;
    std::int32_t fs;
    const char* text;
  } cases[] = {
      {5000, 19, "below 20 Hz"},
      {5000, 0, "below 20 Hz"},
      {209, 1000, "shorter than the detector's 210-ms window"},
      {0, 1000, "shorter than the detector's 210-ms window"},
  };
  for (const auto& c : cases) {
    const TEcgAnalysis a = AnalyseEcg(x.data(), c.n, c.n, c.fs, fit);
    EXPECT_FALSE(a.Ok());
    EXPECT_NE(a.Error.find(c.text), std::string::npos) << a.Error;
    EXPECT_TRUE(a.Beats.empty());
  }
  // 20 Hz is the lowest rate taken.
  const TEcgAnalysis low = AnalyseEcg(x.data(), 400, 400, 20, fit);
  EXPECT_TRUE(low.Ok()) << low.Error;
}

TEST(EcgAnalysis, TSearchNeverReadsPastTheReadableSamples) {
  // The T window of a beat near the end may look past the stretch, but only
  // into samples the caller says are valid: here none.
  std::vector<std::int16_t> x(1000, 0);
  for (int r = 150; r < 1000; r += 200) x[static_cast<std::size_t>(r)] = 1000;
  x[940] = 1000;  // its T window reaches 2 samples past the end
  TCurveFit fit;
  const TEcgAnalysis a = AnalyseEcg(x.data(), 1000, 1000, 1000, fit);
  ASSERT_TRUE(a.Ok());
  ASSERT_TRUE(a.Beats.back().HasT);
  for (const TEcgBeat& b : a.Beats) {
    if (b.HasT) {
      EXPECT_LT(b.TSample, 1000);
    }
  }
}

TEST(EcgAnalysis, StopRequestEndsTheAnalysis) {
  Signal s(100000);
  for (int r = 150; r < 100000; r += 200) s.Beat(r);
  TProgress progress;
  progress.RequestStop();
  const TEcgAnalysis a = AnalyseEcg(s.x.data(), s.n, s.n, 1000, s.fit, {}, &progress);
  EXPECT_TRUE(a.Stopped);
  EXPECT_GT(a.BeatCount, 0);
  EXPECT_LT(a.BeatCount, 100);
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

TEST(EcgAnalysis, ShapedEcgWithNoiseFindsEveryBeatNearItsRPeak) {
  // P, QRS and T waves with baseline wander and noise; RR 170-190 ms.
  const test::SyntheticEcg ecg(1000, {170, 180, 190, 180});
  // The stretch ends 90 ms after an R peak: no 100-ms search window is left
  // after it (a partial window at the end would take whatever lies there).
  const std::int64_t n = ecg.RPeakMs(665) + 90;
  std::vector<std::int16_t> x(static_cast<std::size_t>(n + kTail));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<std::int16_t>(std::lround(ecg.Sample(static_cast<std::int64_t>(i))));
  TCurveFit fit;
  const TEcgAnalysis a = AnalyseEcg(x.data(), n, n + kTail, 1000, fit);
  ASSERT_TRUE(a.Ok()) << a.Error;
  std::int64_t beats = 0;
  while (ecg.RPeakMs(beats) < n) ++beats;
  ASSERT_EQ(static_cast<std::int64_t>(a.Beats.size()), beats);
  for (std::size_t k = 0; k < a.Beats.size(); ++k) {
    EXPECT_NEAR(a.Beats[k].RSample, ecg.RPeakMs(static_cast<std::int64_t>(k)), 3) << "beat " << k;
    if (k > 0 && a.Beats[k].HasP) {
      EXPECT_NEAR(a.Beats[k].PRMs, 40.0, 8.0) << "beat " << k;
    }
  }
  EXPECT_NEAR(*a.RR.Mean, 180.0, 0.5);
  EXPECT_NEAR(*a.HeartRate, 1000.0 / 180.0, 0.01);
  EXPECT_TRUE(a.SplineError.empty());
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

TEST(EcgAnalysis, GridTableAndSavedTexts) {
  Signal s(1000);
  for (int r = 150; r < 1000; r += 200) s.Beat(r);
  const TEcgAnalysis a = s.Analyse();
  const auto table = EcgGridTable(a);
  ASSERT_EQ(table.size(), 6u + a.Beats.size());
  for (const auto& row : table) EXPECT_EQ(row.size(), static_cast<std::size_t>(kEcgGridColumns));
  EXPECT_EQ(table[0][7], "QT(ms)");
  EXPECT_EQ(table[5][0], "Min");
  EXPECT_EQ(table[7][1], " 350.00");

  const std::string tacho = EcgTachogramText(a);
  EXPECT_EQ(tacho.substr(0, tacho.find('\n')), "Seconds,RR(ms),Spline Seconds,Spline RR(ms)");
  EXPECT_NE(tacho.find("\n0.3500,200.00,0.1000,"), std::string::npos);
  EXPECT_EQ(std::count(tacho.begin(), tacho.end(), '\n'), 1 + 1916);

  const std::string summary = EcgSummaryText(a);
  EXPECT_EQ(summary.substr(0, summary.find('\n')), "Cycle,QRS(ms),RR(ms),Rate,P(ms),PR(ms),T(ms),QT(ms),,");
  EXPECT_NE(summary.find("\n1, 350.00, 200.00,   5.00, 310.00,  40.00, 380.00,  31.00,  40.00,\n"), std::string::npos);

  const std::int16_t x[] = {5, -7, 1000};
  EXPECT_EQ(EcgSamplesText(x, 3, 1000), "Seconds,ECG\n0.0000,5\n0.0010,-7\n0.0020,1000\n");
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

TEST(EcgAnalysis, ACutOffSearchWindowAtTheEndAddsNoBeat) {
  // Beats every 180 ms; the stretch ends 140 ms after the last R inside it,
  // before the next R (at +180). The samples after the stretch are valid.
  const test::SyntheticEcg ecg(1000, {180});
  const std::int64_t n = ecg.RPeakMs(20) + 140;
  std::vector<std::int16_t> x(static_cast<std::size_t>(n + 400));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<std::int16_t>(std::lround(ecg.Sample(static_cast<std::int64_t>(i))));
  TCurveFit fit;
  const TEcgAnalysis a = AnalyseEcg(x.data(), n, n + 400, 1000, fit);
  ASSERT_EQ(a.Beats.size(), 21u);
  EXPECT_NEAR(a.Beats.back().RSample, ecg.RPeakMs(20), 3);
  EXPECT_NEAR(*a.RR.Min, 180.0, 3.0);
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

TEST(EcgAnalysis, AnySignalGivesBeatsInsideTheStretchInOrder) {
  // Noise of full 16-bit range, extreme constants and short stretches at
  // several rates: R peaks strictly increase inside [0, n), P and T peaks lie
  // in the readable samples, intervals are positive.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  for (const std::int32_t fs : {20, 21, 128, 500, 1000, 1024, 4000}) {
    for (const int kind : {0, 1, 2, 3}) {
      const std::int64_t n = TEcgWindows::ForRate(fs).W210 + static_cast<std::int64_t>(next() % (fs * 3 + 1));
      const std::int64_t readable = n + static_cast<std::int64_t>(next() % 50);
      std::vector<std::int16_t> x(static_cast<std::size_t>(readable));
      for (auto& v : x) {
        v = kind == 0   ? static_cast<std::int16_t>(next() >> 16)
            : kind == 1 ? std::int16_t{-32768}
            : kind == 2 ? std::int16_t{32767}
                        : static_cast<std::int16_t>((next() >> 16) % 3 == 0 ? 32767 : -32768);
      }
      TCurveFit fit;
      const TEcgAnalysis a = AnalyseEcg(x.data(), n, readable, fs, fit);
      ASSERT_TRUE(a.Ok()) << a.Error;
      std::int64_t last = -1;
      for (const TEcgBeat& b : a.Beats) {
        EXPECT_GT(b.RSample, last) << "fs " << fs << " kind " << kind;
        EXPECT_LT(b.RSample, n);
        last = b.RSample;
        if (b.HasP) {
          EXPECT_GE(b.PSample, 0);
          EXPECT_LT(b.PSample, b.RSample);
        }
        if (b.HasT) {
          EXPECT_GT(b.TSample, b.RSample - 1);
          EXPECT_LT(b.TSample, readable);
        }
        if (b.Cycle > 0) {
          EXPECT_GT(b.RRMs, 0.0);
        }
      }
      EXPECT_EQ(a.BeatCount, static_cast<int>(a.Beats.size()) - 1);
    }
  }
}

}  // namespace
}  // namespace morvane
