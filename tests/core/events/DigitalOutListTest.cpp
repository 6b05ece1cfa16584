/*
 * Tests ListDigitalOutputs, which reads a recording file, writes next to it a text list with the
 * same base name and a .Txt extension, and returns the facts that DOListGrid lays out as a table.
 * Recordings are built with RecordingWriter in a temporary directory. Each failure must leave an
 * existing list untouched and report an error with the caption "Error message". A stop requested
 * through TProgress yields Cancelled with no list file.
 */
#include "core/events/DigitalOutList.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/common/Progress.h"
#include "support/RecordingWriter.h"
#include "support/ScoreFileWriter.h"
#include "support/TempDir.h"

using namespace morvane;
using namespace morvane::test;

namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Two AD channels at rates 4 and 1 and one DO channel at rate 7, three records, and 100 extra
// bytes at the end. The DO byte k holds k mod 256, so each output line can be matched to its
// position.
RecordingWriter CheckRecording() {
  RecordingWriter w;
  w.Version(2.2f).BlockRecordDuration(10).InfoRecordDuration(5);
  w.AddAd({.sampleRate = 4}).AddAd(FloatChannel(1)).AddDo({.sampleRate = 7});
  w.DoSamples([](int, std::int64_t k) { return static_cast<std::uint8_t>(k % 256); });
  w.Records(3).TrailingBytes(100);
  return w;
}

TEST(DigitalOutList, FactsAndOneLinePerByte) {
  TempDir dir;
  const std::string path = dir.File("rat01.ODF");
  CheckRecording().Write(path);
  TProgress progress;
  const TDOListResult r = ListDigitalOutputs(path, progress);
  EXPECT_FALSE(r.Error.has_value());
  ASSERT_TRUE(r.Listed);
  // Progress counts records: 3 of 3.
  EXPECT_EQ(progress.Done(), 3);
  EXPECT_EQ(progress.Total(), 3);
  EXPECT_EQ(r.TextPath, dir.File("rat01.Txt"));
  const ListTable g = DOListGrid(r.Facts);
  // Column 1 of rows 0 to 8. The 4542 is the file's size in bytes, as the self-overwrite case
  // checks.
  const char* values[] = {"Info", "4542", "3872", "670", "190", "10", "3", "2", "1"};
  for (int row = 0; row < 9; ++row) EXPECT_EQ(g.Cell(row, 1), values[row]) << row;
  EXPECT_EQ(g.Cell(0, 0), "File Header");
  EXPECT_EQ(g.Cell(6, 0), "No. of Segments");
  EXPECT_EQ(g.Cell(0, 2), "Ch Rate");
  EXPECT_EQ(g.Cell(7, 2), "4");
  EXPECT_EQ(g.Cell(7, 3), "1");
  EXPECT_EQ(g.Cell(8, 2), "7");
  EXPECT_EQ(g.ColumnCount(), 5);

  const auto lines = Lines(r.TextPath);
  // One header line plus 3 records times 10 seconds times 7 bytes per second gives 210 output
  // lines.
  ASSERT_EQ(lines.size(), 211u);
  EXPECT_EQ(lines[0], "Hour, min, Sec, Output");
  EXPECT_EQ(lines[1], "0,0,1,0");
  EXPECT_EQ(lines[1 + 59], "0,0,60,59");
  EXPECT_EQ(lines[1 + 60], "0,1,1,60");
  EXPECT_EQ(lines.back(), "0,3,30,209");
  EXPECT_EQ(r.Lines, 210);
}

TEST(DigitalOutList, OldFileWritesTheHeaderLineOnly) {
  TempDir dir;
  RecordingWriter w;
  // A version 1.9 file gives its facts but writes nothing past the header line.
  w.Version(1.9f).RecordDuration(1).AddAd({.sampleRate = 2}).MarkerBytesWithoutFlag().Records(4);
  const std::string path = dir.File("old.ODF");
  w.Write(path);
  TProgress progress;
  const TDOListResult r = ListDigitalOutputs(path, progress);
  ASSERT_TRUE(r.Listed);
  EXPECT_EQ(r.Facts.SegmentSize, 5);
  EXPECT_EQ(r.Facts.SegmentCount, 4);
  EXPECT_EQ(Lines(r.TextPath), std::vector<std::string>{"Hour, min, Sec, Output"});
}

// Per-channel rates sit in row 7 from column 2 onward, one column per AD channel, so six AD
// channels push the grid to eight columns.
TEST(DigitalOutList, ManyChannelsWidenTheGrid) {
  TDOListFacts f;
  f.ADRates = {1, 2, 3, 4, 5, 6};
  f.DORates = {9};
  const ListTable g = DOListGrid(f);
  EXPECT_EQ(g.ColumnCount(), 8);
  EXPECT_EQ(g.Cell(7, 7), "6");
}

TEST(DigitalOutList, FailuresKeepTheExistingList) {
  TempDir dir;
  const std::string listPath = dir.File("rat.Txt");
  // This list must still read "old" after every failing case.
  WriteFileBytes(listPath, {'o', 'l', 'd', '\n'});
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* mentions;
  };
  const Case cases[] = {
      {"missing", [](const std::string&) {}, "Cannot open original data file"},
      {"shorter than its header",
       [](const std::string& p) { CheckRecording().TruncateTo(2000).Write(p); }, "Cannot open original data file"},
      {"record length 0",
       [](const std::string& p) {
         RecordingWriter w;
         w.RecordDuration(10).AddDo({.sampleRate = 0}).Records(0).TrailingBytes(50);
         w.Write(p);
       },
       "Cannot open original data file"},
      {"channels beyond the file",
       [](const std::string& p) { CheckRecording().SetInt32(1224 + 500, 40000).Write(p); }, "DOCount"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File("rat.ODF");
    // Each case reuses one file name, so the previous case's file is removed first. Otherwise the
    // "missing" case would find a file.
    std::remove(path.c_str());
    c.make(path);
    TProgress progress;
    const TDOListResult r = ListDigitalOutputs(path, progress);
    EXPECT_FALSE(r.Listed) << c.what;
    ASSERT_TRUE(r.Error.has_value()) << c.what;
    EXPECT_NE(r.Error->Text.find(c.mentions), std::string::npos) << c.what << ": " << r.Error->Text;
    EXPECT_EQ(r.Error->Caption, "Error message");
    EXPECT_EQ(Lines(listPath), std::vector<std::string>{"old"}) << c.what;
  }
  // A recording whose list would be the file itself.
  TProgress progress;
  const std::string self = dir.File("list.TXT");
  CheckRecording().Write(self);
  const TDOListResult r = ListDigitalOutputs(self, progress);
  EXPECT_FALSE(r.Listed);
  ASSERT_TRUE(r.Error.has_value());
  EXPECT_NE(r.Error->Text.find("over the file itself"), std::string::npos);
  // The recording keeps its full 4542 bytes, so no list was written over it.
  EXPECT_EQ(ReadFileBytes(self).size(), 4542u);
}

TEST(DigitalOutList, CancelWritesNothing) {
  TempDir dir;
  RecordingWriter w;
  w.RecordDuration(1).AddDo({.sampleRate = 2}).Records(500);
  const std::string path = dir.File("long.ODF");
  w.Write(path);
  TProgress progress;
  // The stop is requested before the call starts, so no record is listed and the text file is
  // never created.
  progress.RequestStop();
  const TDOListResult r = ListDigitalOutputs(path, progress);
  EXPECT_TRUE(r.Cancelled);
  EXPECT_FALSE(r.Listed);
  EXPECT_FALSE(r.Error.has_value());
  EXPECT_FALSE(std::ifstream(dir.File("long.Txt")).good());
}

}  // namespace
