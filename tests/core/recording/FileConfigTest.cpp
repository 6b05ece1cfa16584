// The recording file model: header reading and writing, sizes and length,
// the data-record readers, and the rejection of hostile headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/RecordingWriter.h"
#include "support/TempDir.h"
#include "core/common/FileUtil.h"
#include "core/common/WorkerCrew.h"
#include "core/recording/FileConfig.h"

namespace morvane {
namespace {

using test::AdChannel;
using test::DaChannel;
using test::DiChannel;
using test::DoChannel;
using test::FloatChannel;
using test::RecordingWriter;
namespace Off = test::OdfOffset;

// Builds an analog-input channel with the writer's default data type and the given rate and label;
// the label defaults to "EEG".
AdChannel Int16Channel(std::int32_t rate, std::string label = "EEG") {
  AdChannel c;
  c.sampleRate = rate;
  c.label = std::move(label);
  return c;
}

class FileModelTest : public ::testing::Test {
 protected:
  // Writes the built recording into the fixture's temporary directory and returns its path.
  std::string Write(const RecordingWriter& w, const std::string& name = "rec.ODF") {
    const std::string path = dir_.File(name);
    w.Write(path);
    return path;
  }
  // Opens through a throwaway recording block; `from` picks whether the record length comes from
  // the recording block or from the file-information block.
  bool Open(TFileConfig& m, const RecordingWriter& w,
            TFileConfig::DurationFrom from = TFileConfig::DurationFrom::RecordingBlock) {
    TRecordingConfig block;
    return m.Open(Write(w), block, from);
  }
  // Reads the whole file and fails the test if fewer than Size() bytes arrive.
  static std::vector<std::uint8_t> ReadAll(const std::string& path) {
    File f(path, "rb");
    std::vector<std::uint8_t> b(static_cast<std::size_t>(f.Size()));
    EXPECT_TRUE(f.ReadExact(b.data(), b.size()));
    return b;
  }
  test::TempDir dir_;
};

TEST_F(FileModelTest, WorkedExampleSizesAndFirstRecord) {
  RecordingWriter w;
  // Two analog channels over 10-second records with a marker byte: 128 Hz two-byte samples and 1
  // Hz four-byte floats.
  w.RecordDuration(10).AddAd(Int16Channel(128)).AddAd(FloatChannel(1)).Marker(true).Records(3);
  TFileConfig m;
  ASSERT_TRUE(Open(m, w)) << m.LastError;
  EXPECT_EQ(m.IsOpen, 1);
  // The 1496-byte file-information block plus two 512-byte channel records.
  EXPECT_EQ(m.Info.HeaderSize, 2520);
  // 10 s × 128 × 2 = 2560, plus 10 × 4 = 40, plus 1 marker byte.
  EXPECT_EQ(m.Info.RecordSize, 2601u);
  // The header size is counted after the 1224-byte recording block that Info.DataStart holds: 1224
  // + 2520 = 3744.
  EXPECT_EQ(m.DataStart64 + m.HeaderSize64, 3744);
  EXPECT_EQ(w.DataStart(), 3744);
  EXPECT_EQ(m.Info.RecordCount, 3);
  EXPECT_EQ(m.Info.DataStart, 1224);
  // 3 records of 10 s each.
  EXPECT_EQ(m.Info.Seconds, 30);
  EXPECT_EQ(m.Info.FileSize, 3744 + 3 * 2601);

  // Sizes each buffer to one record: 1280 int16 samples and 10 floats.
  ASSERT_TRUE(m.SizeRecordBuffers());
  EXPECT_EQ(m.ADChannels[0].Samples.size(), 1280u);
  EXPECT_EQ(m.ADChannels[1].FloatSamples.size(), 10u);
  // Doubling the buffers makes room for two records.
  m.ADChannels[0].Samples.resize(2 * 1280);
  m.ADChannels[1].FloatSamples.resize(20);
  // The arguments are the start second and the length in seconds: seconds 10 to 30 cover records 1
  // and 2, so the samples start at record 1's first sample, 1280.
  EXPECT_EQ(m.ReadData(10, 20), 2);  // records 1 and 2
  for (int k = 0; k < 2560; ++k) ASSERT_EQ(m.ADChannels[0].Samples[k], RecordingWriter::DefaultAdSample(0, 1280 + k));
  for (int k = 0; k < 20; ++k)
    ASSERT_EQ(m.ADChannels[1].FloatSamples[k], RecordingWriter::DefaultFloatSample(1, 10 + k));
  // The marker byte kept is that of the last record read.
  EXPECT_EQ(m.MarkerByte, RecordingWriter::DefaultMarker(2));
}

TEST_F(FileModelTest, VersionRules) {
  struct Case {
    float version;
    bool markerBytes;
    std::int32_t da, di, dO;       // counts the model should read
    std::int64_t headerSize;
    std::int64_t recordSize;
    std::uint8_t marker;
  };
  const Case cases[] = {
      // Not above 2.0: the digital and analog-output channels the block claims are not read.
      {2.0f, false, 0, 0, 0, 1496 + 512, 8, 0},
      // Below 2.0: every record ends with a marker byte, flag or not.
      {1.5f, true, 0, 0, 0, 1496 + 512, 9, 1},
      {2.1f, false, 1, 1, 1, 1496 + 512 + 144 + 256 + 128, 8 + 4 + 2 + 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    RecordingWriter w;
    // 2-second records with a 2 Hz analog input and one channel each of analog output, digital
    // input and digital output at 1 Hz: 8 analog-input bytes, then 4, 2 and 2 bytes for the others
    // when they are read.
    w.Version(c.version).RecordDuration(2).AddAd(Int16Channel(2)).AddDa({1}).AddDi({1}).AddDo({1}).Records(3);
    // Writes marker bytes without setting the flag; only the 1.5 row still counts them.
    if (c.markerBytes) w.MarkerBytesWithoutFlag();
    TFileConfig m;
    ASSERT_TRUE(Open(m, w)) << m.LastError;
    EXPECT_EQ(m.Info.DACount, c.da);
    EXPECT_EQ(m.Info.DICount, c.di);
    EXPECT_EQ(m.Info.DOCount, c.dO);
    EXPECT_EQ(m.DIChannels.size(), static_cast<std::size_t>(c.di));
    EXPECT_EQ(m.HeaderSize64, c.headerSize);
    EXPECT_EQ(m.RecordSize64, c.recordSize);
    EXPECT_EQ(m.Info.HasMarkerByte, c.marker);
    EXPECT_EQ(m.RecordCount64, 3);
    ASSERT_TRUE(m.SizeRecordBuffers());
    m.ADChannels[0].Samples.resize(12);
    // Six seconds are three 2-second records, and 12 samples are four per record.
    EXPECT_EQ(m.ReadData(0, 6), 3);
    for (int k = 0; k < 12; ++k) ASSERT_EQ(m.ADChannels[0].Samples[k], RecordingWriter::DefaultAdSample(0, k));
    if (c.markerBytes) {
      EXPECT_EQ(m.MarkerByte, RecordingWriter::DefaultMarker(2));
    }
  }
}

TEST_F(FileModelTest, ChannelListAndCounts) {
  RecordingWriter w;
  w.AddAd(Int16Channel(4)).AddAd(Int16Channel(4)).AddDa({2}).AddDi({1}).AddDo({1}).AddDo({2}).Records(1);
  TFileConfig m;
  m.ChannelTotal = 77;
  ASSERT_TRUE(Open(m, w)) << m.LastError;
  EXPECT_EQ(m.ChannelTotal, 77);  // ReadHeader leaves the model's count alone
  EXPECT_EQ(m.Info.ChannelTotal, 6);
  EXPECT_EQ(m.Info.ADTotal, 2);
  // The kind is 0 for analog inputs, 1 for analog outputs, 2 for digital inputs and 3 for digital
  // outputs, each paired with its index inside that kind, in header order.
  const std::pair<int, int> expected[] = {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {3, 0}, {3, 1}};
  ASSERT_EQ(m.ChanConfigs.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(m.ChanConfigs[i].Kind, expected[i].first);
    EXPECT_EQ(m.ChanConfigs[i].Index, expected[i].second);
    EXPECT_EQ(m.ChanConfigs[i].Visible, 1);
  }
  // A second model reads the same headers from the first one's stream.
  TFileConfig other;
  // The version must be set before the headers are read, since it decides which channel kinds are
  // read.
  other.SetVersion(m.Version);
  // Skips the recording block so the stream stands at the file-information block.
  ASSERT_TRUE(m.File.Seek(1224));
  ASSERT_TRUE(other.ReadHeaderFrom(m.File.get())) << other.LastError;
  EXPECT_EQ(other.ChannelTotal, 6);
  EXPECT_EQ(other.Info.VisibleChannelCount, 6);
  EXPECT_EQ(ftello(m.File.get()), 1224 + other.HeaderSize64);  // at the first data record
  EXPECT_EQ(other.DOChannels[1].SampleRate, 2);
  other.ChanConfigs[0].Visible = 0;
  // Visibility is counted from ChanConfigs, so hiding one channel gives 5.
  EXPECT_EQ(other.CountVisibleChannels(), 5);
}

TEST_F(FileModelTest, PartialTrailingRecordIsNotCounted) {
  RecordingWriter w;
  // An 8 Hz int16 channel over 1-second records gives 16 bytes a record; 15 trailing bytes are too
  // few for a sixth record.
  w.RecordDuration(1).AddAd(Int16Channel(8)).Records(5).TrailingBytes(15);
  TFileConfig m;
  ASSERT_TRUE(Open(m, w)) << m.LastError;
  EXPECT_EQ(m.RecordCount64, 5);
  EXPECT_EQ(m.Info.Seconds, 5);
  // The data size keeps the trailing bytes even though the record count floors them away.
  EXPECT_EQ(m.DataSize64, 5 * 16 + 15);
  // Room for six records, filled with -1, so an unread sixth record shows as -1.
  m.ADChannels[0].Samples.assign(8 * 6, -1);
  EXPECT_EQ(m.ReadData(0, 6), 5);
  for (int k = 40; k < 48; ++k) EXPECT_EQ(m.ADChannels[0].Samples[k], -1) << k;  // the partial record is not read
}

TEST_F(FileModelTest, NoReadableChannelsGiveZeroLength) {
  AdChannel none = Int16Channel(128);
  none.dataType = 5;  // a sample type with no samples in the records
  RecordingWriter w;
  w.RecordDuration(10).AddAd(none).TrailingBytes(100);
  TFileConfig m;
  ASSERT_TRUE(Open(m, w)) << m.LastError;
  // A zero record size gives zero records rather than a division by it, and the length fields stay
  // zero.
  EXPECT_EQ(m.RecordSize64, 0);
  EXPECT_EQ(m.RecordCount64, 0);
  EXPECT_EQ(m.Info.Days + m.Info.Hours + m.Info.Minutes + m.Info.Seconds, 0);
  EXPECT_EQ(m.ReadData(0, 100), 0);
}

TEST_F(FileModelTest, LengthSplitsIntoDaysHoursMinutesSeconds) {
  RecordingWriter w;
  // One real record plus 90060 sparse ones: 90061 s is 1 day, 1 hour, 1 minute and 1 second.
  w.RecordDuration(1).AddAd(Int16Channel(1)).Records(1).SparseRecords(86400 + 3600 + 60);
  TFileConfig m;
  ASSERT_TRUE(Open(m, w)) << m.LastError;
  EXPECT_EQ(m.Info.Days, 1);
  EXPECT_EQ(m.Info.Hours, 1);
  EXPECT_EQ(m.Info.Minutes, 1);
  EXPECT_EQ(m.Info.Seconds, 1);
  EXPECT_EQ(m.UpdateFileInfo(1224), 1);
}

TEST_F(FileModelTest, RunStartsAtTheRecordHoldingItsStart) {
  RecordingWriter w;
  w.RecordDuration(10).AddAd(Int16Channel(1)).Records(4);
  TFileConfig m;
  ASSERT_TRUE(Open(m, w)) << m.LastError;
  m.ADChannels[0].Samples.assign(10, -1);
  // Seconds 15 to 25 with 10-second records: the run starts at record 1, which holds second 15,
  // and reads that one whole record, samples 10 to 19.
  EXPECT_EQ(m.ReadData(15, 10), 1);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(m.ADChannels[0].Samples[k], RecordingWriter::DefaultAdSample(0, 10 + k));
  m.ADChannels[0].Samples.assign(10, -1);
  EXPECT_EQ(m.ReadData(0, 9), 0);  // shorter than one record
  EXPECT_EQ(m.ADChannels[0].Samples[0], -1);
}

TEST_F(FileModelTest, ReadDataAtPlacesEveryKindAtTheSameBufferSecond) {
  RecordingWriter w;
  // 2-second records of a 4 Hz int16 channel, a 2 Hz float channel, a 3 Hz digital input and a 1
  // Hz digital output, with a marker byte.
  w.RecordDuration(2).AddAd(Int16Channel(4)).AddAd(FloatChannel(2)).AddDi({3}).AddDo({1}).Marker(true).Records(4);
  TFileConfig m;
  ASSERT_TRUE(Open(m, w)) << m.LastError;
  const int seconds = 10;
  m.ADChannels[0].Samples.assign(4 * seconds, -1);
  m.ADChannels[1].FloatSamples.assign(2 * seconds, -1.0f);
  m.DIChannels[0].Samples.assign(3 * seconds, 0xFF);
  m.DOChannels[0].Samples.assign(1 * seconds, 0xFF);
  // Start second 2 and a length of 4 seconds select records 1 and 2; the third argument places
  // them from buffer second 3, so seconds 3 to 6 are written for every channel kind.
  EXPECT_EQ(m.ReadDataAt(2, 4, 3), 2);  // records 1 and 2 into buffer seconds 3 .. 6
  // For buffer second s in 3 to 6, the expected sample is the one at stream second 2 + (s - 3);
  // every other second must keep its fill value.
  const auto check = [&](auto& buf, int rate, auto expectedAt, auto untouched) {
    for (int s = 0; s < seconds; ++s)
      for (int k = 0; k < rate; ++k) {
        const int idx = s * rate + k;
        if (s >= 3 && s < 7)
          ASSERT_EQ(buf[idx], expectedAt(rate * 2 + (s - 3) * rate + k)) << "second " << s;
        else
          ASSERT_EQ(buf[idx], untouched) << "second " << s;
      }
  };
  check(m.ADChannels[0].Samples, 4, [](std::int64_t k) { return RecordingWriter::DefaultAdSample(0, k); },
        std::int16_t{-1});
  check(m.ADChannels[1].FloatSamples, 2, [](std::int64_t k) { return RecordingWriter::DefaultFloatSample(1, k); },
        -1.0f);
  check(m.DIChannels[0].Samples, 3, [](std::int64_t k) { return RecordingWriter::DefaultByteSample(0, k); },
        std::uint8_t{0xFF});
  check(m.DOChannels[0].Samples, 1, [](std::int64_t k) { return RecordingWriter::DefaultByteSample(0, k); },
        std::uint8_t{0xFF});
  EXPECT_EQ(m.MarkerByte, RecordingWriter::DefaultMarker(2));
}

TEST_F(FileModelTest, MarkerFlagSetBeforeSizingCountsTheMarker) {
  RecordingWriter w;
  // The file carries marker bytes without the flag, so the model is opened step by step and the
  // flag is set by hand before sizing.
  w.RecordDuration(1).AddAd(Int16Channel(2)).MarkerBytesWithoutFlag().Records(3);
  TFileConfig m;
  ASSERT_TRUE(m.OpenForRead(Write(w)));
  TRecordingConfig block;
  ASSERT_TRUE(m.File.ReadExact(&block, sizeof block));
  m.SetVersion(block.Version);
  // ReadHeader continues from where reading the recording block left the stream.
  ASSERT_TRUE(m.ReadHeader()) << m.LastError;
  // UpdateFileInfo takes the record length from Info, so it is copied from the block first.
  m.Info.RecordDuration = static_cast<std::uint32_t>(block.RecordDuration);
  m.Info.HasMarkerByte = 1;
  // Sizes the records from offset 1224, the recording block's length; 0 means success here.
  ASSERT_EQ(m.UpdateFileInfo(1224), 0) << m.LastError;
  // 2 samples × 2 bytes, plus the marker byte, which is counted because the flag was set before
  // sizing.
  EXPECT_EQ(m.RecordSize64, 5);
  m.ADChannels[0].Samples.resize(2);
  for (int r = 0; r < 3; ++r) {
    // With 1-second records, second r is record r.
    EXPECT_EQ(m.ReadData(r, 1), 1);
    EXPECT_EQ(m.MarkerByte, RecordingWriter::DefaultMarker(r));
    EXPECT_EQ(m.ADChannels[0].Samples[1], RecordingWriter::DefaultAdSample(0, 2 * r + 1));
  }
}

TEST_F(FileModelTest, RereadingHeadersKeepsInMemoryMembers) {
  RecordingWriter w;
  w.AddAd(Int16Channel(4, "first")).AddAd(Int16Channel(4, "second")).Records(2);
  TFileConfig m;
  ASSERT_TRUE(Open(m, w)) << m.LastError;
  // Changes the in-memory members and the stored label, then rereads the headers over them.
  TADChannelConfig& c = m.ADChannels[1];
  c.Operations.resize(1);
  c.Operations[0].Code = ChOp::Flip;
  c.OperationCount = 1;
  c.Samples = {9, 8, 7};
  c.DisplayGain = 4.0f;
  c.SetLabel("changed");
  ASSERT_TRUE(m.File.Seek(1224));
  ASSERT_TRUE(m.ReadHeader()) << m.LastError;
  // The stored record is read back from the file, which undoes SetLabel, while the operations,
  // samples and display gain survive.
  EXPECT_EQ(m.ADChannels[1].LabelText(), "second");
  EXPECT_EQ(m.ADChannels[1].OperationCount, 1);
  EXPECT_EQ(m.ADChannels[1].Operations[0].Code, ChOp::Flip);
  EXPECT_EQ(m.ADChannels[1].Samples, (std::vector<std::int16_t>{9, 8, 7}));
  EXPECT_FLOAT_EQ(m.ADChannels[1].DisplayGain, 4.0f);
}

TEST_F(FileModelTest, HeadersRoundTripByteForByte) {
  AdChannel a = Int16Channel(128);
  // Reserved fill, the FFT settings, an unterminated 16-byte label, a 17-byte output label and a
  // full 128-byte name must all come back unchanged.
  a.reservedFill = 0xA5;
  a.fftEnabled = true;
  a.fftHighBin = 101;
  a.fftBinWidth = 0.5;
  a.label = std::string(16, 'L');  // fills its field: no NUL
  RecordingWriter w;
  w.RecordDuration(10).AddAd(a).AddAd(FloatChannel(1)).AddDa({DaChannel{2, 0x5D}}).AddDi({DiChannel{4, true, 0x3C}});
  w.AddDo({DoChannel{1, std::string(17, 'o'), false, 0xC3}}).Marker(true).VideoFlag(true).Records(2);
  w.RecordingName(std::string(128, 'N')).StartDate(45000.0).StartTime(0.25);
  // Stray bytes in the file-information block and the recording block must also be carried through
  // unchanged.
  w.SetByte(Off::Info + 3, 0x11).SetByte(Off::Info + 586, 0x22).SetByte(Off::Info + 1400, 0x33).SetByte(12, 0x44);
  const std::string original = Write(w, "orig.ODF");
  TFileConfig m;
  TRecordingConfig block;
  ASSERT_TRUE(m.Open(original, block)) << m.LastError;
  EXPECT_EQ(m.ADChannels[0].LabelText(), std::string(16, 'L'));
  EXPECT_EQ(m.DOChannels[0].LabelText(), std::string(17, 'o'));
  EXPECT_EQ(m.Info.RecordingNameText(), std::string(128, 'N'));
  EXPECT_DOUBLE_EQ(m.Info.StartDate, 45000.0);
  EXPECT_EQ(m.Info.VideoFlag, 1);
  EXPECT_DOUBLE_EQ(m.ADChannels[0].FFTBinWidth, 0.5);

  const std::string copy = dir_.File("copy.ODF");
  // AtomicWrite receives the recording block as Open read it, followed by the model's headers.
  ASSERT_TRUE(AtomicWrite(copy, [&](std::FILE* f) {
    return std::fwrite(&block, sizeof block, 1, f) == 1 && m.WriteHeaderTo(f);
  }));
  const auto a1 = ReadAll(original), a2 = ReadAll(copy);
  // Only headers are written, so the copy ends at the data start and must equal the original's
  // first bytes.
  ASSERT_EQ(a2.size(), static_cast<std::size_t>(w.DataStart()));
  EXPECT_TRUE(std::equal(a2.begin(), a2.end(), a1.begin()));
}

TEST_F(FileModelTest, WriteHeaderAppliesTheVersionRule) {
  TFileConfig m;
  // At version 2.0 the digital channels are not written, so only the two default analog inputs
  // reach the file.
  m.SetVersion(2.0f);
  m.SetDIChannelCount(2);
  m.SetDOChannelCount(1);
  const std::string path = dir_.File("head.PDD");
  ASSERT_TRUE(m.OpenForWrite(path));
  TRecordingConfig block;
  ASSERT_TRUE(m.File.WriteAll(&block, sizeof block));
  ASSERT_TRUE(m.WriteHeader()) << m.LastError;
  m.Close();
  // WriteHeader also updates Info to what it wrote: no digital inputs and a total of 2.
  EXPECT_EQ(m.Info.DICount, 0);
  EXPECT_EQ(m.Info.ChannelTotal, 2);
  const auto bytes = ReadAll(path);
  // The recording block, the file-information block and two channel records, with nothing after
  // them.
  EXPECT_EQ(bytes.size(), 1224u + 1496 + 2 * 512);

  TFileConfig wrong;
  wrong.Info.ADCount = 5;  // more than the two channels it holds
  std::FILE* f = std::tmpfile();
  // The count mismatch makes WriteHeaderTo fail.
  EXPECT_FALSE(wrong.WriteHeaderTo(f));
  std::fclose(f);
}

TEST_F(FileModelTest, ReadRecordReadsWhereTheStreamStands) {
  RecordingWriter w;
  // 1-second records of 3 int16 samples and a marker byte: 7 bytes a record.
  w.RecordDuration(1).AddAd(Int16Channel(3)).Marker(true).Records(3);
  TFileConfig m;
  ASSERT_TRUE(Open(m, w)) << m.LastError;
  ASSERT_TRUE(m.SizeRecordBuffers());
  // Offset of the first data record.
  const std::int64_t first = 1224 + m.HeaderSize64;
  ASSERT_TRUE(m.File.Seek(first + 7));  // record 1
  ASSERT_TRUE(m.ReadRecord(m.File.get())) << m.LastError;
  for (int k = 0; k < 3; ++k) EXPECT_EQ(m.ADChannels[0].Samples[k], RecordingWriter::DefaultAdSample(0, 3 + k));
  EXPECT_EQ(m.MarkerByte, RecordingWriter::DefaultMarker(1));
  // The stream advances by exactly one record.
  EXPECT_EQ(ftello(m.File.get()), first + 14);
  ASSERT_TRUE(m.ReadRecord(m.File.get()));
  EXPECT_EQ(m.MarkerByte, RecordingWriter::DefaultMarker(2));
  EXPECT_FALSE(m.ReadRecord(m.File.get()));  // past the last record
  ASSERT_TRUE(m.File.Seek(first + 3));
  EXPECT_FALSE(m.ReadRecord(m.File.get()));  // not at a record's start
}

// --- Hostile and damaged headers ------------------------------------------

TEST_F(FileModelTest, AbsurdHeadersAreRejectedWithTheField) {
  const std::int64_t rate0 = Off::Channels + Off::AdSampleRate;  // 2800
  struct Case {
    const char* name;
    std::function<void(RecordingWriter&)> damage;
    std::string message;
    TFileConfig::DurationFrom from = TFileConfig::DurationFrom::RecordingBlock;
  };
  // Each case damages one field of an otherwise valid file and gives the text that LastError must
  // contain, naming the field and its offset.
  const Case cases[] = {
      {"negative ADCount", [](RecordingWriter& w) { w.SetInt32(Off::ADCount, -3); },
       "Recording header: ADCount at offset 1712 is -3"},
      {"huge ADCount", [](RecordingWriter& w) { w.SetInt32(Off::ADCount, 2000000000); },
       "ADCount at offset 1712 is 2000000000"},
      {"ADCount beyond the file", [](RecordingWriter& w) { w.SetInt32(Off::ADCount, 40); },
       "ADCount at offset 1712 is 40: its channel records end at byte"},
      {"DICount beyond the file", [](RecordingWriter& w) { w.SetInt32(Off::DICount, 9); },
       "DICount at offset 1720 is 9"},
      {"negative DOCount", [](RecordingWriter& w) { w.SetInt32(Off::DOCount, -1); }, "DOCount at offset 1724 is -1"},
      {"zero sample rate", [=](RecordingWriter& w) { w.SetInt32(rate0, 0); },
       "analog-input channel 1 SampleRate at offset 2800 is 0"},
      {"negative sample rate", [=](RecordingWriter& w) { w.SetInt32(rate0, -128); },
       "SampleRate at offset 2800 is -128"},
      {"absurd sample rate", [=](RecordingWriter& w) { w.SetInt32(rate0, 50000000); },
       "SampleRate at offset 2800 is 50000000"},
      {"negative DI rate", [](RecordingWriter& w) { w.SetInt32(Off::Channels + 2 * 512 + 16, -4); },
       "digital-input channel 1 SampleRate at offset 3760 is -4"},
      {"zero record length", [](RecordingWriter& w) { w.SetInt32(Off::BlockRecordDuration, 0); },
       "RecordDuration at offset 344 is 0"},
      {"negative record length", [](RecordingWriter& w) { w.SetInt32(Off::BlockRecordDuration, -10); },
       "RecordDuration at offset 344 is -10"},
      {"zero stored record length", [](RecordingWriter& w) { w.SetInt32(Off::InfoRecordDuration, 0); },
       "RecordDuration at offset 1696 is 0", TFileConfig::DurationFrom::InfoBlock},
      {"negative stored record length", [](RecordingWriter& w) { w.SetInt32(Off::InfoRecordDuration, -1); },
       "RecordDuration at offset 1696 is -1", TFileConfig::DurationFrom::InfoBlock},
      {"record block cut short", [](RecordingWriter& w) { w.TruncateTo(1000); },
       "recording block at offset 0 is cut short (1000 of 1224 bytes)"},
      {"info block cut short", [](RecordingWriter& w) { w.TruncateTo(2000); },
       "file-information block at offset 1224 is cut short (776 of 1496 bytes)"},
      {"channel records cut short", [](RecordingWriter& w) { w.TruncateTo(1224 + 1496 + 700); },
       "ADCount at offset 1712 is 2: its channel records end at byte 3744 beyond the file's end at 3420"},
      {"record of gigabytes", [=](RecordingWriter& w) {
         // At 100000 Hz for 86400 s, one record is far above the size limit.
         w.SetInt32(rate0, 100000).SetInt32(Off::BlockRecordDuration, 86400); },
       "bytes is too large"},
      {"large record without data", [=](RecordingWriter& w) {
         // Channel 1 alone needs 100000 × 500 × 2 bytes a record, more than the file holds.
         w.SetInt32(rate0, 100000).SetInt32(Off::BlockRecordDuration, 500); },
       "bytes is larger than the data in the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWriter w;
    // The undamaged file: two 4 Hz analog inputs and one 2 Hz digital input over two 1-second
    // records.
    w.RecordDuration(1).AddAd(Int16Channel(4)).AddAd(Int16Channel(4)).AddDi({2}).Records(2);
    c.damage(w);
    TFileConfig m;
    TRecordingConfig block;
    // Messages are matched with find, so each case lists only the part that identifies the field.
    EXPECT_FALSE(m.Open(Write(w, "bad.ODF"), block, c.from));
    EXPECT_NE(m.LastError.find(c.message), std::string::npos) << m.LastError;
    // A rejected header leaves the model closed, with no stream, no record count and at most the
    // two analog channels, so a later ReadData returns 0.
    EXPECT_EQ(m.IsOpen, 0);
    EXPECT_FALSE(m.File.IsOpen());
    EXPECT_LE(m.ADChannels.size(), 2u);
    EXPECT_EQ(m.RecordCount64, 0);
    EXPECT_EQ(m.ReadData(0, 10), 0);
  }
}

TEST_F(FileModelTest, ModelRejectsAFileShorterThanItsHeaders) {
  // Headers read from one stream, sized against a shorter one.
  RecordingWriter w;
  w.AddAd(Int16Channel(4)).Records(1);
  TFileConfig m;
  ASSERT_TRUE(Open(m, w));
  // A 5-byte stream is shorter than the 2008-byte headers (1496 + one 512-byte channel record).
  std::FILE* tiny = std::tmpfile();
  std::fputs("short", tiny);
  EXPECT_EQ(m.UpdateFileInfo(1224, tiny), -1);
  EXPECT_NE(m.LastError.find("HeaderSize at offset 1684 is 2008, but the file ends at byte 5"), std::string::npos)
      << m.LastError;
  EXPECT_EQ(m.RecordCount64, 0);
  // The failure also clears the record count and makes SizesValid report false.
  EXPECT_FALSE(m.SizesValid());
  std::fclose(tiny);
}

TEST_F(FileModelTest, MissingFileDoesNotOpen) {
  TFileConfig m;
  TRecordingConfig block;
  EXPECT_FALSE(m.Open(dir_.File("none.ODF"), block));
  EXPECT_EQ(m.IsOpen, 0);
  EXPECT_NE(m.LastError.find("Cannot open"), std::string::npos);
  // OpenForRead also fails for a missing path.
  EXPECT_FALSE(m.OpenForRead(dir_.File("none.ODF")));
}

TEST_F(FileModelTest, ReadersNeverWritePastTheirBuffers) {
  RecordingWriter w;
  w.RecordDuration(1).AddAd(Int16Channel(4)).AddAd(FloatChannel(2)).AddDi({2}).Records(6);
  TFileConfig m;
  ASSERT_TRUE(Open(m, w));
  auto& s = m.ADChannels[0].Samples;
  // 6 samples are one and a half 4-sample records.
  s.assign(6, -1);  // one and a half records
  m.ADChannels[1].FloatSamples.clear();  // unsized
  m.DIChannels[0].Samples.assign(1, 0xFF);
  // Three records are read, but only what fits is stored: 6 analog samples, nothing for the empty
  // float buffer and one byte for the digital input.
  EXPECT_EQ(m.ReadData(0, 3), 3);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(s[k], RecordingWriter::DefaultAdSample(0, k));
  EXPECT_EQ(m.DIChannels[0].Samples[0], RecordingWriter::DefaultByteSample(0, 0));
  s.assign(6, -1);
  // Every buffer is too short for second 100000, so nothing is written, though both records count
  // as read.
  EXPECT_EQ(m.ReadDataAt(0, 2, 100000), 2);  // far beyond every buffer
  EXPECT_EQ(s, std::vector<std::int16_t>(6, -1));
  // Runs past the last record read what exists and nothing more.
  s.assign(4 * 10, -1);
  // Only record 5 exists: its samples 20 to 23 land at indices 0 to 3, and index 4 keeps its fill.
  EXPECT_EQ(m.ReadData(5, 5), 1);
  EXPECT_EQ(s[3], RecordingWriter::DefaultAdSample(0, 23));
  EXPECT_EQ(s[4], -1);
  EXPECT_EQ(m.ReadData(6, 5), 0);
  // A huge start and length past the end return 0.
  EXPECT_EQ(m.ReadData(4000000000u, 4000000000u), 0);
  // Channels changed after the sizes were computed are refused, not misread.
  m.ADChannels[0].SampleRate = 400;
  EXPECT_EQ(m.ReadData(0, 1), 0);
}

TEST_F(FileModelTest, AFileCutAfterOpeningEndsTheRunAtTheCut) {
  RecordingWriter w;
  // Record size: 4 × 2 analog-input bytes + 2 digital bytes = 10.
  w.RecordDuration(1).AddAd(Int16Channel(4)).AddDi({2}).Records(6);
  TFileConfig m;
  const std::string path = Write(w);
  TRecordingConfig block;
  ASSERT_TRUE(m.Open(path, block));
  // Cuts the file after opening, leaving 2 whole records and 9 of record 2's 10 bytes.
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(w.DataStart() + 2 * 10 + 9));
  m.ADChannels[0].Samples.assign(24, -1);
  m.DIChannels[0].Samples.assign(12, 0xFF);
  EXPECT_EQ(m.ReadData(0, 6), 2);  // records 0 and 1 whole; record 2 is cut
  EXPECT_NE(m.LastError.find("Data record 2 is cut short"), std::string::npos) << m.LastError;
  EXPECT_EQ(m.ADChannels[0].Samples[7], RecordingWriter::DefaultAdSample(0, 7));
  // Records past the cut give 0.
  EXPECT_EQ(m.ReadData(3, 1), 0);
}

// The same when the cut takes whole pages of the open file away (records are
// copied out of the file's mapping, where such a page faults) and when it
// falls inside the last page left (where the mapping reads zeros): on one
// thread, on a crew and through the channel reads.
TEST_F(FileModelTest, PagesCutAwayAfterOpeningEndTheRunAtTheCut) {
  RecordingWriter w;
  w.RecordDuration(1).AddAd(Int16Channel(256)).AddAd(Int16Channel(256)).Records(400);  // 1 KB a record
  const std::string path = Write(w);
  // Cuts at 37 KB + 100 and at 301 KB + 1023 leave 37 and 301 whole records; the first cut removes
  // whole pages, and the second falls inside the last page left.
  for (const std::int64_t cut : {std::int64_t{37} * 1024 + 100, std::int64_t{301} * 1024 + 1023}) {
    SCOPED_TRACE(cut);
    // Each cut works on a fresh copy, since the previous iteration shortened the file.
    ASSERT_TRUE(std::filesystem::copy_file(path, path + ".cut", std::filesystem::copy_options::overwrite_existing));
    TFileConfig m;
    TRecordingConfig block;
    ASSERT_TRUE(m.Open(path + ".cut", block));
    std::filesystem::resize_file(path + ".cut", static_cast<std::uintmax_t>(w.DataStart() + cut));
    // With 1024-byte records, this is the number of whole records before the cut.
    const std::int64_t whole = cut / 1024;
    for (auto& c : m.ADChannels) c.Samples.assign(256 * 400, -1);
    EXPECT_EQ(m.ReadData(0, 400), whole);
    EXPECT_NE(m.LastError.find("Data record " + std::to_string(whole) + " is cut short"), std::string::npos)
        << m.LastError;
    EXPECT_EQ(m.ADChannels[1].Samples[256 * whole - 1], RecordingWriter::DefaultAdSample(1, 256 * whole - 1));
    TWorkerCrew crew(3);
    // The crew may stop some parts before the cut, so only an upper bound and the error text are
    // checked.
    EXPECT_LE(m.ReadDataAt(0, 400, 0, &crew), whole);
    EXPECT_NE(m.LastError.find("is cut short"), std::string::npos) << m.LastError;
    std::vector<std::int16_t> only(256 * 400);
    // ReadChannels takes a channel index, a target pointer and a capacity, and reports a record
    // count and a status whose error names the cut record.
    const auto read = m.ReadChannels(0, 400, {{1, only.data(), only.size()}});
    EXPECT_EQ(read.Records, whole);
    ASSERT_FALSE(read.Status);
    EXPECT_EQ(read.Status.Error().Text, "Data record " + std::to_string(whole) + " is cut short");
    EXPECT_EQ(only[256 * whole - 1], RecordingWriter::DefaultAdSample(1, 256 * whole - 1));
  }
}

// The FFT pass reads chosen channels of a chunk in parts on several threads:
// each part must hold what ReadData gives for the same records, whatever the
// layout around the channels (a float channel, a channel without samples,
// digital channels, the marker byte), through the staging block and the
// scatter reads alike; a cut and a bad target are named.
TEST_F(FileModelTest, ChannelsReadInPartsOnThreadsMatchReadData) {
  // 8 Hz and 2048 Hz give small and large parts, which go through the staging block and the
  // scatter reads.
  for (const std::int32_t rate : {8, 2048}) {
    SCOPED_TRACE(rate);
    AdChannel none = Int16Channel(16, "NONE");
    none.dataType = 5;
    RecordingWriter w;
    // Channel 0 is "A", channel 1 a 3 Hz float, channel 2 has no samples, and channel 3 is "B" at
    // half the rate; nine 2-second records.
    w.RecordDuration(2).AddAd(Int16Channel(rate, "A")).AddAd(FloatChannel(3)).AddAd(none)
        .AddAd(Int16Channel(rate / 2, "B")).AddDi({2}).AddDo({}).Marker(true).Records(9);
    TFileConfig m;
    const std::string path = Write(w);
    TRecordingConfig block;
    ASSERT_TRUE(m.Open(path, block)) << m.LastError;
    ASSERT_TRUE(m.SizeRecordBuffers());
    for (auto& c : m.ADChannels) {
      // Scales the one-record buffers up to nine records.
      c.Samples.resize(c.Samples.size() * 9);
      c.FloatSamples.resize(c.FloatSamples.size() * 9);
    }
    for (auto& c : m.DIChannels) c.Samples.resize(c.Samples.size() * 9);
    for (auto& c : m.DOChannels) c.Samples.resize(c.Samples.size() * 9);
    // ReadData fills the reference buffers for all 9 records, 18 s.
    ASSERT_EQ(m.ReadData(0, 18), 9) << m.LastError;

    std::vector<std::int16_t> a(static_cast<std::size_t>(rate) * 2 * 9, -1), b(static_cast<std::size_t>(rate) * 9, -1);
    std::vector<float> f(3 * 2 * 9 - 1, -1.0f);  // one sample short: the last is not written
    // Points each target at its part's first record: B takes rate samples a record, A takes 2 ×
    // rate, and the float channel takes 6.
    const auto targets = [&](std::int64_t first) {
      return std::vector<TFileConfig::TChannelTarget>{
          {3, b.data() + first * rate, b.size() - static_cast<std::size_t>(first * rate)},
          {0, a.data() + first * 2 * rate, a.size() - static_cast<std::size_t>(first * 2 * rate)},
          {1, f.data() + first * 6, f.size() - static_cast<std::size_t>(first * 6)}};
    };
    // Parts of records 0–1, 2–4 and 5–8 cover all nine without overlap and are read on three
    // threads at once.
    const std::int64_t firsts[] = {0, 2, 5}, counts[] = {2, 3, 4};
    std::vector<TFileConfig::TChannelsRead> got(3);
    std::vector<std::thread> threads;
    for (int p = 0; p < 3; ++p)
      threads.emplace_back([&, p] { got[p] = m.ReadChannels(firsts[p], counts[p], targets(firsts[p])); });
    for (auto& t : threads) t.join();
    for (int p = 0; p < 3; ++p) {
      EXPECT_EQ(got[p].Records, counts[p]);
      EXPECT_TRUE(got[p].Status);
    }
    EXPECT_EQ(a, m.ADChannels[0].Samples);
    EXPECT_EQ(b, m.ADChannels[3].Samples);
    // The float buffer is one sample short, so only its written samples are compared.
    EXPECT_TRUE(std::equal(f.begin(), f.end(), m.ADChannels[1].FloatSamples.begin()));

    const auto noSamples = m.ReadChannels(0, 9, {{2, a.data(), a.size()}});
    EXPECT_EQ(noSamples.Records, 0);
    ASSERT_FALSE(noSamples.Status);
    // Channel numbers in messages count from 1.
    EXPECT_EQ(noSamples.Status.Error().Text, "Channel 3 has no samples to read");
    const auto past = m.ReadChannels(7, 5, targets(0));  // past the last record: not read, not an error
    // Records 7 and 8 exist, so 2 are read.
    EXPECT_EQ(past.Records, 2);
    EXPECT_TRUE(past.Status);

    // Cuts to 5 whole records plus 10 bytes: a part over records 2 to 7 reads 2, 3 and 4, then
    // names record 5.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(w.DataStart() + 5 * m.RecordSize64 + 10));
    const auto cut = m.ReadChannels(2, 6, targets(2));
    EXPECT_EQ(cut.Records, 3);
    ASSERT_FALSE(cut.Status);
    EXPECT_EQ(cut.Status.Error().Text, "Data record 5 is cut short");
  }
}

// A long run read in parts on a crew fills the buffers, the marker byte and
// the count exactly as one reader does, whole or cut short.
TEST_F(FileModelTest, RunsReadOnACrewMatchOneReader) {
  for (const std::int32_t rate : {256, 4096}) {
    SCOPED_TRACE(rate);
    RecordingWriter w;
    // Each record holds a rate-Hz int16 channel, a quarter-rate float channel, an eighth-rate
    // digital input, a 3 Hz digital output and a marker byte.
    w.RecordDuration(1).AddAd(Int16Channel(rate)).AddAd(FloatChannel(rate / 4)).AddDi({rate / 8}).AddDo({3})
        .Marker(true).Records(400);
    const std::string path = Write(w);
    TWorkerCrew crew(3);
    for (const bool cut : {false, true}) {
      SCOPED_TRACE(cut);
      // Bytes a record: 2 per int16 sample, 4 per float, 1 per digital sample, plus the marker
      // byte.
      const std::int64_t record = 2 * rate + 4 * (rate / 4) + rate / 8 + 3 + 1;
      // The cut leaves 321 whole records and 5 bytes; both models open the file after it is cut.
      if (cut) std::filesystem::resize_file(path, static_cast<std::uintmax_t>(w.DataStart() + 321 * record + 5));
      TFileConfig one, many;
      TRecordingConfig block;
      ASSERT_TRUE(one.Open(path, block)) << one.LastError;
      ASSERT_TRUE(many.Open(path, block)) << many.LastError;
      for (TFileConfig* m : {&one, &many}) {
        ASSERT_TRUE(m->SizeRecordBuffers());
        for (auto& c : m->ADChannels) {
          // Scales one record's worth to 401, so reads placed from buffer second 1 fit all 400
          // records.
          c.Samples.assign(c.Samples.size() * 401, -1);
          c.FloatSamples.assign(c.FloatSamples.size() * 401, -1.0f);
        }
        m->DIChannels[0].Samples.assign(m->DIChannels[0].Samples.size() * 401, 0xEE);
        m->DOChannels[0].Samples.assign(m->DOChannels[0].Samples.size() * 401, 0xEE);
      }
      // Reading from buffer second 1 leaves second 0 untouched in both models.
      const std::int64_t expected = one.ReadDataAt(0, 400, 1);
      EXPECT_EQ(expected, cut ? 321 : 400);
      EXPECT_EQ(many.ReadDataAt(0, 400, 1, &crew), expected);
      EXPECT_EQ(many.LastError, one.LastError);
      EXPECT_EQ(many.MarkerByte, one.MarkerByte);
      // Up to the cut: the same bytes (after it, parts past the cut may hold more).
      const std::size_t upTo = static_cast<std::size_t>(rate) * (1 + expected);
      EXPECT_TRUE(std::equal(one.ADChannels[0].Samples.begin(), one.ADChannels[0].Samples.begin() + upTo,
                             many.ADChannels[0].Samples.begin()));
      EXPECT_TRUE(std::equal(one.ADChannels[1].FloatSamples.begin(), one.ADChannels[1].FloatSamples.begin() + upTo / 4,
                             many.ADChannels[1].FloatSamples.begin()));
      EXPECT_TRUE(std::equal(one.DIChannels[0].Samples.begin(), one.DIChannels[0].Samples.begin() + upTo / 8,
                             many.DIChannels[0].Samples.begin()));
      // The digital output has 3 samples a second.
      EXPECT_TRUE(std::equal(one.DOChannels[0].Samples.begin(), one.DOChannels[0].Samples.begin() + 3 * (1 + expected),
                             many.DOChannels[0].Samples.begin()));
    }
  }
}

// Small parts are read through a staging block, large ones by scatter
// reads: a cut ends the run at the same record either way, and the records
// before it arrive whole.
TEST_F(FileModelTest, ACutEndsTheRunAtTheSameRecordForSmallAndLargeParts) {
  for (const std::int32_t rate : {4, 4096}) {
    SCOPED_TRACE(rate);
    RecordingWriter w;
    // Two channels of rate int16 samples: 4 × rate bytes a record.
    w.RecordDuration(1).AddAd(Int16Channel(rate)).AddAd(Int16Channel(rate)).Records(6);
    TFileConfig m;
    const std::string path = Write(w, "cut" + std::to_string(rate) + ".odf");
    TRecordingConfig block;
    ASSERT_TRUE(m.Open(path, block));
    const std::int64_t record = 4 * std::int64_t{rate};
    // Cuts inside record 2, half a record plus one byte into it.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(w.DataStart() + 2 * record + record / 2 + 1));
    for (auto& c : m.ADChannels) c.Samples.assign(static_cast<std::size_t>(6 * rate), -1);
    EXPECT_EQ(m.ReadData(0, 6), 2);
    EXPECT_NE(m.LastError.find("Data record 2 is cut short"), std::string::npos) << m.LastError;
    for (int c = 0; c < 2; ++c)
      for (std::int64_t k = 0; k < 2 * rate; ++k)
        ASSERT_EQ(m.ADChannels[static_cast<std::size_t>(c)].Samples[static_cast<std::size_t>(k)],
                  RecordingWriter::DefaultAdSample(c, k)) << "channel " << c << " sample " << k;
  }
}

TEST_F(FileModelTest, OffsetsBeyondFourGigabytes) {
  const std::int64_t records = 2400001;  // 2048 bytes each: about 4.9 GB, sparse
  RecordingWriter w;
  w.RecordDuration(1).AddAd(Int16Channel(1024)).Records(1).SparseRecords(records - 1);
  // Start of the last record, beyond 4 GiB.
  const std::int64_t last = w.DataStart() + (records - 1) * 2048;
  // Overwrites the first two samples of the last record; the checks below expect 0x5678 in sample
  // 0 and 0x1234 in sample 1, the little-endian split.
  w.SetInt32(last, 0x12345678);
  TFileConfig m;
  ASSERT_TRUE(Open(m, w)) << m.LastError;
  const std::int64_t size = w.DataStart() + records * 2048;
  EXPECT_EQ(m.FileSize64, size);
  // Info.FileSize holds only the low 32 bits of the 64-bit size.
  EXPECT_EQ(m.Info.FileSize, static_cast<std::int32_t>(static_cast<std::uint32_t>(size)));
  EXPECT_EQ(m.RecordCount64, records);
  EXPECT_EQ(m.Info.RecordCount, records);
  // 2400001 s / 86400 = 27 whole days.
  EXPECT_EQ(m.Info.Days, 27);
  ASSERT_TRUE(m.SizeRecordBuffers());
  EXPECT_EQ(m.ReadData(static_cast<std::uint32_t>(records - 1), 1), 1);
  EXPECT_EQ(m.ADChannels[0].Samples[0], 0x5678);
  EXPECT_EQ(m.ADChannels[0].Samples[1], 0x1234);
  // Reading back record 0 after the far record shows that seeking works in both directions.
  EXPECT_EQ(m.ReadData(0, 1), 1);
  EXPECT_EQ(m.ADChannels[0].Samples[0], RecordingWriter::DefaultAdSample(0, 0));
}

TEST_F(FileModelTest, SkippedBytesNeverShiftLaterRecords) {
  struct Case {
    const char* name;
    bool marker, extra, analogOut;
    std::int64_t recordSize;
  };
  // Record sizes: 8 analog-input bytes, 4 digital-input bytes, 2 digital-output bytes, 12
  // analog-output bytes when present, and 1 byte for a marker, an extra byte, or both together.
  const Case cases[] = {
      {"analog outputs and marker", true, false, true, 8 + 4 + 2 + 12 + 1},
      {"analog outputs and extra byte", false, true, true, 8 + 4 + 2 + 12 + 1},
      {"extra byte only", false, true, false, 8 + 4 + 2 + 1},
      {"marker and extra byte share one byte", true, true, true, 8 + 4 + 2 + 12 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWriter w;
    w.RecordDuration(2).AddAd(Int16Channel(2)).AddDi({2}).AddDo({1}).Records(5);
    // The analog-output samples are not read back; they only have to be stepped over.
    if (c.analogOut) w.AddDa({3});
    if (c.marker) w.Marker(true);
    w.ExtraByte(c.extra);
    TFileConfig m;
    ASSERT_TRUE(Open(m, w)) << m.LastError;
    EXPECT_EQ(m.RecordSize64, c.recordSize);
    m.ADChannels[0].Samples.resize(20);
    m.DIChannels[0].Samples.resize(20);
    m.DOChannels[0].Samples.resize(10);
    ASSERT_EQ(m.ReadData(0, 10), 5);
    for (int k = 0; k < 20; ++k) {
      ASSERT_EQ(m.ADChannels[0].Samples[k], RecordingWriter::DefaultAdSample(0, k));
      ASSERT_EQ(m.DIChannels[0].Samples[k], RecordingWriter::DefaultByteSample(0, k));
    }
    for (int k = 0; k < 10; ++k) ASSERT_EQ(m.DOChannels[0].Samples[k], RecordingWriter::DefaultByteSample(0, k));
    if (c.marker) {
      // The marker of the last record, record 4, is kept.
      EXPECT_EQ(m.MarkerByte, RecordingWriter::DefaultMarker(4));
    }
  }
}

// Counts this process's open descriptors through /proc/self/fd; the iterator's own descriptor is
// counted on every call, so differences between calls still hold.
std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST_F(FileModelTest, CloseLeavesNoStreamAndReopeningClosesTheOld) {
  RecordingWriter w;
  w.AddAd(Int16Channel(4)).Records(2);
  const std::string path = Write(w);
  TFileConfig m;
  const std::size_t before = OpenDescriptors();
  // Each repeated open must close the earlier stream, leaving only one extra descriptor.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(m.OpenForRead(path));
  TRecordingConfig block;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(m.Open(path, block));
  EXPECT_EQ(OpenDescriptors(), before + 1);
  m.Close();
  EXPECT_EQ(m.IsOpen, 0);
  EXPECT_FALSE(m.File.IsOpen());
  EXPECT_EQ(OpenDescriptors(), before);
  m.Close();  // a second close does nothing
  // A closed model reads nothing.
  EXPECT_EQ(m.ReadData(0, 1), 0);
  // The model opens and reads again after Close.
  ASSERT_TRUE(m.Open(path, block));
  m.ADChannels[0].Samples.resize(4);
  EXPECT_EQ(m.ReadData(1, 1), 1);
}

}  // namespace
}  // namespace morvane
