#pragma once
// Builds original data files (".ODF") for tests, byte by byte from the file
// layout and independently of the core's structures, so that a field at a
// wrong offset in the core is caught.
//
// Layout written: recording block (1224 bytes: Version float at 0, a second
// version at 4, RecordDuration int32 at 344), file-information block (1496
// bytes at 1224, fields at their offsets: RecordingName 256, StartDate 384,
// StartTime 392, length 440-452, sizes 456-472, counts 488-500, DataStart 536,
// flags 585/587/588, totals 592-608, RecordCount 616, VisibleChannelCount 624),
// channel records (AD 512, DA 144, DI 256, DO 128 bytes), then the data
// records: per record each AD channel's samples (int16 for type 2, float for
// type 9, none for other types), each DI channel's bytes, each DO channel's
// bytes, each DA channel's int16 samples, then one closing byte when the
// marker byte or the extra byte is on (the marker value, or 0xEB for the extra
// byte alone). A record holds SampleRate x RecordDuration samples per channel.
//
// For versions not above 2.0 the DA/DI/DO channels added are only claimed by
// the counts of the file-information block: their records and samples are not
// written, as such files are.
//
// Typical use (include as "support/RecordingWriter.h"):
//   RecordingWriter w;
//   w.RecordDuration(10).AddAd({.sampleRate = 128}).AddAd(FloatChannel(1)).Marker(true).Records(3);
//   w.Write(dir.File("rat.ODF"));
//   // sample k of AD channel c (counted from the file's first record) is
//   // RecordingWriter::DefaultAdSample(c, k) unless AdSamples(...) was given.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace morvane::test {

// File offsets of the fields tests patch most.
namespace OdfOffset {
inline constexpr std::int64_t Version = 0;
inline constexpr std::int64_t BlockRecordDuration = 344;
inline constexpr std::int64_t Info = 1224;
inline constexpr std::int64_t RecordingName = Info + 256;
inline constexpr std::int64_t HeaderSize = Info + 460;
inline constexpr std::int64_t RecordSize = Info + 468;
inline constexpr std::int64_t InfoRecordDuration = Info + 472;
inline constexpr std::int64_t ADCount = Info + 488;
inline constexpr std::int64_t DACount = Info + 492;
inline constexpr std::int64_t DICount = Info + 496;
inline constexpr std::int64_t DOCount = Info + 500;
inline constexpr std::int64_t ExtraByteFlag = Info + 585;
inline constexpr std::int64_t HasMarkerByte = Info + 587;
inline constexpr std::int64_t VideoFlag = Info + 588;
inline constexpr std::int64_t Channels = Info + 1496;  // first channel record
// Offsets inside an AD channel record.
inline constexpr std::int64_t AdChannelType = 8;
inline constexpr std::int64_t AdDataType = 12;
inline constexpr std::int64_t AdLabel = 16;
inline constexpr std::int64_t AdSampleRate = 80;
}  // namespace OdfOffset

struct AdChannel {
  std::int32_t channelType = 0;   // 8
  std::int32_t dataType = 2;      // 12: 2 int16, 9 float, other ids: no samples
  std::string label = "EEG";      // 16, 16 bytes (written without a NUL when 16 long)
  std::string typeName = "EEG";   // 32
  std::string unit = "uV";        // 48
  std::int32_t sampleRate = 128;  // 80
  bool fftEnabled = false;        // 100
  bool visible = true;            // 105
  bool derived = false;           // 107
  bool showSpectrum = false;      // 108
  double inputLow = 0, inputHigh = 100, outputLow = 0, outputHigh = 500000, scaleFactor = 5000;  // 112-144
  std::int32_t fftLowBin = 0;        // 176
  std::int32_t fftHighBin = 0;       // 180
  std::int32_t fftWindowSize = 0;    // 184
  std::int32_t fftWindowType = 6;    // 188
  std::int32_t fftWindowCount = 0;   // 192
  std::int32_t fftBinsShown = 0;     // 196
  std::int32_t fftOverlap = 0;       // 200
  std::int32_t fftStep = 0;          // 204
  std::int32_t sourceChannel = 0;    // 208
  double fftBinWidth = 0;            // 240
  std::int32_t fftBinsDrawn = 0;     // 340
  std::uint8_t reservedFill = 0;     // every byte no field covers
};
// A float (type 9) AD channel at `rate` samples per second.
AdChannel FloatChannel(std::int32_t rate, std::string label = "TMP");

struct DaChannel {
  std::int32_t sampleRate = 1;     // 136
  std::uint8_t reservedFill = 0;
};
struct DiChannel {
  std::int32_t sampleRate = 1;     // 16
  bool visible = true;             // 225
  std::uint8_t reservedFill = 0;
};
struct DoChannel {
  std::int32_t sampleRate = 1;     // 16
  std::string label = "DO";        // 80, up to 17 bytes
  bool visible = true;             // 97
  std::uint8_t reservedFill = 0;
};

// Sample generators; `sample` counts from the file's first record.
using AdSampleFn = std::function<double(int channel, std::int64_t sample)>;
using ByteSampleFn = std::function<std::uint8_t(int channel, std::int64_t sample)>;
using MarkerFn = std::function<std::uint8_t(std::int64_t record)>;

class RecordingWriter {
 public:
  // Version 2.2, record duration 1 s, no channels, no records, no marker.
  RecordingWriter();

  RecordingWriter& Version(float v);
  // Seconds per record, in the recording block (344) and the info block (472).
  RecordingWriter& RecordDuration(std::int32_t seconds);
  RecordingWriter& BlockRecordDuration(std::int32_t seconds);  // 344 only
  RecordingWriter& InfoRecordDuration(std::uint32_t seconds);  // 472 only
  RecordingWriter& RecordingName(std::string name);            // 128 bytes at 256
  RecordingWriter& StartDate(double days);
  RecordingWriter& StartTime(double fraction);
  RecordingWriter& VideoFlag(bool on);
  // HasMarkerByte (587) set and one marker byte closing each record.
  RecordingWriter& Marker(bool on, MarkerFn marker = DefaultMarker);
  // Marker bytes at the end of each record but HasMarkerByte left clear (as
  // files older than 2.0 are written: the reader sets the flag).
  RecordingWriter& MarkerBytesWithoutFlag(MarkerFn marker = DefaultMarker);
  // ExtraByteFlag (585) set and one closing byte per record.
  RecordingWriter& ExtraByte(bool on);

  RecordingWriter& AddAd(AdChannel c);
  RecordingWriter& AddDa(DaChannel c);
  RecordingWriter& AddDi(DiChannel c);
  RecordingWriter& AddDo(DoChannel c);

  RecordingWriter& Records(std::int64_t n);
  // Write() only: the file is extended to hold this many more records as a
  // sparse hole (reads as zero samples) without writing them.
  RecordingWriter& SparseRecords(std::int64_t n);
  RecordingWriter& AdSamples(AdSampleFn f);  // int16 channels: truncated, low 16 bits
  RecordingWriter& DaSamples(AdSampleFn f);
  RecordingWriter& DiSamples(ByteSampleFn f);
  RecordingWriter& DoSamples(ByteSampleFn f);
  // n bytes of `fill` after the last whole record (a partial record).
  RecordingWriter& TrailingBytes(std::int64_t n, std::uint8_t fill = 0xEE);
  // Patches applied to the finished bytes (hostile headers), before TruncateTo;
  // a patch reaching beyond the end of the file is ignored.
  RecordingWriter& SetByte(std::int64_t offset, std::uint8_t v);
  RecordingWriter& SetInt32(std::int64_t offset, std::int32_t v);
  RecordingWriter& SetFloat(std::int64_t offset, float v);
  // Cuts the finished file to `size` bytes (when shorter).
  RecordingWriter& TruncateTo(std::int64_t size);

  // Sizes of the layout being written.
  std::int64_t HeaderSize() const;   // Info + channel records
  std::int64_t DataStart() const { return 1224 + HeaderSize(); }  // first data record
  std::int64_t RecordSize() const;   // bytes written per record
  std::int64_t FileSize() const;     // before TruncateTo

  // The whole file in memory (small files only; SparseRecords ignored).
  std::vector<std::uint8_t> Build() const;
  // Writes the file record by record; throws std::runtime_error on failure.
  void Write(const std::string& path) const;

  static std::int16_t DefaultAdSample(int channel, std::int64_t sample);
  static float DefaultFloatSample(int channel, std::int64_t sample);
  static std::uint8_t DefaultByteSample(int channel, std::int64_t sample);
  static std::uint8_t DefaultMarker(std::int64_t record);

 private:
  bool Old() const { return !(version_ > 2.0f); }
  std::vector<std::uint8_t> Head() const;
  void AppendRecord(std::vector<std::uint8_t>& out, std::int64_t record) const;
  void ApplyPatches(std::vector<std::uint8_t>& bytes, std::int64_t base) const;

  float version_ = 2.2f;
  std::int32_t blockDuration_ = 1;
  std::uint32_t infoDuration_ = 1;
  std::string name_;
  double startDate_ = 0, startTime_ = 0;
  bool video_ = false, markerFlag_ = false, markerBytes_ = false, extra_ = false;
  MarkerFn marker_ = DefaultMarker;
  std::vector<AdChannel> ad_;
  std::vector<DaChannel> da_;
  std::vector<DiChannel> di_;
  std::vector<DoChannel> do_;
  std::int64_t records_ = 0, sparse_ = 0, trailing_ = 0;
  std::uint8_t trailingFill_ = 0xEE;
  AdSampleFn adFn_, daFn_;
  ByteSampleFn diFn_, doFn_;
  struct Patch {
    std::int64_t offset;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Patch> patches_;
  std::int64_t truncate_ = -1;
};

}  // namespace morvane::test
