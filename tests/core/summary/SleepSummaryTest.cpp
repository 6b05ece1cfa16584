// Sleep episode and cluster statistics: episodes, clusters and results of a
// block, reading score files (short, broken, odd states), the group statistics
// in single precision, the input read from the window's tables and the
// result tables, with the check values worked out by hand from the rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <filesystem>
#include <string>
#include <vector>

#include "core/summary/SleepSummary.h"
#include "core/summary/SleepTables.h"
#include "support/ScoreFileWriter.h"
#include "support/TempDir.h"

namespace morvane::sleep {
namespace {

using test::ByteVector;

// Reads two hex digits per byte; a trailing odd digit is dropped by the i + 1 < size test, and a
// non-hex pair makes std::stoi throw.
ByteVector FromHex(const std::string& hex) {
  ByteVector v;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) v.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return v;
}

// A run of `n` segments of state `s`.
ByteVector Seg(std::uint8_t s, int n) { return ByteVector(static_cast<std::size_t>(n), s); }
// Joins the parts in the order given, e.g. Cat({Seg(1, 3), Seg(2, 2)}) is 1 1 1 2 2.
ByteVector Cat(std::initializer_list<ByteVector> parts) {
  ByteVector v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}
// Runs each raw score byte through StateOf, so ComputeBlock gets the same state codes the file
// reader would produce.
ByteVector Mapped(const ByteVector& bytes) {
  ByteVector v;
  for (auto b : bytes) v.push_back(static_cast<std::uint8_t>(StateOf(b)));
  return v;
}

// Formats like the result tables, width 7 with two decimals, so 3.1667 and 3.17 both read "
// 3.17" and checks tolerate differences below the rounding.
std::string F(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%7.2f", v);
  return buf;
}

// The 120 hex digits give the 60 bytes the first block test checks; at 10 s a segment they make
// one 10-minute block.
const std::string kCheckHex =
    "110101020202010701020202010101020202020208020202020202010101010202020101010303030903030000000101010202020202020202022202";

// Index 0 and state 4 get no interval; w, n and r are the Wake, NREMS and REMS cluster intervals,
// counted in segments.
std::array<int, kStateCount> Clusters(int w, int n, int r) { return {0, w, n, r, 0}; }

// The 13 values of one subject as "%7.2f" texts, "inv" where not valid.
std::vector<std::string> Texts(const TSubject& s) {
  std::vector<std::string> out;
  for (int v = 0; v < kValueCount; ++v) out.push_back(s.Valid[static_cast<std::size_t>(v)] ? F(s.Values[static_cast<std::size_t>(v)]) : "inv");
  return out;
}

struct Fixture {
  test::TempDir dir;
  // Writes a score file whose header holds segLen as the segment length; the default of 10 s gives
  // 6 segments a minute.
  std::string Write(const std::string& name, const ByteVector& scores, std::int32_t segLen = 10) {
    const std::string p = dir.File(name);
    test::WriteFileBytes(p, test::ScoreFileBytes(segLen, scores));
    return p;
  }
};

// Builds one "Ctl" group with subjects numbered 1, 2, ... in path order and no delay; the default
// intervals are 3 for Wake and 18 for NREMS and REMS.
TSleepSummaryInput OneGroup(const std::vector<std::string>& paths, int analysis, int block,
                            std::array<int, kStateCount> clusters = {0, 3, 18, 18, 0}) {
  TSleepSummaryInput in;
  in.AnalysisMinutes = analysis;
  in.BlockMinutes = block;
  in.ClusterInterval = clusters;
  TSleepGroupInput g;
  g.Treatment = "Ctl";
  int k = 0;
  for (const auto& p : paths) g.Subjects.push_back({p, std::filesystem::path(p).filename().string(), "Ctl", ++k, 0});
  in.Groups.push_back(g);
  return in;
}

TEST(SleepBlock, CheckFileEpisodesAndValues) {
  TEpisodes ep;
  const ByteVector states = Mapped(FromHex(kCheckHex));
  ASSERT_EQ(states.size(), 60u);
  // 60 segments of 10 s make one 10-minute block; ep receives each episode's start and end
  // segment, and the end is exclusive.
  const TRBlock b = ComputeBlock(states, 10, Clusters(3, 18, 18), &ep);
  // Wake episodes last 3, 3, 3, 4, 3 and 3 segments: 19 segments, 190 s.
  const std::vector<int> ws = {0, 6, 12, 27, 34, 46}, we = {3, 9, 15, 31, 37, 49};
  EXPECT_EQ(ep.Start[1], ws);
  EXPECT_EQ(ep.End[1], we);
  EXPECT_EQ(ep.Start[3], std::vector<int>{37});
  EXPECT_EQ(ep.End[3], std::vector<int>{43});

  TSubject wake, nrems, rems;
  wake.TakeResults(b, 1, 10);
  nrems.TakeResults(b, 2, 10);
  rems.TakeResults(b, 3, 10);
  // Wake: 19 segments are 3.17 min over 6 episodes of 31.67 s. The next triples read 10 segments
  // over 4 episodes of 25 s, 9 segments in 1 at 90 s, and the same 9 over 2 at 45 s; 10 + 9 = 19.
  // The last value is 3.17 of 10 minutes, 31.67 %.
  EXPECT_EQ(Texts(wake), (std::vector<std::string>{F(3.17), F(6), F(31.67), F(1.67), F(4), F(25), F(1.5), F(1), F(90),
                                                   F(1.5), F(2), F(45), F(31.67)}));
  // NREMS: 32 segments are 5.33 min over 5 episodes of 64 s, 53.33 %; the other triples keep time
  // and count at 0 with their durations invalid.
  EXPECT_EQ(Texts(nrems), (std::vector<std::string>{F(5.33), F(5), F(64), F(5.33), F(5), F(64), F(0), F(0), "inv", F(0),
                                                    F(0), "inv", F(53.33)}));
  const auto r = Texts(rems);
  // The single REMS episode, segments 37 to 43, is 6 segments or 60 s; its first two triples
  // match, and it fills 10 % of the block.
  EXPECT_EQ(std::vector<std::string>(r.begin(), r.begin() + 6), (std::vector<std::string>{F(1), F(1), F(60), F(1), F(1), F(60)}));
  EXPECT_EQ(r[12], F(10));
}

TEST(SleepBlock, PartEdgeCases) {
  const std::uint8_t W = 1, N = 2, R = 3;
  struct Case {
    const char* name;
    ByteVector states;
    std::uint32_t L;
    std::vector<int> wakeStart, wakeEnd;
  };
  // Each case lists the Wake episode starts and ends in segments of the block; the ends are
  // exclusive.
  const Case cases[] = {
      {"W3 N3 W3", Cat({Seg(W, 3), Seg(N, 3), Seg(W, 3)}), 10, {0, 6}, {3, 9}},
      {"short interruptions cancel", Cat({Seg(W, 3), {N, W, N, W, N}, Seg(W, 4)}), 10, {0}, {12}},
      {"other states add up", Cat({Seg(W, 3), {N, R, N}, Seg(W, 3)}), 10, {0, 6}, {6, 9}},
      {"L = 20 starts before the block", Cat({Seg(W, 2), Seg(N, 3)}), 20, {-2}, {0}},
      {"L above 30: no episodes", Cat({Seg(W, 10)}), 40, {}, {}},
  };
  for (const Case& c : cases) {
    TEpisodes ep;
    const TRBlock b = ComputeBlock(c.states, c.L, Clusters(18, 18, 18), &ep);
    EXPECT_EQ(ep.Start[1], c.wakeStart) << c.name;
    EXPECT_EQ(ep.End[1], c.wakeEnd) << c.name;
    // 2 Wake segments of 20 s give 40 s, 0.67 min, and one 40 s episode, recorded as starting at
    // segment -2.
    if (std::string(c.name).rfind("L = 20", 0) == 0) {
      EXPECT_EQ(F(b.Result(kTime, 1)), F(0.67));
      EXPECT_EQ(F(b.Result(kDuration, 1)), F(40));
    }
    // Single N segments stay inside the episode. Wake time is 3 + 2 + 4 = 9 segments, 1.5 min, and
    // the 3 N segments still add 0.5 min to NREMS.
    if (std::string(c.name).rfind("short", 0) == 0) {
      EXPECT_EQ(b.Result(kTime, 1), 1.5);
      EXPECT_EQ(b.Result(kTime, 2), 0.5);
    }
    // With no episodes, all Wake time is out time, and the episode duration has nothing to
    // average.
    if (c.L == 40) {
      EXPECT_EQ(b.Result(kOutTime, 1), b.Result(kTime, 1));
      EXPECT_EQ(b.IsValid(kDuration, 1), 0);
    }
  }
  // All unscored: no episodes; durations invalid, times and counts valid 0.
  const TRBlock z = ComputeBlock(Seg(0, 30), 10, Clusters(18, 18, 18));
  for (int s = 1; s <= 4; ++s) {
    EXPECT_EQ(z.IsValid(kTime, s), 1);
    EXPECT_EQ(z.Result(kEpisodes, s), 0);
    for (int k : {kDuration, kOutDuration, kClusterDuration, kInDuration}) EXPECT_EQ(z.IsValid(k, s), 0);
  }
}

TEST(SleepBlock, OddStatesCountAsUnscored) {
  // 5 and 11 (5 after mod 6) and an upper nibble with 5 are unscored; 7, 8, 9 are 1, 2, 3.
  EXPECT_EQ(StateOf(0x05), 0);
  EXPECT_EQ(StateOf(0x0B), 0);
  EXPECT_EQ(StateOf(0x35), 0);
  EXPECT_EQ(StateOf(0x07), 1);
  EXPECT_EQ(StateOf(0x28), 2);
  EXPECT_EQ(StateOf(0x09), 3);
  EXPECT_EQ(StateOf(0x0F), 3);  // 15 mod 6
  // Six unscored segments, then 3 Wake: 0.5 min and one episode. 11 maps to 5, so nothing reaches
  // REMS.
  const TRBlock b = ComputeBlock(Mapped({5, 5, 5, 11, 11, 11, 1, 1, 1}), 10, Clusters(18, 18, 18));
  EXPECT_EQ(b.Result(kTime, 1), 0.5);
  EXPECT_EQ(b.Result(kTime, 3), 0);
  EXPECT_EQ(b.Result(kEpisodes, 1), 1);
}

TEST(SleepBlock, ClustersNeedThreeEpisodesAndAClosingGap) {
  const std::uint8_t W = 1, N = 2, R = 3;
  // Gaps 18, 18 then 40 with an interval of 18: one cluster of three.
  const ByteVector four = Cat({Seg(W, 3), Seg(N, 18), Seg(W, 3), Seg(N, 18), Seg(W, 3), Seg(N, 40), Seg(W, 3)});
  // Intervals count segments: gaps of 18 equal the interval and link, and the gap of 40 exceeds it
  // and closes the chain of three.
  TRBlock b = ComputeBlock(four, 10, Clusters(18, 18, 18));
  EXPECT_EQ(b.Result(kClusters, 1), 1);
  EXPECT_EQ(b.Result(kInEpisodes, 1), 2);
  EXPECT_EQ(b.Result(kOutEpisodes, 1), 2);
  EXPECT_EQ(b.Result(kClusterTime, 1), 1.5);  // 3 + 3 + 3 segments
  // Without the fourth episode the chain is still running: no cluster.
  const ByteVector three(four.begin(), four.end() - 3);
  b = ComputeBlock(three, 10, Clusters(18, 18, 18));
  EXPECT_EQ(b.Result(kClusters, 1), 0);
  EXPECT_EQ(b.IsValid(kClusterDuration, 1), 0);
  // Two linked, a long gap, three linked, a long gap: one cluster of the last three.
  const ByteVector mixed = Cat({Seg(W, 3), Seg(N, 5), Seg(W, 4), Seg(N, 30), Seg(W, 5), Seg(N, 5), Seg(W, 6), Seg(N, 5),
                               Seg(W, 7), Seg(N, 30), Seg(W, 3)});
  b = ComputeBlock(mixed, 10, Clusters(18, 18, 18));
  // Only the chain W5, W6, W7 forms a cluster; the linked pair W3, W4 does not. 5 + 6 + 7 = 18
  // segments at 10 s are 3 minutes.
  EXPECT_EQ(b.Result(kClusters, 1), 1);
  EXPECT_DOUBLE_EQ(b.Result(kClusterTime, 1), 18 / 6.0);
  // An interval of 0 links only touching episodes (Wake episodes split by other states).
  const ByteVector touching = Cat({Seg(W, 3), {N, R, N}, Seg(W, 3), {N, R, N}, Seg(W, 3), Seg(N, 20), Seg(W, 3)});
  // Episodes split by N R N end where the next begins, as in the "other states add up" case, so
  // their gap is 0 and an interval of 0 links them.
  b = ComputeBlock(touching, 10, Clusters(0, 18, 18));
  EXPECT_EQ(b.Result(kClusters, 1), 1);
  EXPECT_EQ(b.Result(kInEpisodes, 1), 2);
}

TEST(SleepBlock, EpisodeTablesGrowWithTheData) {
  ByteVector many;
  // 120000 segments: 20000 runs of 3 Wake and 20000 of 3 NREMS.
  for (int i = 0; i < 20000; ++i) {
    many.insert(many.end(), 3, 1);
    many.insert(many.end(), 3, 2);
  }
  TEpisodes ep;
  const TRBlock b = ComputeBlock(many, 4, Clusters(18, 18, 18), &ep);  // MinRun 7: none
  EXPECT_EQ(ep.Count(1), 0);
  // ep is reused, and the second call's counts replace the first's 0; at 10 s each 3-segment run
  // makes an episode.
  const TRBlock c = ComputeBlock(many, 10, Clusters(18, 18, 18), &ep);
  EXPECT_EQ(ep.Count(1), 20000);
  EXPECT_EQ(ep.Count(2), 20000);
  EXPECT_EQ(c.Result(kEpisodes, 1), 20000);
  (void)b;
}

TEST(SleepSummary, CheckFileSummaryRow) {
  Fixture fx;
  const std::string p = fx.Write("RAT1.slp", FromHex(kCheckHex));
  TSummary s;
  // A 10-minute analysis in 10-minute blocks gives one block.
  auto r = s.Run(OneGroup({p}, 10, 10));
  ASSERT_TRUE(r.Ok()) << r.Error().Text;
  EXPECT_TRUE(r.Value().Warnings.empty());
  const TSleepTable t = SummaryTable(s);
  std::string row3;
  for (int c = 1; c <= t.LastCol; ++c) row3 += t.Cells[3][static_cast<std::size_t>(c)] + ",";
  // After four label cells come pairs of a mean and a 0.00 for states 1 to 4: first times (3.17,
  // 5.33, 1.00, 0), then episode counts (6, 5, 1, 0), then durations (31.67, 64, 60, 0).
  EXPECT_EQ(row3,
            "1,Ctl,1,1,   3.17,   0.00,   5.33,   0.00,   1.00,   0.00,   0.00,   0.00,   6.00,   0.00,   5.00,   0.00,"
            "   1.00,   0.00,   0.00,   0.00,  31.67,   0.00,  64.00,   0.00,  60.00,   0.00,   0.00,   0.00,");
  // A group of one: SD and SE are 0 everywhere.
  for (int st = 1; st <= 4; ++st)
    for (int v = 0; v < kValueCount; ++v) {
      EXPECT_EQ(s.Block(0, st, 0).SD.Values[static_cast<std::size_t>(v)], 0.0f);
      EXPECT_EQ(s.Block(0, st, 0).SE.Values[static_cast<std::size_t>(v)], 0.0f);
    }
}

TEST(SleepSummary, GroupStatisticsInSinglePrecision) {
  Fixture fx;
  const std::uint8_t W = 1, N = 2;
  ByteVector alt;
  // 24 Wake-NREMS pairs: single Wake segments, which give C no Wake episode.
  for (int i = 0; i < 24; ++i) alt.insert(alt.end(), {W, N});
  const auto a = fx.Write("A.slp", Cat({Seg(W, 9), Seg(N, 51)}));
  const auto b = fx.Write("B.slp", Cat({Seg(W, 12), Seg(N, 48)}));
  const auto c = fx.Write("C.slp", Cat({alt, Seg(N, 12)}));
  TSummary s;
  // Wake minutes: A has 9 segments, 1.5; B has 12, 2; C has 24, 4.
  ASSERT_TRUE(s.Run(OneGroup({a, b, c}, 10, 10)).Ok());
  const TBlock& w = s.Block(0, 1, 0);
  EXPECT_EQ(w.N[kTime], 3);
  EXPECT_FLOAT_EQ(w.Mean.Values[kTime], 2.5f);
  // Mean (1.5 + 2 + 4) / 3 = 2.5; squared deviations 1 + 0.25 + 2.25 = 3.5 over n - 1 = 2 give SD
  // sqrt(1.75) = 1.3229 and SE 1.3229 / sqrt(3) = 0.7638.
  EXPECT_FLOAT_EQ(w.SD.Values[kTime], 1.3228756f);
  EXPECT_FLOAT_EQ(w.SE.Values[kTime], 0.7637626f);
  EXPECT_EQ(w.N[kDuration], 2);
  // Only A's 90 s and B's 120 s have a Wake episode: mean 105, SD sqrt(450) = 21.21, SE 21.21 /
  // sqrt(2) = 15.
  EXPECT_FLOAT_EQ(w.Mean.Values[kDuration], 105.0f);
  EXPECT_FLOAT_EQ(w.SD.Values[kDuration], 21.213203f);
  EXPECT_FLOAT_EQ(w.SE.Values[kDuration], 15.0f);
  // REMS: nobody has an episode; duration statistics 0 with N 0, time takes all.
  const TBlock& r = s.Block(0, 3, 0);
  EXPECT_EQ(r.N[kDuration], 0);
  EXPECT_EQ(r.Mean.Values[kDuration], 0.0f);
  EXPECT_EQ(r.N[kTime], 3);
}

TEST(SleepSummary, RoundingNeverGivesNan) {
  Fixture fx;
  std::vector<std::string> paths;
  // Three identical subjects with 7 Wake segments each have zero spread, which must format as
  // 0.00.
  for (int i = 0; i < 3; ++i) paths.push_back(fx.Write("S" + std::to_string(i) + ".slp", Cat({Seg(1, 7), Seg(2, 53)})));
  TSummary s;
  ASSERT_TRUE(s.Run(OneGroup(paths, 10, 10)).Ok());
  const TBlock& w = s.Block(0, 1, 0);
  EXPECT_EQ(FormatValue(w.SD.Values[kTime]), "   0.00");
  EXPECT_EQ(FormatValue(w.SE.Values[kTime]), "   0.00");
}

TEST(SleepSummary, BadFilesAreLeftOutWithAMessage) {
  Fixture fx;
  const auto good = fx.Write("GOOD.slp", Cat({Seg(1, 30), Seg(2, 30)}));
  // A segment length of 0.
  const auto zero = fx.Write("ZERO.slp", Seg(1, 60), 0);
  // 40 segments, short of the 60 a 10-minute analysis needs.
  const auto shortFile = fx.Write("SHORT.slp", Seg(3, 40));
  // 100 zero bytes, and below a directory named like a score file.
  const std::string headerOnly = fx.dir.File("TINY.slp");
  test::WriteFileBytes(headerOnly, ByteVector(100, 0));
  std::filesystem::create_directory(fx.dir.File("DIR.slp"));
  const std::vector<std::string> bad = {fx.dir.File("MISSING.slp"), zero, shortFile, headerOnly, fx.dir.File("DIR.slp")};
  std::vector<std::string> paths = {good};
  paths.insert(paths.end(), bad.begin(), bad.end());
  TSummary s;
  auto r = s.Run(OneGroup(paths, 10, 10));
  ASSERT_TRUE(r.Ok());
  ASSERT_EQ(r.Value().Warnings.size(), bad.size());
  for (std::size_t i = 0; i < bad.size(); ++i) {
    // Warnings come in path order, and each one names its file.
    EXPECT_NE(r.Value().Warnings[i].Text.find(bad[i]), std::string::npos) << r.Value().Warnings[i].Text;
    EXPECT_EQ(r.Value().Warnings[i].File, bad[i]);
  }
  EXPECT_TRUE(s.Groups[0].Records[0].Included);
  for (std::size_t i = 1; i < paths.size(); ++i) {
    EXPECT_FALSE(s.Groups[0].Records[i].Included);
    for (int st = 1; st <= 4; ++st)
      for (int v = 0; v < kValueCount; ++v) {
        // Never the previous subject's values.
        EXPECT_EQ(s.Block(0, st, 0).Subjects[i].Valid[static_cast<std::size_t>(v)], 0);
        EXPECT_EQ(s.Block(0, st, 0).Subjects[i].Values[static_cast<std::size_t>(v)], 0.0f);
      }
  }
  // Only the good subject counts.
  EXPECT_EQ(s.Block(0, 1, 0).N[kTime], 1);
  // The good file's 30 Wake segments at 10 s are 5 minutes.
  EXPECT_FLOAT_EQ(s.Block(0, 1, 0).Mean.Values[kTime], 5.0f);
}

TEST(SleepSummary, ReaderTakesDelayBlocksAndCountsMissingAsUnscored) {
  Fixture fx;
  // 1 minute of REMS (skipped by the delay), then Wake; the file ends early.
  const auto p = fx.Write("D.slp", Cat({Seg(3, 6), Seg(7, 9)}));
  // Traced with delay 1, analysis 2 and block 1 minute: 6 segments a block, the first 6 REMS
  // segments skipped, 9 Wake left, and 3 of the 12 needed filled with 0.
  auto r = ReadScoreStates(p, 1, 2, 1);
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.Value().SegmentsPerBlock, 6);
  EXPECT_EQ(r.Value().Missing, 3);
  EXPECT_EQ(r.Value().States, (ByteVector{1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}));
  // A block that is no whole number of segments is cut down (L = 7: 8 per minute).
  const auto q = fx.Write("E.slp", Seg(2, 20), 7);
  // 60 / 7 s = 8.57 is cut to 8 segments a minute; 2 blocks need 16 of the 20 segments.
  r = ReadScoreStates(q, 0, 2, 1);
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.Value().SegmentsPerBlock, 8);
  EXPECT_EQ(r.Value().Missing, 0);
  // A segment length of 1 s with a long analysis: refused before any allocation.
  const auto one = fx.Write("ONE.slp", Seg(2, 20), 1);
  // At 1 s a segment, 5000 minutes would need 300000 segments.
  r = ReadScoreStates(one, 0, 5000, 1440);
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.Error().Field, "SegmentLength");
  // Unsigned segment length: a huge value gives empty blocks, no crash.
  const auto h = fx.Write("H.slp", Seg(2, 20), -1);
  r = ReadScoreStates(h, 0, 2, 1);
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.Value().SegmentsPerBlock, 0);
}

// Episode lengths and cluster intervals count segments: a run takes the
// segment length most of its score files hold (the first on a tie) and leaves
// the others out, each named with both lengths.
TEST(SleepSummary, ScoreFilesOfAnotherSegmentLengthAreLeftOutAndNamed) {
  struct Case {
    std::vector<std::int32_t> lengths;
    std::vector<std::size_t> leftOut;
    std::int32_t runLength;
    std::size_t runFiles;
  };
  // Each case gives the files' segment lengths, the indexes left out, the run's length and how
  // many files share it. {10, 5} is a tie and the first length wins; {5, 5, 10, 5} keeps 5 from 3
  // of the 4 files.
  const Case cases[] = {
      {{10, 10, 5}, {2}, 10, 2},
      {{5, 10, 10}, {0}, 10, 2},
      {{10, 5}, {1}, 10, 1},
      {{5, 5, 10, 5}, {2}, 5, 3},
      {{10, 10}, {}, 10, 2},
  };
  for (const Case& c : cases) {
    Fixture fx;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < c.lengths.size(); ++i)
      paths.push_back(fx.Write("S" + std::to_string(i) + ".slp", Seg(2, 120), c.lengths[i]));
    TSummary s;
    auto r = s.Run(OneGroup(paths, 10, 10));
    ASSERT_TRUE(r.Ok());
    const auto& warnings = r.Value().Warnings;
    ASSERT_EQ(warnings.size(), c.leftOut.size());
    for (std::size_t k = 0; k < c.leftOut.size(); ++k) {
      const std::size_t i = c.leftOut[k];
      EXPECT_EQ(warnings[k].Text, "Score file " + paths[i] + " has segments of " + std::to_string(c.lengths[i]) +
                                      " s, but " + std::to_string(c.runFiles) + " of the " +
                                      std::to_string(paths.size()) + " score files have segments of " +
                                      std::to_string(c.runLength) +
                                      " s; episodes and clusters count segments, so the subject is left out.");
      EXPECT_EQ(warnings[k].File, paths[i]);
    }
    for (std::size_t i = 0; i < paths.size(); ++i)
      EXPECT_EQ(s.Groups[0].Records[i].Included, c.lengths[i] == c.runLength) << i;
    // Every kept file is all NREMS, so N for time equals the number of kept files.
    EXPECT_EQ(s.Block(0, 2, 0).N[kTime], static_cast<int>(c.runFiles));
  }
}

// A score file that ends before its delay plus the analysis length is left
// out: the warning names it with what it holds and what is needed, the
// group's "n" and the statistics list count only the subjects used.
TEST(SleepSummary, AShortScoreFileIsLeftOutOfNAndTheStatisticsList) {
  Fixture fx;
  const auto a = fx.Write("A.slp", Seg(1, 120));
  const auto shortFile = fx.Write("SHORT.slp", Seg(2, 100));  // 16 min 40 s of the 20 needed
  const auto b = fx.Write("B.slp", Cat({Seg(1, 60), Seg(2, 60)}));
  // 20 minutes at 10 s need 120 segments; SHORT has 100, which is 1000 s.
  TSleepSummaryInput in = OneGroup({a, shortFile, b}, 20, 10);
  TSummary s;
  auto r = s.Run(in);
  ASSERT_TRUE(r.Ok());
  ASSERT_EQ(r.Value().Warnings.size(), 1u);
  EXPECT_EQ(r.Value().Warnings[0].Text,
            "Score file " + shortFile +
                " holds 100 segments (0 h 16 min 40 s); its delay plus the analysis length need 120 segments "
                "(0 h 20 min): the subject is left out.");
  EXPECT_EQ(r.Value().Warnings[0].File, shortFile);
  EXPECT_FALSE(s.Groups[0].Records[1].Included);
  // SubjectCount counts only the two files used.
  EXPECT_EQ(s.Groups[0].SubjectCount, 2);
  EXPECT_EQ(s.Block(0, 1, 0).N[kTime], 2);
  EXPECT_EQ(SummaryTable(s).Cells[3][3], "2");  // "n"
  // The statistics list: 2 subjects x 2 blocks in each of the four sections.
  const TSleepTable list = StatListTable(s);
  int rows = 0;
  for (const auto& row : list.Cells) {
    // Subject rows are found by the file name in column 2.
    if (row.size() > 2 && (row[2] == "A.slp" || row[2] == "B.slp")) ++rows;
    if (row.size() > 2) EXPECT_NE(row[2], "SHORT.slp");
  }
  EXPECT_EQ(rows, 4 * 2 * 2);
  // With a delay the needed length grows by it.
  in.Groups[0].Subjects[0].DelayMinutes = 10;
  ASSERT_TRUE(s.Run(in).Ok());
  EXPECT_EQ(s.Groups[0].SubjectCount, 1);
}

TEST(SleepSummary, RunRefusesBadSettingsAndChangesNothing) {
  struct Case {
    int analysis, block, groups, cluster;
    const char* text;
  };
  // The first case shows the block length is checked before the analysis length. 44639 one-minute
  // blocks exceed 5000. Two empty groups pass every setting check but hold no score file.
  const Case cases[] = {
      {0, 0, 1, 3, "Block length should be greater than 0 minutes"},
      {0, 10, 1, 3, "Analysis length should be greater than 0 minutes"},
      {10, 0, 1, 3, "Block length should be greater than 0 minutes"},
      {30, 60, 1, 3, "Analysis length (30 minutes) is shorter than one block (60 minutes)"},
      {60, 60, 9, 3, "Total number of treatment should be from 1 to 8 (it is 9)"},
      {60, 60, 0, 3, "Total number of treatment should be from 1 to 8 (it is 0)"},
      {60, 60, 1, -1, "Cluster interval of Wake should not be negative (it is -1)"},
      {44639, 1, 1, 3, "Too many blocks: 44639 (at most 5000); choose longer blocks"},
      {60, 60, 2, 3,
       "No score files to summarise: add them on the \"File\" page (\"Add\") and give each its group in \"Index\""},
  };
  for (const Case& c : cases) {
    TSleepSummaryInput in;
    in.AnalysisMinutes = c.analysis;
    in.BlockMinutes = c.block;
    in.Groups.resize(static_cast<std::size_t>(c.groups));
    in.ClusterInterval[1] = c.cluster;
    TSummary s;
    // 77 is a marker: a refused run must leave BlockCount untouched.
    s.BlockCount = 77;
    auto r = s.Run(in);
    ASSERT_FALSE(r.Ok()) << c.text;
    EXPECT_EQ(r.Error().Text, c.text);
    EXPECT_EQ(s.BlockCount, 77);
  }
}

TEST(SleepSummary, ManyBlocksAndGroupsAndCancel) {
  Fixture fx;
  // 2 hours: first hour Wake, second NREMS; analysis 1 day 0 h 50 min worth of
  // a shorter file is refused per subject, so use 2 hours and 1-hour blocks.
  const auto a = fx.Write("A.slp", Cat({Seg(1, 360), Seg(2, 360)}));
  TSleepSummaryInput in = OneGroup({a}, 120, 60);
  // Group 2's 60-minute delay skips the Wake hour and leaves one of the two hours needed, so its
  // file is left out with a warning.
  in.Groups.push_back({"Drug", {{a, "A.slp", "Drug", 7, 60}}});  // delay: only the NREMS hour, then missing
  TSummary s;
  auto r = s.Run(in);
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(s.BlockCount, 2);
  EXPECT_EQ(r.Value().Warnings.size(), 1u);  // group 2's file is short after its delay
  // Traced as Block(group, state, block): group 1's Wake block 1 is the full 60 minutes, 100 %;
  // its block 2 is the NREMS hour. Group 2 has no subject left, so its N is 0.
  EXPECT_FLOAT_EQ(s.Block(0, 1, 0).Mean.Values[kTime], 60.0f);
  EXPECT_FLOAT_EQ(s.Block(0, 1, 0).Mean.Values[kPercent], 100.0f);
  EXPECT_FLOAT_EQ(s.Block(0, 2, 1).Mean.Values[kTime], 60.0f);
  EXPECT_EQ(s.Block(1, 2, 0).N[kTime], 0);

  TProgress stop;
  // Stop is requested before the run starts, so Run returns the cancel error.
  stop.RequestStop();
  TSummary t;
  auto c = t.Run(in, &stop);
  ASSERT_FALSE(c.Ok());
  EXPECT_EQ(c.Error().Text, "The run was cancelled");
}

TEST(SleepSummary, DamagedAndHostileFilesStayWithinBounds) {
  Fixture fx;
  std::mt19937 rng(1234);
  // Segment lengths written into the files: 0, small values, 30 and 31 on either side of the "L
  // above 30" limit, and the largest signed and unsigned 32-bit values.
  const std::uint32_t lengths[] = {0, 1, 3, 4, 7, 10, 30, 31, 0x7FFFFFFF, 0xFFFFFFFF};
  std::vector<std::string> paths;
  for (int i = 0; i < 120; ++i) {
    // The first 40 files are 0 to 507 bytes; the rest are 520 to 3519 bytes of random content.
    const std::size_t size = i < 40 ? static_cast<std::size_t>(i * 13) : 520 + rng() % 3000;
    test::ByteVector bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    if (size >= 476) {
      const std::uint32_t L = lengths[rng() % std::size(lengths)];
      // Overwrites 4 bytes at kSegmentLengthOffset in host byte order.
      std::memcpy(bytes.data() + kSegmentLengthOffset, &L, 4);
    }
    const std::string p = fx.dir.File("H" + std::to_string(i) + ".slp");
    test::WriteFileBytes(p, bytes);
    paths.push_back(p);
  }
  // Delays of none, 7 minutes, and far past any file's end.
  for (int delay : {0, 7, 100000}) {
    TSleepSummaryInput in = OneGroup(paths, 60, 10);
    for (auto& subject : in.Groups[0].Subjects) subject.DelayMinutes = delay;
    TSummary s;
    auto r = s.Run(in);
    ASSERT_TRUE(r.Ok());
    for (int st = 1; st <= 4; ++st)
      for (int b = 0; b < s.BlockCount; ++b)
        for (int v = 0; v < kValueCount; ++v) {
          const TBlock& blk = s.Block(0, st, b);
          // Whatever files are kept or left out, every mean and SD must be finite and every SD
          // non-negative.
          EXPECT_TRUE(std::isfinite(blk.Mean.Values[static_cast<std::size_t>(v)]));
          EXPECT_TRUE(std::isfinite(blk.SD.Values[static_cast<std::size_t>(v)]));
          EXPECT_GE(blk.SD.Values[static_cast<std::size_t>(v)], 0.0f);
        }
  }
}

TEST(SleepTables, InputFromTheWindowTables) {
  TSleepInputRequest req;
  req.GroupCountText = "2";
  req.GroupNames = {"Ctl", "Drug"};
  req.AnalysisMinutes = 1440;
  req.BlockMinutes = 60;
  // ClusterText 0 to 2 land in ClusterInterval 1 to 3, Wake to REMS.
  req.ClusterText[0] = "3";
  req.ClusterText[1] = "0";
  req.ClusterText[2] = "18";
  const std::string longName(300, 'x');
  // Directory and file name join to the path, and the Index text picks the group. "5" and "x" give
  // subject numbers 5 and 0. The last three texts give the delay: 0, 1, 30 give 90 minutes and 1,
  // 0, 0 give 1440.
  req.Files = {{1, "A.slp", "1", "Ctl", "5", "/data", "0", "1", "30"},
               {2, "", "", "", "", "", "", "", ""},  // an empty row between file rows
               {3, longName + ".slp", "2", "Drug", "x", "/d", "1", "0", "0"}};
  auto r = BuildSleepInput(req);
  ASSERT_TRUE(r.Ok()) << r.Error().Text;
  const TSleepSummaryInput& in = r.Value();
  ASSERT_EQ(in.Groups.size(), 2u);
  ASSERT_EQ(in.Groups[0].Subjects.size(), 1u);
  EXPECT_EQ(in.Groups[0].Subjects[0].Path, "/data/A.slp");
  EXPECT_EQ(in.Groups[0].Subjects[0].DelayMinutes, 90);
  EXPECT_EQ(in.Groups[0].Subjects[0].SubjectNumber, 5);
  EXPECT_EQ(in.Groups[1].Subjects[0].FileName, longName + ".slp");  // any length
  EXPECT_EQ(in.Groups[1].Subjects[0].SubjectNumber, 0);
  EXPECT_EQ(in.Groups[1].Subjects[0].DelayMinutes, 1440);
  EXPECT_EQ(in.ClusterInterval[2], 0);  // zero is stored
  EXPECT_EQ(in.ClusterInterval[1], 3);

  struct Case {
    const char* what;
    std::function<void(TSleepInputRequest&)> change;
    std::string text;
  };
  // Each case changes one text; errors in a file row name the row and its file name.
  const std::vector<Case> cases = {
      {"index 3", [](auto& q) { q.Files[0].Index = "3"; }, "Row 1 (A.slp): Index '3' names no group (1 to 2)"},
      {"empty index", [](auto& q) { q.Files[0].Index = ""; }, "Row 1 (A.slp): Index '' names no group (1 to 2)"},
      {"group count 9", [](auto& q) { q.GroupCountText = "9"; }, "Total number of treatment should be from 1 to 8 (it is 9)"},
      {"group count text", [](auto& q) { q.GroupCountText = "four"; },
       "Total number of treatment: 'four' is not a valid integer value"},
      {"delay", [](auto& q) { q.Files[2].DelayHours = "1.5"; },
       "Row 3 (" + longName + ".slp): Delay (h) '1.5' is not a valid delay (a whole number from 0)"},
      {"negative cluster", [](auto& q) { q.ClusterText[2] = "-2"; }, "Cluster interval of REMS should not be negative (it is -2)"},
      {"cluster text", [](auto& q) { q.ClusterText[0] = "3a"; }, "Cluster interval of Wake: '3a' is not a valid integer value"},
      {"analysis below a block", [](auto& q) { q.AnalysisMinutes = 30; },
       "Analysis length (30 minutes) is shorter than one block (60 minutes)"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so no change carries into the next.
    TSleepInputRequest q = req;
    c.change(q);
    auto e = BuildSleepInput(q);
    ASSERT_FALSE(e.Ok()) << c.what;
    EXPECT_EQ(e.Error().Text, c.text) << c.what;
  }
}

TEST(SleepTables, LayoutsOfTwoGroupsAndTwoBlocks) {
  Fixture fx;
  const auto a = fx.Write("A.slp", Cat({Seg(1, 180), Seg(2, 180)}));  // 30 min Wake, 30 min NREMS
  TSleepSummaryInput in = OneGroup({a, a}, 120, 60);
  in.Groups.push_back({"Drug", {{a, "A.slp", "Drug", 3, 0}}});
  in.Groups[0].Subjects[1].DelayMinutes = 0;
  const auto b = fx.Write("B.slp", Cat({Seg(1, 180), Seg(2, 180), Seg(1, 360)}));
  // Every subject now reads B: 30 min Wake, 30 min NREMS, then an hour of Wake.
  in.Groups[0].Subjects = {{b, "B.slp", "Ctl", 1, 0}, {b, "B.slp", "Ctl", 2, 0}};
  in.Groups[1].Subjects = {{b, "B.slp", "Drug", 3, 0}};
  TSummary s;
  // 120 minutes in 60-minute blocks: block 1 has 30 min Wake (50 %), block 2 has 60.
  ASSERT_TRUE(s.Run(in).Ok());
  const TSleepTable sum = SummaryTable(s);
  EXPECT_EQ(sum.LastRow, 30);
  EXPECT_EQ(sum.LastCol, 28);
  EXPECT_EQ(sum.Cells[2][1], "Regular");
  EXPECT_EQ(sum.Cells[8][1], "Out-Cluster");
  EXPECT_EQ(sum.Cells[9][1], "1");
  EXPECT_EQ(sum.Cells[26][1], "");  // the % section has no label
  EXPECT_EQ(sum.Cells[27][1], "1");
  EXPECT_EQ(sum.Cells[5][2], "Drug");
  EXPECT_EQ(sum.Cells[6][4], "2");
  EXPECT_EQ(sum.Cells[3][5], "  30.00");
  EXPECT_EQ(sum.Cells[27][5], "  50.00");  // % of block
  EXPECT_EQ(sum.Cells[0][21], "dWake");
  EXPECT_EQ(sum.Cells[2][22], "SE (sec)");

  const TSleepTable stat = StatListTable(s);
  EXPECT_EQ(stat.Cells[2][1], "Regular");
  EXPECT_EQ(stat.Cells[3][1], "1");
  EXPECT_EQ(stat.Cells[3][2], "B.slp");
  EXPECT_EQ(stat.Cells[3][4], "Ctl");
  EXPECT_EQ(stat.Cells[4][6], "1");  // hour of block 2
  // Each section ends with a count row, 3 subjects x 2 blocks, followed by one empty row.
  EXPECT_EQ(stat.Cells[8][1], "6");  // 3 subjects x 2 blocks
  EXPECT_EQ(stat.Cells[9][1], "");   // one empty row, then the next label
  EXPECT_EQ(stat.Cells[10][1], "Out-Cluster");
  EXPECT_EQ(stat.Cells[26][1], "In-Cluster");
  // Section labels sit at rows 2, 10 and 26, eight rows apart; the last section's count row is
  // LastRow 32.
  EXPECT_EQ(stat.LastRow, 32);
  EXPECT_EQ(stat.Cells[static_cast<std::size_t>(stat.LastRow)][1], "6");

  const TSleepTable graph = GraphTable(s);
  EXPECT_EQ(graph.Cells[0][0], "Block");
  EXPECT_EQ(graph.Cells[0][3], "Wake");
  EXPECT_EQ(graph.Cells[1][1], "  30.00");
  EXPECT_EQ(graph.Cells[3][1], "NREMS");
  EXPECT_EQ(graph.Cells[9][1], "");  // state 4 heading

  const TSleepTable list = DataListTable(s);
  EXPECT_EQ(list.Cells[3][1], "2");
  EXPECT_EQ(list.Cells[3][2], "Drug");
  EXPECT_EQ(list.Cells[2][3], "2");

  // Subject number 3 is the Drug subject reading B: 30 Wake minutes in block 1 and 60 in block 2.
  const TSleepTable detail = SubjectDetailTable(s, 3);
  EXPECT_EQ(detail.Title, "B.slp");
  EXPECT_EQ(detail.Cells[2][2], "  30.00");  // block 1 Wake minutes
  EXPECT_EQ(detail.Cells[3][2], "  60.00");
  // No subject has number 4: the headings remain, but the value cells stay empty.
  const TSleepTable none = SubjectDetailTable(s, 4);
  EXPECT_EQ(none.Cells[0][2], "WAKE");
  EXPECT_EQ(none.Cells[2][2], "");
}

}  // namespace
}  // namespace morvane::sleep
