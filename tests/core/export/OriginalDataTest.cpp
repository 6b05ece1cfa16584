// The original-data exports: extraction to a new original data file, header
// only, append, raw DAT, text, stimulation and special RSP texts, the
// block-dropping copy; the range rule, the refusals, and that a refused,
// failed or cancelled export leaves the previous file as it was.
#include <cerrno>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/common/FileUtil.h"
#include "core/export/OriginalData.h"
#include "core/recording/FileConfig.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"

namespace morvane {
namespace {

using test::AdChannel;
using test::DaChannel;
using test::DiChannel;
using test::DoChannel;
using test::FloatChannel;
using test::RecordingWriter;

AdChannel Int16Channel(std::int32_t rate, std::string label = "EEG", std::int32_t type = 0) {
  AdChannel c;
  c.sampleRate = rate;
  c.label = label;
  c.typeName = std::move(label);
  c.channelType = type;
  return c;
}

std::vector<std::uint8_t> ReadExported(const std::string& path) {
  File f(path, "rb");
  if (!f) return {};
  std::vector<std::uint8_t> b(static_cast<std::size_t>(f.Size()));
  if (!b.empty()) {
    EXPECT_TRUE(f.ReadExact(b.data(), b.size()));
  }
  return b;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::int32_t Int32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Asks the pass to stop once `after` units are done (from another thread, as
// a window's Cancel does).
class StopAfter {
 public:
  StopAfter(TProgress& p, std::int64_t after)
      : thread_([&p, after] {
          while (p.Done() < after) std::this_thread::yield();
          p.RequestStop();
        }) {}
  ~StopAfter() { thread_.join(); }

 private:
  std::thread thread_;
};

class OriginalDataTest : public ::testing::Test {
 protected:
  std::string Write(const RecordingWriter& w, const std::string& name = "REC.ODF") {
    const std::string path = dir_.File(name);
    w.Write(path);
    return path;
  }
  void Open(const RecordingWriter& w, const std::string& name = "REC.ODF") {
    source_ = Write(w, name);
    const TExportResult r = data_.Open(source_);
    ASSERT_TRUE(r.Ok()) << r.Error.Text;
  }
  static TExportRequest Request(std::int64_t start, std::int64_t end, std::vector<bool> checked) {
    return TExportRequest{start, end, std::move(checked)};
  }
  // No temporary file left beside the outputs.
  void ExpectNoTemporaries() {
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
      EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  }

  test::TempDir dir_;
  TOriginalData data_;
  TProgress control_;
  std::string source_;
};

// A version-1.9 file: two int16 channels at 128 Hz, 10-s records, marker bytes.
RecordingWriter OldTwoChannelFile(std::int64_t records = 5) {
  RecordingWriter w;
  w.Version(1.9f).RecordDuration(10).AddAd(Int16Channel(128, "EEG")).AddAd(Int16Channel(128, "EMG", 1));
  w.MarkerBytesWithoutFlag().Records(records);
  return w;
}

TEST_F(OriginalDataTest, OpenShowsLayoutAndBaseName) {
  Open(OldTwoChannelFile(), "rat1.odf");
  EXPECT_EQ(data_.Layout.RecordSize, 5121);
  EXPECT_EQ(data_.Layout.HeaderSize, 3744);
  EXPECT_EQ(data_.Layout.RecordCount, 5);
  EXPECT_EQ(data_.Layout.TotalSeconds, 50);
  EXPECT_EQ(data_.ChannelCount(), 2u);
  EXPECT_EQ(data_.ChannelName(1), "EMG");
  // The folder is kept as it is; the file name is upper-cased and cut.
  EXPECT_EQ(data_.BaseName, dir_.File("RAT1"));
}

TEST_F(OriginalDataTest, NewOriginalDataFileNeverSharesCompanionsWithAnotherRecording) {
  Open(OldTwoChannelFile(), "rat2.odf");
  // The stem of the source in any case is taken; so are other recordings' and
  // companion files' stems.
  EXPECT_EQ(data_.ProposedODFName(), dir_.File("RAT2-1"));
  Write(OldTwoChannelFile(1), "Rat2-1.odf");
  std::ofstream(dir_.File("rat2-2.slp")) << "x";
  EXPECT_EQ(data_.ProposedODFName(), dir_.File("RAT2-3"));
  EXPECT_EQ(data_.ODFNameClash(dir_.File("RAT2-3.ODF")), "");

  const TExportRequest request = Request(0, 20, {true, false});
  const std::string typed = dir_.File("RAT2.ODF");
  const std::string refusal = "The name RAT2.ODF cannot be used: rat2.odf in " + dir_.Path() +
                              " has the same name in another letter case, and recordings whose names differ only "
                              "in letter case would share their score, spectrum and event files. Choose another name.";
  EXPECT_EQ(data_.ODFNameClash(typed), refusal);
  TExportResult r = data_.ExtractODF(typed, request, control_);
  EXPECT_EQ(r.Status, TExportStatus::Refused);
  EXPECT_EQ(r.Error.Text, refusal);
  r = data_.WriteHeaderOnly(dir_.File("rat2-1.ODF"), request.Checked);
  EXPECT_EQ(r.Status, TExportStatus::Refused);
  EXPECT_NE(r.Error.Text.find("Rat2-1.odf in "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(typed));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("rat2-1.ODF")));

  // Another folder holds no companion of these recordings; replacing a
  // recording under its own name makes no pair either.
  const std::string other = dir_.File("other");
  std::filesystem::create_directory(other);
  EXPECT_EQ(data_.ODFNameClash(other + "/RAT2.ODF"), "");
  EXPECT_EQ(data_.ODFNameClash(dir_.File("Rat2-1.odf")), "");
  r = data_.ExtractODF(other + "/RAT2.ODF", request, control_);
  EXPECT_EQ(r.Status, TExportStatus::Done) << r.Error.Text;
}

TEST_F(OriginalDataTest, ExtractOneChannelOfOldFileCheckValues) {
  Open(OldTwoChannelFile());
  const std::string out = dir_.File("OUT.ODF");
  const TExportResult r = data_.ExtractODF(out, Request(10, 30, {false, true}), control_);
  ASSERT_TRUE(r.Ok()) << r.Error.Text;
  EXPECT_EQ(r.Records, 2);
  const auto src = ReadExported(source_);
  const auto got = ReadExported(out);
  ASSERT_EQ(got.size(), 8354u);
  EXPECT_EQ(Int32At(got, 1712), 1);  // ADCount
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 1224, src.begin()));  // recording block as read
  // The channel record is the second channel's.
  EXPECT_TRUE(std::equal(got.begin() + 2720, got.begin() + 3232, src.begin() + 2720 + 512));
  for (int r2 = 0; r2 < 2; ++r2) {
    const std::size_t from = 3744 + (1 + r2) * 5121 + 2560;
    const std::size_t to = 3232 + r2 * 2561;
    EXPECT_TRUE(std::equal(src.begin() + from, src.begin() + from + 2560, got.begin() + to)) << r2;
    EXPECT_EQ(got[to + 2560], src[3744 + (1 + r2) * 5121 + 5120]) << r2;
  }
  // The new file opens as a recording with the range's length.
  TFileConfig m;
  TRecordingConfig block;
  ASSERT_TRUE(m.Open(out, block)) << m.LastError;
  EXPECT_EQ(m.Info.ADCount, 1);
  EXPECT_EQ(m.RecordCount64, 2);
  EXPECT_EQ(m.Info.RecordCount, 2);  // stored sizes match what is in the file
  EXPECT_EQ(m.Info.Seconds, 20);
  ExpectNoTemporaries();
}

// An extracted file starts where its first record starts; the header-only
// file keeps the recording's start.
TEST_F(OriginalDataTest, ExtractedFileStartsAtItsFirstRecord) {
  RecordingWriter w = OldTwoChannelFile(40);
  w.StartDate(46000).StartTime(0.375);  // 9 December 2025, 9:00:00
  Open(w);
  const std::string out = dir_.File("OUT.ODF");
  // From 0:05:25: the record holding it starts at 0:05:20.
  ASSERT_TRUE(data_.ExtractODF(out, Request(325, 345, {true, true}), control_).Ok());
  TFileConfig m;
  TRecordingConfig block;
  ASSERT_TRUE(m.Open(out, block)) << m.LastError;
  EXPECT_EQ(m.Info.StartDate, 46000.0);
  EXPECT_EQ(std::llround(m.Info.StartTime * 86400000.0), (9 * 3600 + 320) * 1000ll);
  EXPECT_EQ(m.RecordCount64, 2);

  const std::string head = dir_.File("HEAD.ODF");
  ASSERT_TRUE(data_.WriteHeaderOnly(head, {true, false}).Ok());
  TFileConfig h;
  ASSERT_TRUE(h.Open(head, block)) << h.LastError;
  EXPECT_EQ(h.Info.StartTime, 0.375);
}

// The check list names the channels as the EDF export labels them: two
// channels labelled "EEG" are EEG1 and EEG2 in both.
TEST_F(OriginalDataTest, ChannelNamesAreDistinctAndMatchTheEdfLabels) {
  RecordingWriter w;
  w.RecordDuration(1).AddAd(Int16Channel(2, "EEG")).AddAd(Int16Channel(2, "EMG", 1)).AddAd(Int16Channel(2, "EEG"));
  w.Records(2);
  Open(w);
  ASSERT_EQ(data_.ChannelCount(), 3u);
  EXPECT_EQ(data_.ChannelName(0), "EEG1");
  EXPECT_EQ(data_.ChannelName(1), "EMG");
  EXPECT_EQ(data_.ChannelName(2), "EEG2");
  // Only the second EEG exported: it keeps its name.
  ASSERT_TRUE(data_.ExportEDF(dir_.File("OUT.EDF"), Request(0, 2, {false, true, true}), control_).Ok());
  const auto b = ReadExported(dir_.File("OUT.EDF"));
  ASSERT_GE(b.size(), 768u);
  EXPECT_EQ(std::string(b.begin() + 256, b.begin() + 288), "EMG             EEG2            ");
}

TEST_F(OriginalDataTest, RangeRuleTable) {
  struct Case {
    std::int64_t start, end, first, count;
  } cases[] = {
      {0, 5, 0, 0},      // less than one record: headers only
      {10, 30, 1, 2},    //
      {15, 39, 1, 2},    // seconds inside records
      {30, 100, 3, 2},   // past the end: clamped, never repeating the last record
      {60, 90, 5, 0},    // wholly past the end
      {0, 50, 0, 5},
  };
  for (const Case& c : cases) {
    const TRecordRange r = RangeOf(c.start, c.end, 10, 5);
    EXPECT_EQ(r.First, c.first) << c.start << "-" << c.end;
    EXPECT_EQ(r.Count, c.count) << c.start << "-" << c.end;
  }
  EXPECT_EQ(RangeOf(0, 100, 0, 5).Count, 0);  // no record length
  EXPECT_EQ(ToSeconds(1, 2, 3, 4), 86400 + 7200 + 180 + 4);
}

TEST_F(OriginalDataTest, ShortRangeWritesHeadersOnlyAndPastEndIsClamped) {
  Open(OldTwoChannelFile());
  const std::string a = dir_.File("A.ODF");
  TExportResult r = data_.ExtractODF(a, Request(0, 5, {true, false}), control_);
  ASSERT_TRUE(r.Ok()) << r.Error.Text;
  EXPECT_EQ(ReadExported(a).size(), 3232u);

  const std::string b = dir_.File("B.ODF");
  r = data_.ExtractODF(b, Request(30, 1000, {true, true}), control_);
  ASSERT_TRUE(r.Ok()) << r.Error.Text;
  EXPECT_EQ(r.Records, 2);
  const auto got = ReadExported(b);
  ASSERT_EQ(got.size(), 3744u + 2 * 5121);
  EXPECT_EQ(Int32At(got, 1224 + 616), 2);  // RecordCount as written
  const auto src = ReadExported(source_);
  EXPECT_TRUE(std::equal(src.end() - 2 * 5121, src.end(), got.begin() + 3744));
}

TEST_F(OriginalDataTest, RefusalsCreateNothingAndKeepThePreviousFile) {
  Open(OldTwoChannelFile());
  const std::string out = dir_.File("KEEP.ODF");
  {
    std::ofstream(out, std::ios::binary) << "previous";
  }
  struct Case {
    TExportRequest request;
    std::string text;
  } cases[] = {
      {Request(30, 30, {true, true}), "End Time must be greater than Start Time"},
      {Request(30, 10, {true, true}), "End Time must be greater than Start Time"},
      {Request(0, 30, {false, false}), "Check at least one channel to be extracted"},
      {Request(0, 30, {}), "Check at least one channel to be extracted"},
  };
  for (const Case& c : cases) {
    for (auto run : {&TOriginalData::ExtractODF, &TOriginalData::ExportData, &TOriginalData::ExportText,
                     &TOriginalData::ExportSpecialRSP, &TOriginalData::ExportEDF}) {
      const TExportResult r = (data_.*run)(out, c.request, control_);
      EXPECT_EQ(r.Status, TExportStatus::Refused);
      EXPECT_EQ(r.Error.Text, c.text);
      EXPECT_EQ(r.Error.Caption, "Message");
    }
  }
  EXPECT_EQ(ReadText(out), "previous");
  const std::string fresh = dir_.File("NEW.ODF");
  EXPECT_EQ(data_.ExtractODF(fresh, Request(20, 10, {true, true}), control_).Status, TExportStatus::Refused);
  EXPECT_FALSE(FileExists(fresh));

  // The open input is never an output, under any spelling of its path.
  const auto before = ReadExported(source_);
  for (const std::string& same : {source_, dir_.Path() + "/./REC.ODF"}) {
    const TExportResult r = data_.ExtractODF(same, Request(0, 30, {true, true}), control_);
    EXPECT_EQ(r.Status, TExportStatus::Refused);
    EXPECT_EQ(r.Error.Text, "The output file cannot be the open original data file");
    EXPECT_EQ(data_.AppendODF(same, Request(0, 30, {}), control_).Status, TExportStatus::Refused);
  }
  EXPECT_EQ(ReadExported(source_), before);
  ExpectNoTemporaries();
}

TEST_F(OriginalDataTest, CancelledAndFailedExportsKeepThePreviousFile) {
  RecordingWriter w;
  w.RecordDuration(1).AddAd(Int16Channel(100000)).Records(200);  // records of 200 kB: ten batches
  Open(w);
  const std::string out = dir_.File("OUT.DAT");
  {
    std::ofstream(out, std::ios::binary) << "previous";
  }
  TProgress progress;
  TExportResult r;
  {
    StopAfter stop(progress, 20);
    r = data_.ExportData(out, Request(0, 200, {true}), progress);
  }
  EXPECT_EQ(r.Status, TExportStatus::Cancelled);
  EXPECT_EQ(progress.Total(), 200);
  EXPECT_LT(progress.Done(), 200);
  EXPECT_EQ(ReadText(out), "previous");
  ExpectNoTemporaries();

  // The input loses its end after it was opened: the read fails, named.
  std::filesystem::resize_file(source_, data_.Layout.HeaderSize + 10 * data_.Layout.RecordSize + 100);
  r = data_.ExportData(out, Request(0, 200, {true}), control_);
  EXPECT_EQ(r.Status, TExportStatus::Failed);
  EXPECT_NE(r.Error.Text.find("data record 11 at offset " +
                        std::to_string(data_.Layout.HeaderSize + 10 * data_.Layout.RecordSize)),
            std::string::npos)
      << r.Error.Text;
  EXPECT_EQ(ReadText(out), "previous");

  // An output that cannot be created: the window's line, then the file and why.
  r = data_.ExportData(dir_.File("no/such/dir/OUT.DAT"), Request(0, 5, {true}), control_);
  EXPECT_EQ(r.Status, TExportStatus::Failed);
  EXPECT_EQ(r.Error.Text, "Cannot open Data File\n" + dir_.File("no/such/dir/OUT.DAT") + ": No such file or directory");
  EXPECT_EQ(r.Error.Caption, "Error message");
  r = data_.ExportEDF(dir_.File("no/such/dir/OUT.EDF"), Request(0, 5, {true}), control_);
  EXPECT_EQ(r.Error.Text, "Cannot open EDF File\n" + dir_.File("no/such/dir/OUT.EDF") + ": No such file or directory");
  // A folder where the file should be.
  std::filesystem::create_directory(dir_.File("FOLDER.EDF"));
  r = data_.ExportEDF(dir_.File("FOLDER.EDF"), Request(0, 5, {true}), control_);
  EXPECT_EQ(r.Error.Text, "Cannot open EDF File\n" + dir_.File("FOLDER.EDF") + ": it is a folder, not a file");
  EXPECT_TRUE(std::filesystem::is_directory(dir_.File("FOLDER.EDF")));
  // A disk that fills: the file and the system's reason, the previous file kept.
  {
    TWriteFault full("OUT.DAT", ENOSPC);
    r = data_.ExportData(out, Request(0, 5, {true}), control_);
  }
  EXPECT_EQ(r.Status, TExportStatus::Failed);
  EXPECT_EQ(r.Error.Text, "Cannot write " + out + ": No space left on device");
  EXPECT_EQ(ReadText(out), "previous");
  ExpectNoTemporaries();
}

TEST_F(OriginalDataTest, DigitalChannelsStepRecordsAndKeepCountsConsistent) {
  RecordingWriter w;
  w.Version(2.2f).RecordDuration(2).AddAd(Int16Channel(8, "EEG")).AddAd(FloatChannel(2)).AddAd(Int16Channel(4, "EMG", 1));
  w.AddDi(DiChannel{.sampleRate = 3}).AddDo(DoChannel{.sampleRate = 1}).AddDa(DaChannel{.sampleRate = 2});
  w.Marker(true).Records(6);
  Open(w);
  EXPECT_EQ(data_.Layout.RecordSize, w.RecordSize());
  const std::string out = dir_.File("OUT.ODF");
  TExportResult r = data_.ExtractODF(out, Request(4, 10, {false, true, true}), control_);
  ASSERT_TRUE(r.Ok()) << r.Error.Text;
  EXPECT_EQ(r.Records, 3);

  TFileConfig src, got;
  TRecordingConfig b1, b2;
  ASSERT_TRUE(src.Open(source_, b1)) << src.LastError;
  ASSERT_TRUE(got.Open(out, b2)) << got.LastError;
  EXPECT_EQ(got.Info.ADCount, 2);
  EXPECT_EQ(got.Info.DICount, 1);
  EXPECT_EQ(got.Info.DOCount, 1);
  EXPECT_EQ(got.Info.DACount, 1);
  EXPECT_EQ(got.RecordCount64, 3);
  EXPECT_EQ(got.DataSize64 % got.RecordSize64, 0);
  ASSERT_TRUE(src.SizeRecordBuffers());
  ASSERT_TRUE(got.SizeRecordBuffers());
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(src.ReadData(static_cast<std::uint32_t>(4 + 2 * i), 2), 1);
    ASSERT_EQ(got.ReadData(static_cast<std::uint32_t>(2 * i), 2), 1);
    EXPECT_EQ(got.ADChannels[0].FloatSamples, src.ADChannels[1].FloatSamples) << i;
    EXPECT_EQ(got.ADChannels[1].Samples, src.ADChannels[2].Samples) << i;
    EXPECT_EQ(got.DIChannels[0].Samples, src.DIChannels[0].Samples) << i;
    EXPECT_EQ(got.DOChannels[0].Samples, src.DOChannels[0].Samples) << i;
    EXPECT_EQ(got.MarkerByte, src.MarkerByte) << i;
  }

  // Header only: the same headers, no records.
  const std::string head = dir_.File("HEAD.ODF");
  data_.Close();
  r = data_.WriteHeaderOnly(head, {true, false, true});
  ASSERT_TRUE(r.Ok()) << r.Error.Text;
  TFileConfig h;
  TRecordingConfig b3;
  ASSERT_TRUE(h.Open(head, b3)) << h.LastError;
  EXPECT_EQ(h.Info.ADCount, 2);
  EXPECT_EQ(h.RecordCount64, 0);
  EXPECT_EQ(ReadExported(head).size(), static_cast<std::size_t>(1224 + 1496 + 2 * 512 + 144 + 256 + 128));
}

TEST_F(OriginalDataTest, AppendNeedsAMatchingTarget) {
  Open(OldTwoChannelFile(5));
  // A target of the same layout: its bytes, then the range's whole records.
  const std::string target = Write(OldTwoChannelFile(2), "TARGET.ODF");
  const auto before = ReadExported(target);
  TExportResult r = data_.AppendODF(target, Request(20, 40, {false, false}), control_);
  ASSERT_TRUE(r.Ok()) << r.Error.Text;
  const auto after = ReadExported(target);
  const auto src = ReadExported(source_);
  ASSERT_EQ(after.size(), before.size() + 2 * 5121);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
  EXPECT_TRUE(std::equal(src.begin() + 3744 + 2 * 5121, src.begin() + 3744 + 4 * 5121, after.begin() + before.size()));

  // Targets that do not fit are refused and left as they were.
  RecordingWriter otherRate;
  otherRate.Version(1.9f).RecordDuration(10).AddAd(Int16Channel(128)).AddAd(Int16Channel(256)).MarkerBytesWithoutFlag().Records(1);
  RecordingWriter otherDuration = OldTwoChannelFile(1);
  otherDuration.RecordDuration(5);
  RecordingWriter noMarker;
  noMarker.Version(2.2f).RecordDuration(10).AddAd(Int16Channel(128)).AddAd(Int16Channel(128)).Records(1);
  RecordingWriter partial = OldTwoChannelFile(1);
  partial.TrailingBytes(10);
  struct Case {
    const char* name;
    RecordingWriter writer;
    const char* says;
  } cases[] = {
      {"RATE.ODF", otherRate, "channel 2 holds sample type 2 at 256 Hz"},
      {"DUR.ODF", otherDuration, "records last 5 s"},
      {"MARK.ODF", noMarker, "closing byte"},
      {"PART.ODF", partial, "partial data record"},
  };
  for (const Case& c : cases) {
    const std::string path = Write(c.writer, c.name);
    const auto bytes = ReadExported(path);
    r = data_.AppendODF(path, Request(0, 10, {}), control_);
    EXPECT_EQ(r.Status, TExportStatus::Refused) << c.name;
    EXPECT_NE(r.Error.Text.find(c.says), std::string::npos) << r.Error.Text;
    EXPECT_EQ(ReadExported(path), bytes) << c.name;
  }
  const std::string missing = dir_.File("MISSING.ODF");
  EXPECT_EQ(data_.AppendODF(missing, Request(0, 10, {}), control_).Status, TExportStatus::Refused);
  EXPECT_FALSE(FileExists(missing));
  ExpectNoTemporaries();
}

TEST_F(OriginalDataTest, RecordsLargerThanABatchAreCopiedInParts) {
  // 12-s records of 100 kHz int16 and float samples: 7.2 MB a record.
  RecordingWriter w;
  AdChannel f = FloatChannel(100000);
  f.channelType = 0;
  w.RecordDuration(12).AddAd(Int16Channel(100000)).AddAd(f).Marker(true).Records(2);
  Open(w);
  const auto src = ReadExported(source_);
  const std::int64_t rs = data_.Layout.RecordSize;
  ASSERT_EQ(rs, 12 * 100000 * 6 + 1);

  const std::string odf = dir_.File("OUT.ODF");
  ASSERT_TRUE(data_.ExtractODF(odf, Request(12, 24, {false, true}), control_).Ok());
  const auto got = ReadExported(odf);
  const std::size_t from = static_cast<std::size_t>(3744 + rs + 2400000);
  ASSERT_EQ(got.size(), 3232u + 4800001u);
  EXPECT_TRUE(std::equal(src.begin() + from, src.begin() + from + 4800001, got.begin() + 3232));

  const std::string edf = dir_.File("OUT.EDF");
  ASSERT_TRUE(data_.ExportEDF(edf, Request(0, 24, {true, true}), control_).Ok());
  const auto e = ReadExported(edf);
  ASSERT_EQ(e.size(), 768u + 2 * 2400000 * 2);
  for (std::int64_t k : {0ll, 1ll, 524287ll, 1199999ll}) {
    std::int16_t v;
    std::memcpy(&v, e.data() + 768 + 4800000 + 2 * k, 2);  // record 1's first signal
    EXPECT_EQ(v, RecordingWriter::DefaultAdSample(0, 1200000 + k)) << k;
    std::memcpy(&v, e.data() + 768 + 2400000 + 2 * k, 2);  // record 0's float signal
    EXPECT_EQ(v, EDFFromFloat(RecordingWriter::DefaultFloatSample(1, k))) << k;
  }
}

TEST_F(OriginalDataTest, DataFileHoldsCheckedSamplesOnly) {
  RecordingWriter w;
  w.Version(1.9f).RecordDuration(1).AddAd(Int16Channel(4)).AddAd(FloatChannel(2)).MarkerBytesWithoutFlag().Records(3);
  Open(w);
  const std::string out = dir_.File("OUT.DAT");
  ASSERT_TRUE(data_.ExportData(out, Request(1, 3, {true, true}), control_).Ok());
  std::vector<std::uint8_t> want;
  for (int rec = 1; rec <= 2; ++rec) {
    for (int k = 0; k < 4; ++k) {
      const std::int16_t v = RecordingWriter::DefaultAdSample(0, rec * 4 + k);
      want.insert(want.end(), reinterpret_cast<const std::uint8_t*>(&v), reinterpret_cast<const std::uint8_t*>(&v) + 2);
    }
    for (int k = 0; k < 2; ++k) {
      const float v = RecordingWriter::DefaultFloatSample(1, rec * 2 + k);
      want.insert(want.end(), reinterpret_cast<const std::uint8_t*>(&v), reinterpret_cast<const std::uint8_t*>(&v) + 4);
    }
  }
  EXPECT_EQ(ReadExported(out), want);
}

TEST_F(OriginalDataTest, TextFileLinesAndPadding) {
  RecordingWriter w;
  w.Version(1.9f).RecordDuration(10).AddAd(Int16Channel(256)).AddAd(Int16Channel(128)).AddAd(FloatChannel(1));
  w.AdSamples([](int ch, std::int64_t k) { return ch == 2 ? 36.95 : static_cast<double>(ch == 0 ? -k : k); });
  w.MarkerBytesWithoutFlag().Records(2);
  Open(w);
  const std::string out = dir_.File("OUT.TXT");
  ASSERT_TRUE(data_.ExportText(out, Request(0, 10, {true, true, false}), control_).Ok());
  const std::string text = ReadText(out);
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2560u);
  EXPECT_EQ(lines[0], "    0,    0,");
  EXPECT_EQ(lines[5], "   -5,    5,");
  EXPECT_EQ(lines[1279], "-1279, 1279,");
  EXPECT_EQ(lines[1280], "-1280, ,");  // line 1281: the 128-Hz channel has no sample left
  EXPECT_EQ(lines[2559], "-2559, ,");
  EXPECT_EQ(text.find('\r'), std::string::npos);

  ASSERT_TRUE(data_.ExportText(out, Request(10, 20, {false, false, true}), control_).Ok());
  EXPECT_EQ(ReadText(out).substr(0, 16), "  37.0,\n  37.0,\n");
}

TEST_F(OriginalDataTest, SpecialRspTextAndTrailer) {
  RecordingWriter w;
  w.RecordDuration(1).AddAd(Int16Channel(2, "RSP", 7)).AddAd(FloatChannel(2));
  w.AdSamples([](int, std::int64_t k) { return k % 2 == 0 ? 2000.0 : -2000.0; }).Records(1);
  Open(w);
  const std::string out = dir_.File("OUT.DAT");
  const TExportResult r = data_.ExportSpecialRSP(out, Request(0, 1, {true, false}), control_);
  ASSERT_TRUE(r.Ok()) << r.Error.Text;
  EXPECT_EQ(ReadText(out),
            "1.000\n-1.000\n128.000000\tChannel\t1\tChannel\t2\tChannel\t3\tChannel\t4\t1\t13");

  const TExportResult refused = data_.ExportSpecialRSP(out, Request(0, 1, {true, true}), control_);
  EXPECT_EQ(refused.Status, TExportStatus::Refused);
  EXPECT_NE(refused.Error.Text.find("16-bit channels only"), std::string::npos);
}

TEST_F(OriginalDataTest, StimulationLinesFromDigitalOutputs) {
  RecordingWriter w;
  w.Version(2.2f).RecordDuration(2).AddAd(Int16Channel(4)).AddDi(DiChannel{.sampleRate = 2});
  w.AddDo(DoChannel{.sampleRate = 1}).AddDo(DoChannel{.sampleRate = 1});
  w.DoSamples([](int ch, std::int64_t k) { return static_cast<std::uint8_t>(ch == 0 ? k % 2 : 7); }).Records(3);
  Open(w);
  const std::string out = dir_.File("STIM.TXT");
  ASSERT_TRUE(data_.ExportStimulation(out, Request(2, 6, {}), control_).Ok());
  // Records 1 and 2: samples 2..5 of each output, per second both outputs.
  EXPECT_EQ(ReadText(out),
            "   1, 0\n   2, 7\n   3, 1\n   4, 7\n   5, 0\n   6, 7\n   7, 1\n   8, 7\n");

  Open(OldTwoChannelFile(), "OLD.ODF");
  EXPECT_EQ(data_.ExportStimulation(out, Request(0, 10, {}), control_).Status, TExportStatus::Refused);
}

TEST_F(OriginalDataTest, HostileFilesAreRefusedAtOpen) {
  RecordingWriter zeroDuration = OldTwoChannelFile(1);
  zeroDuration.BlockRecordDuration(0);
  RecordingWriter shortFile = OldTwoChannelFile(1);
  shortFile.TruncateTo(2000);
  RecordingWriter absurd = OldTwoChannelFile(1);
  absurd.SetInt32(test::OdfOffset::ADCount, 1 << 30);
  struct Case {
    const char* name;
    RecordingWriter w;
    const char* says;
  } cases[] = {{"ZERO.ODF", zeroDuration, "RecordDuration at offset 344 is 0"},
               {"SHORT.ODF", shortFile, "cut short"},
               {"ABSURD.ODF", absurd, "ADCount at offset 1712"}};
  for (const Case& c : cases) {
    TOriginalData d;
    const TExportResult r = d.Open(Write(c.w, c.name));
    EXPECT_EQ(r.Status, TExportStatus::Failed) << c.name;
    EXPECT_NE(r.Error.Text.find(c.says), std::string::npos) << r.Error.Text;
    EXPECT_FALSE(d.IsOpen());
    EXPECT_FALSE(d.HasHeaders());
    EXPECT_EQ(d.ChannelCount(), 0u);
  }
  TOriginalData d;
  EXPECT_EQ(d.Open(dir_.File("NONE.ODF")).Error.Text, "Cannot open original data file");
}

TEST_F(OriginalDataTest, DropAlternateBlocks) {
  const std::string in = dir_.File("RAW.dat");
  std::vector<std::uint8_t> bytes(2600);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13);
  {
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 2600);
  }
  const std::string out = dir_.File("THIN.dat");
  const TExportResult r = DropAlternateBlocks(in, out, control_);
  ASSERT_TRUE(r.Ok()) << r.Error.Text;
  std::vector<std::uint8_t> want(bytes.begin(), bytes.begin() + 512);
  want.insert(want.end(), bytes.begin() + 1024, bytes.begin() + 1536);
  EXPECT_EQ(ReadExported(out), want);
  EXPECT_EQ(DropAlternateBlocks(in, in, control_).Status, TExportStatus::Refused);
  EXPECT_EQ(ReadExported(in), bytes);
  EXPECT_EQ(DropAlternateBlocks(dir_.File("none.dat"), out, control_).Error.Text, "Cannot open Input File");
}

}  // namespace
}  // namespace morvane
