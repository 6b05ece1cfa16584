#include "core/lists/ListLayouts.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/common/Errors.h"

using namespace morvane;

namespace {

int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(ScoreList, SegmentsBeyondOneDayStartASecondBlock) {
  std::vector<std::uint8_t> segments(8641, 0x02);
  segments[8640] = 0x03;
  ListTable t;
  ShowScoreBytes(t, segments, 10, false);
  EXPECT_EQ(t.RowCount(), 8641);
  EXPECT_EQ(t.ColumnCount(), 9);
  EXPECT_EQ(t.Cell(0, 0), "Segments");
  EXPECT_EQ(t.Cell(0, 1), "Hour");
  EXPECT_EQ(t.Cell(0, 2), "n");
  EXPECT_EQ(t.Cell(0, 3), "State (d1)");
  EXPECT_EQ(t.Cell(0, 4), "State (d2)");
  EXPECT_EQ(t.Cell(0, 5), "");
  EXPECT_EQ(t.Cell(8640, 3), "2");
  EXPECT_EQ(t.Cell(8640, 0), "8640");
  EXPECT_EQ(t.Cell(8640, 1), "24");
  EXPECT_EQ(t.Cell(8640, 2), "360");
  EXPECT_EQ(t.Cell(1, 4), "3");  // the one segment of day 2
  EXPECT_EQ(t.Cell(2, 4), "");
  EXPECT_EQ(t.Cell(1, 0), "1");
  EXPECT_EQ(t.Cell(1, 1), "1");
  EXPECT_EQ(t.Cell(1, 2), "1");
}

TEST(ScoreList, HourAndNFollowTheSegmentLength) {
  std::vector<std::uint8_t> segments(300, 0x01);
  ListTable t;
  ShowScoreBytes(t, segments, 30, false);  // 120 segments per hour
  EXPECT_EQ(t.Cell(120, 1), "1");
  EXPECT_EQ(t.Cell(120, 2), "120");
  EXPECT_EQ(t.Cell(121, 1), "2");
  EXPECT_EQ(t.Cell(121, 2), "1");
  EXPECT_EQ(t.Cell(300, 1), "3");
  EXPECT_EQ(t.Cell(301, 0), "");
}

TEST(ScoreList, AutoScoreShowsTheUpperHalfOfTheScoreByte) {
  const std::vector<std::uint8_t> segments = {0x02, 0x70, 0x80, 0x90, 0x13};
  ListTable manual, automatic;
  ShowScoreBytes(manual, segments, 10, false);
  ShowScoreBytes(automatic, segments, 10, true);
  const char* m[] = {"2", "0", "0", "0", "3"};
  const char* a[] = {"0", "1", "2", "3", "1"};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(manual.Cell(k + 1, 3), m[k]) << k;
    EXPECT_EQ(automatic.Cell(k + 1, 3), a[k]) << k;
  }
}

TEST(ScoreList, TheTableGrowsWhenBlocksNeedMoreThanNineColumns) {
  std::vector<std::uint8_t> segments(8640 * 6 + 1, 0x01);
  ListTable t;
  ShowScoreBytes(t, segments, 10, false);
  EXPECT_EQ(t.ColumnCount(), 10);
  EXPECT_EQ(t.Cell(0, 9), "State (d7)");
  EXPECT_EQ(t.Cell(1, 9), "1");

  std::vector<OldScoreRecord> old(8640 * 2 + 5);
  ShowOldScores(t, old, true, 34.0, 37.0);  // three blocks of three columns
  EXPECT_EQ(t.ColumnCount(), 12);
  EXPECT_EQ(t.Cell(0, 9), "State (d3)");
  EXPECT_EQ(t.Cell(0, 10), "Temp (d3)");
}

TEST(OldScoreList, ThousandSegmentsRunOverThreeHours) {
  std::vector<OldScoreRecord> old(1000);
  for (int k = 0; k < 1000; ++k) old[k] = {static_cast<std::uint16_t>((k % 10) << 4), 36.0f + 0.5f * (k % 3)};
  ListTable t;
  ShowOldScores(t, old, false, 0, 0);
  EXPECT_EQ(t.Cell(0, 3), "State (d1)");
  EXPECT_EQ(t.Cell(0, 4), "Temp (d1)");
  EXPECT_EQ(t.Cell(0, 5), "");
  EXPECT_EQ(t.Cell(1, 1), "1");
  EXPECT_EQ(t.Cell(360, 2), "360");
  EXPECT_EQ(t.Cell(361, 1), "2");
  EXPECT_EQ(t.Cell(361, 2), "1");
  EXPECT_EQ(t.Cell(1000, 1), "3");
  EXPECT_EQ(t.Cell(1000, 2), "280");
  EXPECT_EQ(t.Cell(1001, 0), "");
  EXPECT_EQ(t.Cell(8, 3), "1");  // 7 mod 6
  EXPECT_EQ(t.Cell(1, 4), "   36.0");
  EXPECT_EQ(t.Cell(2, 4), "   36.5");
  EXPECT_EQ(t.Cell(2, 5), "");
}

TEST(OldScoreList, CorrectKeepsTemperaturesWithinTheLimitsBothEndsIncluded) {
  const float temps[] = {33.9f, 34.0f, 35.5f, 37.0f, 37.1f, -1.0f};
  std::vector<OldScoreRecord> old;
  for (float v : temps) old.push_back({0x10, v});
  ListTable t;
  ShowOldScores(t, old, true, 34.0, 37.0);
  EXPECT_EQ(t.Cell(0, 5), "");  // the third column of a block has no header
  const char* kept[] = {"", "   34.0", "   35.5", "   37.0", "", ""};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(t.Cell(k + 1, 5), kept[k]) << temps[k];
    EXPECT_FALSE(t.Cell(k + 1, 4).empty());
  }
  EXPECT_EQ(t.Cell(6, 4), "   -1.0");
}

TEST(SEFList, LayoutRowsAndValues) {
  ListTable t;
  PrepareSEFList(t, 1000, 10, true);
  EXPECT_EQ(t.RowCount(), 1001);
  const char* headers[] = {"Segments", "Hour", "n", "State", "SEF50", "SEF75", "SEF90", "SEF95"};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(t.Cell(0, c), headers[c]);
  EXPECT_EQ(t.Cell(361, 1), "2");
  EXPECT_EQ(t.Cell(361, 2), "1");
  SetSEFCells(t, 0, {10.0f, 10.0f, 10.5f, 10.5f});
  SetStateCell(t, 0, 2);
  EXPECT_EQ(t.Cell(1, 3), "2");
  EXPECT_EQ(t.Cell(1, 4), "10");
  EXPECT_EQ(t.Cell(1, 6), "10.5");

  PrepareSEFList(t, 9000, 10, true);  // hours wrap after a day
  EXPECT_EQ(t.Cell(8641, 1), "1");
  PrepareSEFList(t, 9000, 10, false);
  EXPECT_EQ(t.Cell(8641, 1), "25");
  PrepareSEFList(t, 300, 30, false);
  EXPECT_EQ(t.Cell(121, 1), "2");
  EXPECT_EQ(t.Cell(121, 2), "1");
  EXPECT_EQ(t.Cell(1, 4), "");  // the cells of the previous list are gone
}

TEST(ListTextTest, EveryCellEndsInACommaAndEmptyCellsGiveCommas) {
  ListTable t;
  std::vector<std::uint8_t> segments(3, 0x01);
  ShowScoreBytes(t, segments, 10, false);
  const std::string text = ListText(t, 8641, 4);
  EXPECT_EQ(CountLines(text), 8641);
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "Segments,Hour,n,State (d1),");
  std::getline(in, line);
  EXPECT_EQ(line, "1,1,1,1,");
  std::getline(in, line);
  std::getline(in, line);
  EXPECT_EQ(line, "3,1,3,1,");
  std::getline(in, line);
  EXPECT_EQ(line, ",,,,");
  EXPECT_EQ(text.substr(text.size() - 5), ",,,,\n");
}

TEST(ListTextTest, NumbersNeverDependOnTheLocale) {
  EXPECT_EQ(FloatText(10.5f), "10.5");
  EXPECT_EQ(FloatText(0.0f), "0");
  EXPECT_EQ(FloatText(40.0f), "40");
  EXPECT_EQ(FloatText(0.1f), "0.100000001490116");
  EXPECT_EQ(TemperatureText(36.54f), "   36.5");
  EXPECT_EQ(TemperatureText(-123.25f), " -123.2");
  EXPECT_EQ(TemperatureText(1234567.0f), "1234567.0");
}

TEST(ListTextTest, LimitTextsParseOrNameTheBadText) {
  EXPECT_DOUBLE_EQ(TextToFloat("34.0").Value(), 34.0);
  EXPECT_DOUBLE_EQ(TextToFloat(" 37 ").Value(), 37.0);
  EXPECT_DOUBLE_EQ(TextToFloat("+36.5").Value(), 36.5);
  EXPECT_DOUBLE_EQ(TextToFloat("-1e1").Value(), -10.0);
  for (const char* bad : {"", "  ", "abc", "34,0", "3 4", "+-3", "nan", "inf", "1e999"}) {
    const TResult<double> read = TextToFloat(bad);
    ASSERT_FALSE(read) << "'" << bad << "' parsed";
    EXPECT_EQ(read.Error().Text, std::string("'") + bad + "' is not a valid floating point value");
  }
}

TEST(ListTableTest, OutOfRangeCellsAreIgnoredAndResizeKeepsCells) {
  ListTable t(3, 3);
  t.SetCell(1, 1, "x");
  t.SetCell(5, 1, "y");
  t.SetCell(-1, 0, "y");
  EXPECT_EQ(t.Cell(5, 1), "");
  t.Resize(4, 5);
  EXPECT_EQ(t.Cell(1, 1), "x");
  t.Resize(2, 2);
  EXPECT_EQ(t.Cell(1, 1), "x");
  t.ClearCells();
  EXPECT_EQ(t.Cell(1, 1), "");
  EXPECT_EQ(t.RowCount(), 2);
}

// A day-sized list with a few rows written: rows past the last written read
// empty, a shrink drops the rows outside, a grow brings them back empty and a
// reset empties everything.
TEST(ListTableTest, SparseRowsReadEmptyThroughResizesAndResets) {
  ListTable t(kScoreListRows, kListColumns);
  t.SetCell(3, 2, "a");
  t.SetCell(0, 8, "h");
  EXPECT_EQ(t.Cell(3, 2), "a");
  EXPECT_EQ(t.Cell(2, 2), "");
  EXPECT_EQ(t.Cell(kScoreListRows - 1, 8), "");
  EXPECT_EQ(ListText(t, 5, 3), ",,,\n,,,\n,,,\n,,a,\n,,,\n");
  t.Resize(2, kListColumns);
  t.Resize(kScoreListRows, kListColumns);
  EXPECT_EQ(t.Cell(3, 2), "");
  EXPECT_EQ(t.Cell(0, 8), "h");
  t.SetCell(kScoreListRows - 1, 0, "last");
  EXPECT_EQ(t.Cell(kScoreListRows - 1, 0), "last");
  t.Resize(kScoreListRows, 3);
  EXPECT_EQ(t.Cell(kScoreListRows - 1, 0), "last");
  EXPECT_EQ(t.Cell(0, 8), "");
  t.Reset(kScoreListRows, kListColumns);
  EXPECT_EQ(t.Cell(kScoreListRows - 1, 0), "");
  EXPECT_EQ(t.RowCount(), kScoreListRows);
}

// Copies share their cells until one changes: each keeps what it had.
TEST(ListTableTest, CopiesChangeIndependently) {
  ListTable a(10, 3);
  a.SetCell(2, 1, "a");
  ListTable b = a;
  b.SetCell(2, 1, "b");
  b.SetCell(5, 0, "new");
  EXPECT_EQ(a.Cell(2, 1), "a");
  EXPECT_EQ(a.Cell(5, 0), "");
  ListTable c = a;
  a.Resize(10, 4);
  a.SetCell(2, 3, "d");
  EXPECT_EQ(c.ColumnCount(), 3);
  EXPECT_EQ(c.Cell(2, 1), "a");
  EXPECT_EQ(c.Cell(2, 3), "");
  c.ClearCells();
  EXPECT_EQ(a.Cell(2, 1), "a");
  EXPECT_EQ(b.Cell(2, 1), "b");
  EXPECT_EQ(b.Cell(5, 0), "new");
}

}  // namespace
