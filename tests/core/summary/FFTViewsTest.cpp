/*
 * Checks the FFT summary views against a synthetic run whose group means encode their own
 * position, s*100 + b*10 + k, so each expected cell can be worked out from state, block and band.
 * Synthetic sets the group count, the subject counts, then the state, block-minute, block and band
 * counts, and only then writes the means of states 1 to 3. The table, chart and settings builders
 * are each called on that finished run. Expected row and column counts are products of groups,
 * states, blocks and bands, and each band or block takes two saved cells in a row.
 */
#include "core/summary/FFTViews.h"

#include <gtest/gtest.h>

using namespace morvane;

namespace {

// A run of `groups` groups of two subjects, `blocks` blocks and `bands` bands
// whose group mean of state s, block b, band k is s*100 + b*10 + k.
FFTSummaryRun Synthetic(int groups, int blocks, int bands, int blockMinutes = 120) {
  FFTSummaryRun run;
  run.Parameter.BandCount = bands;
  // Band k spans 1+8k to 9+8k, so band 0 is {1, 9} and band 1 is {9, 17}; the header checks below
  // show these as 0.5-4Hz and 4.5-8Hz.
  for (int k = 0; k < bands; ++k) run.Parameter.Bands[static_cast<std::size_t>(k)] = {1 + 8 * k, 9 + 8 * k};
  TFFTSummary& m = run.Summary;
  m.SetGroupCount(groups);
  for (auto& g : m.Groups) g.SetSubjectCount(2);
  m.SetStateCount(kFFTStateCount);
  m.SetBlockMinutes(blockMinutes);
  m.SetBlockCount(blocks);
  m.SetBandCount(bands);
  for (int g = 0; g < groups; ++g) {
    auto& group = m.Groups[static_cast<std::size_t>(g)];
    group.Treatment = "T" + std::to_string(g + 1);
    for (int j = 0; j < 2; ++j) {
      group.Subjects[static_cast<std::size_t>(j)].SpectrumFile = "R" + std::to_string(j) + ".PDD";
      group.Subjects[static_cast<std::size_t>(j)].Read = true;
    }
    // Only states 1 to 3 are filled; e.g. state 2, block 1, band 3 holds 213.
    for (int s = 1; s <= 3; ++s)
      for (int b = 0; b < blocks; ++b)
        for (int k = 0; k < bands; ++k)
          group.Mean.States[static_cast<std::size_t>(s)].Blocks[static_cast<std::size_t>(b)].Values[static_cast<std::size_t>(k)] =
              static_cast<float>(s * 100 + b * 10 + k);
  }
  return run;
}

TEST(FFTViews, ResultsNormalAndRotatedLayouts) {
  const auto run = Synthetic(2, 3, 10);
  const ListTable normal = FFTResultsTable(run, false);
  // 18 data rows are 2 groups x 3 blocks x 3 states, under one heading row.
  EXPECT_EQ(normal.RowCount(), 1 + 18);
  // Two cells per band for 10 bands plus three leading cells; ColumnCount is one more than the
  // saved cells.
  EXPECT_EQ(normal.ColumnCount() - 1, 2 * 10 + 3) << "saved cells per row";
  EXPECT_EQ(normal.Cell(0, 4), "0.5-4Hz");
  EXPECT_EQ(normal.Cell(0, 5), "");
  EXPECT_EQ(normal.Cell(1, 1), "Wake");
  EXPECT_EQ(normal.Cell(4, 2), "2");                 // second group after three blocks
  // Wake is state 1, the second block is b = 1 and the fourth band is k = 3, so 100 + 10 + 3 =
  // 113; band k starts at column 4 + 2k.
  EXPECT_EQ(normal.Cell(2, 4 + 2 * 3), " 113.00");   // Wake, block 2, band 4
  const ListTable rotated = FFTResultsTable(run, true);
  // Rotated, rows run over bands instead of blocks: 2 groups x 3 states x 10 bands = 60.
  EXPECT_EQ(rotated.RowCount(), 1 + 60);
  EXPECT_EQ(rotated.ColumnCount() - 1, 2 * 3 + 3);
  EXPECT_EQ(rotated.Cell(0, 6), "Block 2");
  EXPECT_EQ(rotated.Cell(2, 3), "4.5-8Hz");
  // State 1, band k = 1, block b = 1 gives 111, in column 4 + 2*1 = 6, under the "Block 2"
  // heading.
  EXPECT_EQ(rotated.Cell(2, 6), " 111.00");          // Wake, band 2, block 2
}

TEST(FFTViews, StatListDataListAndSubjectTable) {
  const auto run = Synthetic(1, 4, 2, 30);
  const ListTable stat = FFTStatTable(run);
  // 3 states x 2 subjects x 4 blocks of 30 minutes.
  EXPECT_EQ(stat.RowCount(), 1 + 3 * 2 * 4);
  EXPECT_EQ(stat.ColumnCount(), 12);
  EXPECT_EQ(stat.Cell(0, 0), "");
  EXPECT_EQ(stat.Cell(0, 5), "Treatmnet");
  EXPECT_EQ(stat.Cell(1, 9), "1--0");
  EXPECT_EQ(stat.Cell(2, 9), "1--1");
  EXPECT_EQ(stat.Cell(3, 9), "2--1");
  EXPECT_EQ(stat.Cell(4, 9), "2--2");
  // Row 5 follows subject 0's four block rows, so it names the second subject's file.
  EXPECT_EQ(stat.Cell(5, 3), "R1.PDD");
  const ListTable data = FFTDataList(run);
  EXPECT_EQ(data.RowCount(), 3);
  EXPECT_EQ(data.Cell(2, 4), "2");
  EXPECT_EQ(FFTSubjectTable(run, 0, 2).RowCount(), 0) << "no third subject";
  // One heading row plus 3 states x 4 blocks.
  EXPECT_EQ(FFTSubjectTable(run, 0, 1).RowCount(), 1 + 12);
}

TEST(FFTViews, ChartLinesHoursAndBandWidths) {
  const auto run = Synthetic(2, 3, 4);
  const auto time = FFTTimeCourse(run, 2, 1);
  ASSERT_EQ(time.size(), 2u);
  EXPECT_EQ(time[1].Title, "Group 2");
  // X is each block's start in hours: blocks of the default 120 minutes start at 0, 2 and 4.
  EXPECT_EQ(time[0].X, (std::vector<double>{0, 2, 4}));
  // State 2, band k = 1 over blocks 0 to 2: 201, 211, 221.
  EXPECT_EQ(time[0].Y, (std::vector<double>{201, 211, 221}));
  const auto density = FFTPowerDensity(run, 3, 2, 4.0);
  // X steps by the 4.0 band width once per band; Y is state 3, block b = 2, over bands 0 to 3.
  EXPECT_EQ(density[0].X, (std::vector<double>{0, 4, 8, 12}));
  EXPECT_EQ(density[0].Y, (std::vector<double>{320, 321, 322, 323}));
  EXPECT_EQ(FFTBlockLabels(run), (std::vector<std::string>{"Block1", "Block2", "Block3"}));
}

}  // namespace

TEST(FFTViews, RunSettingsShowTheFirstSubjectsBlockCountsPerState) {
  auto run = Synthetic(3, 3, 2);
  run.Summary.Groups[0].ReadCount = 2;
  // The second group's subjects differ: only the first one's counts show.
  TFFTGroup& second = run.Summary.Groups[1];
  second.Channel = 4;
  second.TotalChannels = 6;
  // Only subject 0's 7 reaches the table (row 8, column 4); subject 1's 9 never shows.
  second.Subjects[0].States[2].BlockCount = 7;
  second.Subjects[1].States[2].BlockCount = 9;
  // The third has no subject: nothing below its subject count.
  run.Summary.Groups[2].SetSubjectCount(0);
  const ListTable t = FFTRunSettings(run);
  EXPECT_EQ(t.Cell(1, 1), "Group");
  EXPECT_EQ(t.Cell(1, 2), "3");
  struct Row {
    int row;
    const char* first;   // column 3
    const char* second;  // column 4
    const char* third;   // column 5
  };
  // Columns 3 to 5 hold groups 1 to 3. Channel 4 appears as 3 in row 4. Rows 6 to 9 give the first
  // subject's block count for states 0 to 3: 3 from SetBlockCount, except the 7 set above, and
  // empty for the group with no subject.
  const Row rows[] = {
      {1, "0", "1", "2"}, {2, "T1", "T2", "T3"}, {3, "0", "6", "0"}, {4, "-1", "3", "-1"},
      {5, "2", "2", "0"}, {6, "3", "3", ""},     {7, "3", "3", ""},  {8, "3", "7", ""},
      {9, "3", "3", ""},  {10, "", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.row);
    EXPECT_EQ(t.Cell(r.row, 3), r.first);
    EXPECT_EQ(t.Cell(r.row, 4), r.second);
    EXPECT_EQ(t.Cell(r.row, 5), r.third);
  }
  const char* heads[] = {"Block", "State", "Data", "Bands"};
  const char* values[] = {"3", "4", "2", "2"};
  // Rows 15 to 18 hold run-wide settings; Block 3 and Bands 2 match the arguments given to
  // Synthetic.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.Cell(15 + i, 1), heads[i]);
    EXPECT_EQ(t.Cell(15 + i, 2), values[i]);
  }
}
