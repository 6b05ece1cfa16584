// Stored channel records as byte images, channel defaults and the code table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/recording/ChannelConfig.h"
#include "core/scoring/AnalysisResults.h"
#include "core/recording/FileConfig.h"

namespace morvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the raw bytes of a record, so tests compare whole stored layouts byte for byte rather
// than field by field.
template <typename T>
Bytes ImageOf(const T& record) {
  Bytes b(sizeof record);
  std::memcpy(b.data(), &record, sizeof record);
  return b;
}

void PutI32(Bytes& b, std::size_t at, std::int32_t v) { std::memcpy(&b[at], &v, 4); }
void PutF64(Bytes& b, std::size_t at, double v) { std::memcpy(&b[at], &v, 8); }
void PutText(Bytes& b, std::size_t at, const char* s) { std::memcpy(&b[at], s, std::strlen(s)); }

// The stored record SetDefaults gives on a zeroed record, written from the
// record layout byte by byte.
Bytes ExpectedDefaults(std::int32_t id, const char* label, const char* type, const char* unit, std::int32_t rate,
                       double inLow, double inHigh, double outLow, double outHigh) {
  // Starts from a zeroed 512-byte image because SetDefaults is applied to a zeroed record, so
  // every byte not written here must stay zero.
  Bytes b(512, 0);
  PutI32(b, 8, id);
  // The stored sample-type code is 9 for channel type 2 and 2 for every other row; the TMP check
  // below ties 9 to SampleTypeId::Float32.
  PutI32(b, 12, id == 2 ? 9 : 2);
  PutText(b, 16, label);
  PutText(b, 32, type);
  PutText(b, 48, unit);
  PutI32(b, 80, rate);
  b[105] = 1;
  PutF64(b, 112, inLow);
  PutF64(b, 120, inHigh);
  PutF64(b, 128, outLow);
  PutF64(b, 136, outHigh);
  // The scale factor is the output span over the input span: EEG gives 500000 / 100 = 5000, and
  // TMP gives 200000 / (42 - 30) = 16666.67.
  PutF64(b, 144, (outHigh - outLow) / (inHigh - inLow));
  PutI32(b, 188, 6);
  // Only channel type 0 sets these extra fields, and it also replaces the 6 written at offset 188
  // with 1.
  if (id == 0) {
    b[100] = 1;
    b[108] = 1;
    PutI32(b, 180, 101);
    PutI32(b, 184, 256);
    PutI32(b, 188, 1);
    PutI32(b, 196, 101);
    PutI32(b, 340, 41);
  }
  return b;
}

TEST(ChannelDefaults, StoredImageOfEveryChannelType) {
  struct Row {
    std::int32_t id;
    const char *label, *type, *unit;
    std::int32_t rate;
    double inLow, inHigh, outLow, outHigh;
  };
  // One row per channel type id, 0 to 9; the label and type text differ only for id 9.
  const Row rows[] = {
      {0, "EEG", "EEG", "uV", 128, 0, 100, 0, 500000},   {1, "EMG", "EMG", "uV", 128, 0, 100, 0, 200000},
      {2, "TMP", "TMP", "C", 1, 30, 42, 0, 200000},      {3, "ACT", "ACT", "uV", 4, 0, 100, 0, 200000},
      {4, "EOG", "EOG", "uV", 128, 0, 100, 0, 200000},   {5, "ECG", "ECG", "uV", 1024, 0, 100, 0, 200000},
      {6, "BLP", "BLP", "mmHg", 32, 0, 500, 0, 200000},  {7, "RSP", "RSP", "mL", 32, 0, 10, 0, 20000},
      {8, "ERP", "ERP", "uV", 1024, 0, 100, 0, 500000},  {9, "Piezo", "PZA", "uV", 128, 0, 100, 0, 20000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    TADChannelConfig c;
    // A nonzero operation count shows that SetDefaults clears it.
    c.OperationCount = 3;
    c.SetDefaults(r.id);
    EXPECT_EQ(ImageOf(c.Record()), ExpectedDefaults(r.id, r.label, r.type, r.unit, r.rate, r.inLow, r.inHigh,
                                                    r.outLow, r.outHigh));
    EXPECT_EQ(c.OperationCount, 0);
  }
  TADChannelConfig tmp;
  tmp.SetDefaults(ChannelTypeId::TMP);
  EXPECT_EQ(tmp.DataType, SampleTypeId::Float32);
  EXPECT_EQ(tmp.SampleRate, 1);
  // 200000 / 12, the same span ratio the image stores at offset 144.
  EXPECT_DOUBLE_EQ(tmp.ScaleFactor, 200000.0 / 12.0);
}

TEST(ChannelDefaults, UnknownTypeKeepsNamesRatesAndRanges) {
  TADChannelConfig zeroed;
  // On a fresh record, a type with no table row sets only the type 101, the sample-type code 2 and
  // the bytes at 105 and 188, so every span stays zero.
  zeroed.SetDefaults(ChannelTypeId::NewDerived);
  Bytes expected(512, 0);
  PutI32(expected, 8, 101);
  PutI32(expected, 12, 2);
  expected[105] = 1;
  PutI32(expected, 188, 6);
  EXPECT_EQ(ImageOf(zeroed.Record()), expected);  // ScaleFactor 0 on a zeroed record

  // Applying the unknown type after ECG shows what it overwrites: names, rate and scale factor
  // survive, the FFT and derived flags are cleared, and the type becomes 101.
  TADChannelConfig dup;
  dup.SetDefaults(ChannelTypeId::ECG);
  dup.FFTEnabled = 1;
  dup.Derived = 1;
  dup.SetDefaults(ChannelTypeId::NewDerived);
  EXPECT_EQ(dup.LabelText(), "ECG");
  EXPECT_EQ(dup.UnitText(), "uV");
  EXPECT_EQ(dup.SampleRate, 1024);
  // ECG's 200000 / 100 survives the second SetDefaults call.
  EXPECT_DOUBLE_EQ(dup.ScaleFactor, 2000.0);
  EXPECT_EQ(dup.FFTEnabled, 0);
  EXPECT_EQ(dup.Derived, 0);
  EXPECT_EQ(dup.ChannelType, 101);
}

TEST(ChannelDefaults, NewChannelAndDisplay) {
  TADChannelConfig c;
  // A new channel's stored record is all zero; the display and spectrum settings checked next are
  // held outside the record.
  EXPECT_EQ(ImageOf(c.Record()), Bytes(512, 0));
  EXPECT_FLOAT_EQ(c.DisplayGain, 0.1f);
  EXPECT_FLOAT_EQ(c.DisplayOffset, 0.0f);
  EXPECT_FLOAT_EQ(c.SpectrumGain, 0.002f);
  EXPECT_EQ(c.OperationCount, 0);
  EXPECT_EQ(TChannelResults{}.StateSegments[4].Count, 20);  // the channel's results, beside it
  c.DisplayGain = 3;
  c.DisplayOffset = 7;
  // ResetDisplay restores gain 0.1 and offset 0 whatever values were set.
  c.ResetDisplay();
  EXPECT_FLOAT_EQ(c.DisplayGain, 0.1f);
  EXPECT_FLOAT_EQ(c.DisplayOffset, 0.0f);
  // The auto-score block must be exactly 70 floats, with no padding.
  EXPECT_EQ(sizeof(TADChannelConfig::TChAutoScore), 70 * sizeof(float));

  TDOChannelConfig d;
  EXPECT_FLOAT_EQ(d.DisplayOffset, 0.0f);
  EXPECT_EQ(ImageOf(d.Record()), Bytes(128, 0));
}

TEST(ChannelDefaults, CopyCarriesBuffersAndOperations) {
  TADChannelConfig c;
  c.SetDefaults(ChannelTypeId::EMG);
  c.Samples = {1, 2, 3};
  c.Operations.resize(2);
  c.Operations[1].Code = ChOp::Integral;
  c.OperationCount = 2;
  // Copying duplicates the stored record together with the in-memory sample buffer and the
  // operation list.
  const TADChannelConfig copy = c;
  EXPECT_EQ(ImageOf(copy.Record()), ImageOf(c.Record()));
  EXPECT_EQ(copy.Samples, c.Samples);
  EXPECT_EQ(copy.Operations[1].Code, ChOp::Integral);
  EXPECT_EQ(copy.OperationCount, 2);
}

TEST(CodeTable, ListsAndStoredSpellings) {
  TChannelCodeTable t;
  // These spellings are compared exactly as stored, so any edit to the table text breaks these
  // checks.
  EXPECT_EQ(t.SampleTypes[6].NameText(), "16-bit unsiged");
  EXPECT_EQ(t.SampleTypes[10].NameText(), "64bit double");
  EXPECT_EQ(t.SampleTypes[9].NameText(), "32-bit float");
  EXPECT_EQ(t.ChannelTypes[9].NameText(), "PZA");
  EXPECT_EQ(t.FFTWindows[6].NameText(), "None");
  EXPECT_EQ(t.FFTWindows[1].NameText(), "Hanning");
  EXPECT_EQ(t.Units[6].NameText(), "mmHg");
  EXPECT_EQ(t.Units[7].NameText(), "C");
  // Each list must be indexable by id: element i carries id i.
  const auto idsArePositions = [](const auto& list) {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].Id != static_cast<std::int32_t>(i)) return false;
    return true;
  };
  EXPECT_TRUE(idsArePositions(t.SampleTypes));
  EXPECT_TRUE(idsArePositions(t.ChannelTypes));
  EXPECT_TRUE(idsArePositions(t.FFTWindows));
  EXPECT_TRUE(idsArePositions(t.Units));
}

TEST(FixedTextFields, ReadWithinTheirWidthWithoutNul) {
  TADChannelRecord r;
  // Filling a field completely leaves no terminating NUL, so the text readers must stop at the
  // field width.
  std::memset(r.Label, 'A', sizeof r.Label);  // no NUL
  std::memset(r.TypeName, 'B', sizeof r.TypeName);
  EXPECT_EQ(r.LabelText(), std::string(16, 'A'));
  r.SetLabel("a label far longer than sixteen");
  // SetLabel truncates to the width minus one, so a NUL always fits.
  EXPECT_EQ(r.LabelText(), "a label far lon");  // 15 characters and the NUL
  EXPECT_EQ(r.TypeNameText(), std::string(16, 'B'));

  TFileInfor info;
  std::memset(info.RecordingName, 'n', sizeof info.RecordingName);
  EXPECT_EQ(info.RecordingNameText().size(), 128u);

  TChOperation op;
  std::memset(op.Description, 'd', sizeof op.Description);
  EXPECT_EQ(op.DescriptionText(), std::string(32, 'd'));
}

TEST(FileModel, NewModelDefaults) {
  TFileConfig m;
  // The model's version (2.1) differs from the default recording block's 2.2, which is written at
  // offsets 0 and 4 below.
  EXPECT_FLOAT_EQ(m.Version, 2.1f);
  EXPECT_EQ(m.IsOpen, 0);
  EXPECT_FALSE(m.File.IsOpen());
  EXPECT_EQ(m.Info.RecordDuration, 10u);
  EXPECT_EQ(m.Info.ADCount, 2);
  ASSERT_EQ(m.ADChannels.size(), 2u);
  EXPECT_EQ(m.ADChannels[0].LabelText(), "EEG");
  EXPECT_EQ(m.ADChannels[1].LabelText(), "EMG");
  EXPECT_TRUE(m.DAChannels.empty() && m.DIChannels.empty() && m.DOChannels.empty());
  EXPECT_EQ(m.Info.HasMarkerByte, 0);

  // The default recording block is 1224 bytes, with only these fields nonzero.
  TRecordingConfig block;
  Bytes expected(1224, 0);
  const float v = 2.2f;
  std::memcpy(&expected[0], &v, 4);
  std::memcpy(&expected[4], &v, 4);
  PutI32(expected, 288, 16);
  PutI32(expected, 344, 1);
  PutI32(expected, 360, 64);
  PutI32(expected, 368, 64);
  PutI32(expected, 372, 1024);
  EXPECT_EQ(ImageOf(block), expected);
  EXPECT_EQ(ImageOf(TFileInfor{}), Bytes(1496, 0));
}

TEST(FileModel, ChannelCountsResizeAndKeep) {
  TFileConfig m;
  m.ADChannels[0].Samples = {5, 6};
  // Growing the count keeps the existing channels and their buffers; added channels start with
  // zeroed records.
  m.SetADChannelCount(4);
  EXPECT_EQ(m.Info.ADCount, 4);
  ASSERT_EQ(m.ADChannels.size(), 4u);
  EXPECT_EQ(m.ADChannels[0].Samples.size(), 2u);
  EXPECT_EQ(ImageOf(m.ADChannels[3].Record()), Bytes(512, 0));
  m.SetDIChannelCount(3);
  m.SetDOChannelCount(1);
  // A negative count is clamped to zero.
  m.SetDAChannelCount(-5);
  EXPECT_EQ(m.Info.DACount, 0);
  // 4 analog inputs + 3 digital inputs + 1 digital output + 0 analog outputs = 8, and the same
  // total is stored in Info.ChannelTotal.
  EXPECT_EQ(m.CountChannels(), 8);
  EXPECT_EQ(m.Info.ChannelTotal, 8);
}

}  // namespace
}  // namespace morvane
