/*
 * Turns one finished FFTSummaryRun into text tables and chart lines, reading only run.Summary and
 * run.Parameter. The results, statistics and subject tables walk states 1 to 3 as their outer
 * loop, so state 0 (ALL) is never shown. Inside that they walk groups, then subjects or blocks,
 * numbering data rows from 1 under header row 0. Each table is sized up front from the same counts
 * its loops walk. Band labels come from run.Parameter.Bands, cut to Summary.BandCount, so the band
 * table must hold at least that many entries.
 */
#include "core/common/TextFormat.h"
#include "core/summary/FFTViews.h"

#include <algorithm>
#include <cstdio>

#include "core/common/FileUtil.h"

namespace morvane {

namespace {

std::string Num(long long v) { return IntToText(v); }

// k indexes the band table directly; callers keep it below Summary.BandCount.
const TFFTBand& Band(const FFTSummaryRun& run, int k) { return run.Parameter.Bands[static_cast<std::size_t>(k)]; }

}  // namespace

// The field is padded to width 7, so 3.14159 gives "   3.14"; wider values are not cut.
std::string FFTValueText(float value) {
  return FormatText("%7.2f", static_cast<double>(value));
}

std::vector<std::string> FFTBandLabels(const FFTSummaryRun& run) {
  std::vector<std::string> labels;
  for (int k = 0; k < run.Summary.BandCount; ++k) labels.push_back(FFTBandLabel(Band(run, k)));
  return labels;
}

std::vector<std::string> FFTBlockLabels(const FFTSummaryRun& run) {
  std::vector<std::string> labels;
  // Gives "Block1" with no space, unlike the rotated results header "Block 1".
  for (int b = 1; b <= run.Summary.BlockCount; ++b) labels.push_back("Block" + Num(b));
  return labels;
}

ListTable FFTRunSettings(const FFTSummaryRun& run) {
  const TFFTSummary& m = run.Summary;
  // A negative group count is clamped to 0, leaving only the three fixed columns.
  const int G = std::max(m.GroupCount, 0);
  ListTable t(19, 3LL + G);
  t.SetCell(1, 1, "Group");
  t.SetCell(1, 2, Num(m.GroupCount));
  // Groups past Groups.size() are skipped, so their columns stay empty.
  for (int g = 0; g < G && static_cast<std::size_t>(g) < m.Groups.size(); ++g) {
    const TFFTGroup& group = m.Groups[static_cast<std::size_t>(g)];
    const int c = g + 3;
    // This column writes the 0-based index, while every other table shows g + 1.
    t.SetCell(1, c, Num(g));
    t.SetCell(2, c, group.Treatment);
    t.SetCell(3, c, Num(group.TotalChannels));
    t.SetCell(4, c, Num(group.Channel - 1));
    t.SetCell(5, c, Num(group.SubjectCount));
    if (group.Subjects.empty()) continue;
    const TFFTSubject& first = group.Subjects.front();
    // Rows 6 .. 14 are free for the states (the summary has 4).
    for (std::size_t s = 0; s < first.States.size() && s < 9; ++s)
      t.SetCell(6 + static_cast<std::int64_t>(s), c, Num(first.States[s].BlockCount));
  }
  const char* heads[] = {"Block", "State", "Data", "Bands"};
  const long long values[] = {m.BlockCount, m.StateCount, m.BandCount, run.Parameter.BandCount};
  for (int i = 0; i < 4; ++i) {
    t.SetCell(15 + i, 1, heads[i]);
    t.SetCell(15 + i, 2, Num(values[i]));
  }
  return t;
}

ListTable FFTResultsTable(const FFTSummaryRun& run, bool rotated) {
  const TFFTSummary& m = run.Summary;
  const int G = m.GroupCount, B = m.BlockCount, K = m.BandCount;
  // For example, 4 groups, 12 blocks and 10 bands give 3 x 4 x 12 = 144 data rows and 4 + 2 x 10 =
  // 24 columns normally. Rotated, they give 3 x 4 x 10 = 120 rows and 4 + 2 x 12 = 28 columns.
  const int inner = rotated ? K : B;   // rows per state and group
  const int pairs = rotated ? B : K;   // mean/SE pairs per row
  ListTable t(1 + 3LL * G * inner, 4 + 2LL * pairs);
  t.SetCell(0, 0, "Row");
  t.SetCell(0, 1, "State");
  t.SetCell(0, 2, "Group");
  t.SetCell(0, 3, rotated ? "Band" : "Block");
  const auto labels = FFTBandLabels(run);
  // Each pair takes two columns, the mean at 4 + 2p and the SE at 5 + 2p. Only the mean column
  // gets a header.
  for (int p = 0; p < pairs; ++p)
    t.SetCell(0, 4 + 2 * p, rotated ? "Block " + Num(p + 1) : labels[static_cast<std::size_t>(p)]);
  int row = 1;
  for (int s = 1; s <= 3; ++s)
    for (int g = 0; g < G; ++g) {
      const TFFTGroup& group = m.Groups[static_cast<std::size_t>(g)];
      // row is never reset, so numbering runs on across groups and states.
      for (int i = 0; i < inner; ++i, ++row) {
        t.SetCell(row, 0, Num(row));
        t.SetCell(row, 1, FFTStateName(s));
        t.SetCell(row, 2, Num(g + 1));
        t.SetCell(row, 3, rotated ? labels[static_cast<std::size_t>(i)] : Num(i + 1));
        for (int p = 0; p < pairs; ++p) {
          // Rotation only swaps which loop variable is the block and which is the band.
          const int block = rotated ? p : i, band = rotated ? i : p;
          t.SetCell(row, 4 + 2 * p, FFTValueText(group.Mean.Value(s, block, band)));
          t.SetCell(row, 5 + 2 * p, FFTValueText(group.SE.Value(s, block, band)));
        }
      }
    }
  return t;
}

ListTable FFTStatTable(const FFTSummaryRun& run) {
  const TFFTSummary& m = run.Summary;
  // Only read subjects are counted, matching the skip below. For example, 5 read subjects and 12
  // blocks give 1 + 3 x 5 x 12 = 181 rows.
  int subjects = 0;  // those the statistics use
  for (const auto& g : m.Groups)
    for (int j = 0; j < g.SubjectCount && j < static_cast<int>(g.Subjects.size()); ++j)
      subjects += g.Subjects[static_cast<std::size_t>(j)].Read ? 1 : 0;
  ListTable t(1 + 3LL * subjects * m.BlockCount, 10 + m.BandCount);
  const char* heads[] = {"Row", "State", "FileName", "Sub ID", "Treatmnet", "Treat No", "Sub No", "Block", "Hour"};
  // Headers start at column 1; column 0 is left empty.
  for (int c = 0; c < 9; ++c) t.SetCell(0, c + 1, heads[c]);
  const auto labels = FFTBandLabels(run);
  for (int k = 0; k < m.BandCount; ++k) t.SetCell(0, 10 + k, labels[static_cast<std::size_t>(k)]);
  int row = 1;
  for (int s = 1; s <= 3; ++s)
    for (int g = 0; g < m.GroupCount; ++g) {
      const TFFTGroup& group = m.Groups[static_cast<std::size_t>(g)];
      for (int j = 0; j < group.SubjectCount; ++j) {
        const TFFTSubject& subject = group.Subjects[static_cast<std::size_t>(j)];
        // An unread subject takes no row, so the Row numbers stay consecutive.
        if (!subject.Read) continue;  // left out of the statistics
        for (int b = 0; b < m.BlockCount; ++b, ++row) {
          t.SetCell(row, 1, Num(row));
          t.SetCell(row, 2, FFTStateName(s));
          t.SetCell(row, 3, subject.SpectrumFile);
          t.SetCell(row, 4, Num(subject.SubjectId));
          t.SetCell(row, 5, group.Treatment);
          t.SetCell(row, 6, Num(g + 1));
          t.SetCell(row, 7, Num(j + 1));
          t.SetCell(row, 8, Num(b + 1));
          // For block 2 of 120 minutes: (2 - 1) x 120 / 60 + 1 = 3 and 2 x 120 / 60 = 4, giving
          // "3--4".
          t.SetCell(row, 9, FFTBlockHoursLabel(b + 1, m.BlockMinutes));
          for (int k = 0; k < m.BandCount; ++k) t.SetCell(row, 10 + k, FFTValueText(subject.Value(s, b, k)));
        }
      }
    }
  return t;
}

ListTable FFTDataList(const FFTSummaryRun& run) {
  int subjects = 0;
  // Every listed subject counts here, read or not, unlike the statistics table.
  for (const auto& g : run.Summary.Groups) subjects += g.SubjectCount;
  ListTable t(1 + subjects, 5);
  const char* heads[] = {"Row", "Group", "Group ID", "File", "Subject ID"};
  for (int c = 0; c < 5; ++c) t.SetCell(0, c, heads[c]);
  int row = 1;
  for (int g = 0; g < run.Summary.GroupCount; ++g) {
    const TFFTGroup& group = run.Summary.Groups[static_cast<std::size_t>(g)];
    for (int j = 0; j < group.SubjectCount; ++j, ++row) {
      t.SetCell(row, 0, Num(row));
      t.SetCell(row, 1, group.Treatment);
      t.SetCell(row, 2, Num(g + 1));
      t.SetCell(row, 3, group.Subjects[static_cast<std::size_t>(j)].SpectrumFile);
      // The Subject ID column holds the subject's position in its group, not its SubjectId.
      t.SetCell(row, 4, Num(j + 1));
    }
  }
  return t;
}

ListTable FFTSubjectTable(const FFTSummaryRun& run, int group, int subject) {
  const TFFTSummary& m = run.Summary;
  // An out-of-range group or subject returns a default, empty table.
  if (group < 0 || group >= m.GroupCount) return {};
  const TFFTGroup& g = m.Groups[static_cast<std::size_t>(group)];
  if (subject < 0 || subject >= g.SubjectCount) return {};
  const TFFTSubject& s = g.Subjects[static_cast<std::size_t>(subject)];
  // One row per state (1 to 3) and block. Column 2, headed "Time", is never filled.
  ListTable t(1 + 3LL * m.BlockCount, 3 + m.BandCount);
  t.SetCell(0, 0, "State");
  t.SetCell(0, 1, "Block");
  t.SetCell(0, 2, "Time");
  const auto labels = FFTBandLabels(run);
  for (int k = 0; k < m.BandCount; ++k) t.SetCell(0, 3 + k, labels[static_cast<std::size_t>(k)]);
  int row = 1;
  for (int st = 1; st <= 3; ++st)
    for (int b = 0; b < m.BlockCount; ++b, ++row) {
      t.SetCell(row, 0, FFTStateName(st));
      t.SetCell(row, 1, Num(b + 1));
      for (int k = 0; k < m.BandCount; ++k) t.SetCell(row, 3 + k, FFTValueText(s.Value(st, b, k)));
    }
  return t;
}

std::vector<FFTChartLine> FFTTimeCourse(const FFTSummaryRun& run, int state, int band) {
  std::vector<FFTChartLine> lines;
  const TFFTSummary& m = run.Summary;
  // No more than kFFTMaxGroups lines are drawn, whatever the group count.
  for (int g = 0; g < m.GroupCount && g < kFFTMaxGroups; ++g) {
    FFTChartLine line;
    line.Title = "Group " + Num(g + 1);
    for (int b = 0; b < m.BlockCount; ++b) {
      // x is the block's start in hours: b = 2 with 120-minute blocks gives 4.0.
      line.X.push_back(b * static_cast<double>(m.BlockMinutes) / 60.0);
      line.Y.push_back(m.Groups[static_cast<std::size_t>(g)].Mean.Value(state, b, band));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<FFTChartLine> FFTPowerDensity(const FFTSummaryRun& run, int state, int block, double bandWidthHz) {
  std::vector<FFTChartLine> lines;
  const TFFTSummary& m = run.Summary;
  for (int g = 0; g < m.GroupCount && g < kFFTMaxGroups; ++g) {
    FFTChartLine line;
    line.Title = "Group " + Num(g + 1);
    for (int k = 0; k < m.BandCount; ++k) {
      // x comes from the band's index, not its bin limits: k = 3 with bandWidthHz = 2 gives 6.
      line.X.push_back(k * bandWidthHz);
      line.Y.push_back(m.Groups[static_cast<std::size_t>(g)].Mean.Value(state, block, k));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace morvane
