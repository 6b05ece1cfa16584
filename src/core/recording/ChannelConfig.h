#pragma once
// The channel model of a recording: the stored channel records exactly as the
// recording and spectrum files carry them, the four channel classes that add
// the in-memory members (sample buffers, display settings, operation list,
// spectral edge and micro-segment statistics), the channel list entry and the
// code table that names channel types, sample types, FFT windows and units.
//
// Stored records are plain byte images (little-endian host, checked below):
// every field sits at its file offset and the reserved bytes between them are
// kept, so a record read and written again is unchanged byte for byte. Text
// fields are fixed-width; read them with the *Text() accessors, which stop at
// the field's end even when no NUL ends the text.
//
// Contracts
//  - Stored record types have the exact file size and offsets (checked at
//    compile time) and are copied raw; reserved bytes survive a round trip.
//  - Fixed-width text is read within its field whatever its bytes, and written
//    truncated and NUL-terminated.
//  - No kernel reads or writes outside its buffer: a range, shift, window or
//    operand that would is refused (false) with the buffer unchanged;
//    ApplyOperations() never runs more than Operations holds.
//  - Nothing here throws for bad data or does I/O; a channel object is used by
//    one thread at a time and owns its buffers and filters.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/dsp/Butterworth.h"
#include "core/dsp/MicroSegment.h"
#include "core/dsp/Sef.h"
#include "core/recording/ChOperation.h"

namespace morvane {

static_assert(std::endian::native == std::endian::little,
              "recording files are little-endian byte images");

// Text of a fixed-width field: up to the first NUL or the field's end.
std::string FixedText(const char* field, std::size_t width);
// Writes text into a fixed-width field: at most width - 1 characters, the rest
// NUL-filled.
void SetFixedText(char* field, std::size_t width, std::string_view text);

// Channel type ids (TADChannelRecord::ChannelType), positions in the code table.
namespace ChannelTypeId {
inline constexpr std::int32_t EEG = 0;
inline constexpr std::int32_t EMG = 1;
inline constexpr std::int32_t TMP = 2;
inline constexpr std::int32_t ACT = 3;
inline constexpr std::int32_t EOG = 4;
inline constexpr std::int32_t ECG = 5;
inline constexpr std::int32_t BLP = 6;
inline constexpr std::int32_t RSP = 7;
inline constexpr std::int32_t ERP = 8;
inline constexpr std::int32_t PZA = 9;
inline constexpr std::int32_t Count = 10;
inline constexpr std::int32_t NewDerived = 101;  // an id of no type: a new derived channel
}  // namespace ChannelTypeId

// Sample type ids (TADChannelRecord::DataType). Only these two have samples in
// the data records.
namespace SampleTypeId {
inline constexpr std::int32_t Int16 = 2;
inline constexpr std::int32_t Float32 = 9;
}  // namespace SampleTypeId

// FFT window ids (TADChannelRecord::FFTWindowType).
namespace FFTWindowId {
inline constexpr std::int32_t Blackman = 0;
inline constexpr std::int32_t Hanning = 1;
inline constexpr std::int32_t Gauss = 2;
inline constexpr std::int32_t Hamming = 3;
inline constexpr std::int32_t Rectangle = 4;
inline constexpr std::int32_t Triangle = 5;
inline constexpr std::int32_t None = 6;
}  // namespace FFTWindowId

// Channel kinds of the channel list (TChanConfig::Kind).
namespace ChannelKind {
inline constexpr std::int32_t AnalogIn = 0;
inline constexpr std::int32_t AnalogOut = 1;
inline constexpr std::int32_t DigitalIn = 2;
inline constexpr std::int32_t DigitalOut = 3;
}  // namespace ChannelKind

// ---------------------------------------------------------------------------
// Stored records

// Analog-input channel record, 512 bytes.
struct TADChannelRecord {
  std::uint8_t Reserved0[8] = {};
  std::int32_t ChannelType = 0;      // 8
  std::int32_t DataType = 0;         // 12: 2 int16, 9 float; other ids have no samples
  char Label[16] = {};               // 16
  char TypeName[16] = {};            // 32
  char Unit[16] = {};                // 48
  std::uint8_t Reserved64[16] = {};
  std::int32_t SampleRate = 0;       // 80: samples per second
  std::uint8_t Reserved84[16] = {};
  std::uint8_t FFTEnabled = 0;       // 100
  std::uint8_t Reserved101[4] = {};
  std::uint8_t Visible = 0;          // 105
  std::uint8_t Reserved106 = 0;
  std::uint8_t Derived = 0;          // 107
  std::uint8_t ShowSpectrum = 0;     // 108
  std::uint8_t Reserved109[3] = {};
  double InputLow = 0.0;             // 112
  double InputHigh = 0.0;            // 120
  double OutputLow = 0.0;            // 128
  double OutputHigh = 0.0;           // 136
  double ScaleFactor = 0.0;          // 144
  std::uint8_t Reserved152[24] = {};
  std::int32_t FFTLowBin = 0;        // 176
  std::int32_t FFTHighBin = 0;       // 180: one past the last stored bin
  std::int32_t FFTWindowSize = 0;    // 184
  std::int32_t FFTWindowType = 0;    // 188
  std::int32_t FFTWindowCount = 0;   // 192
  std::int32_t FFTBinsShown = 0;     // 196
  std::int32_t FFTOverlap = 0;       // 200
  std::int32_t FFTStep = 0;          // 204
  std::int32_t SourceChannel = 0;    // 208
  std::uint8_t Reserved212[28] = {};
  double FFTBinWidth = 0.0;          // 240: Hz
  std::uint8_t Reserved248[92] = {};
  std::int32_t FFTBinsDrawn = 0;     // 340
  std::uint8_t Reserved344[168] = {};

  std::string LabelText() const { return FixedText(Label, sizeof Label); }
  std::string TypeNameText() const { return FixedText(TypeName, sizeof TypeName); }
  std::string UnitText() const { return FixedText(Unit, sizeof Unit); }
  void SetLabel(std::string_view t) { SetFixedText(Label, sizeof Label, t); }
  void SetTypeName(std::string_view t) { SetFixedText(TypeName, sizeof TypeName, t); }
  void SetUnit(std::string_view t) { SetFixedText(Unit, sizeof Unit, t); }
  // True for the sample types that have samples in the data records.
  bool HasSamples() const { return DataType == SampleTypeId::Int16 || DataType == SampleTypeId::Float32; }
  // Bytes per sample in a data record: 2, 4, or 0 for a type without samples.
  int SampleBytes() const {
    return DataType == SampleTypeId::Int16 ? 2 : DataType == SampleTypeId::Float32 ? 4 : 0;
  }
};

// Analog-output channel record, 144 bytes.
struct TDAChannelRecord {
  std::uint8_t Reserved0[136] = {};
  std::int32_t SampleRate = 0;       // 136
  std::uint8_t Reserved140[4] = {};
};

// Digital-input channel record, 256 bytes.
struct TDIChannelRecord {
  std::uint8_t Reserved0[16] = {};
  std::int32_t SampleRate = 0;       // 16
  std::uint8_t Reserved20[205] = {};
  std::uint8_t Visible = 0;          // 225
  std::uint8_t Reserved226[30] = {};
};

// Digital-output channel record, 128 bytes.
struct TDOChannelRecord {
  std::uint8_t Reserved0[16] = {};
  std::int32_t SampleRate = 0;       // 16
  std::uint8_t Reserved20[60] = {};
  char Label[17] = {};               // 80 .. 96
  std::uint8_t Visible = 0;          // 97
  std::uint8_t Reserved98[30] = {};

  std::string LabelText() const { return FixedText(Label, sizeof Label); }
  void SetLabel(std::string_view t) { SetFixedText(Label, sizeof Label, t); }
};

static_assert(sizeof(TADChannelRecord) == 512);
static_assert(offsetof(TADChannelRecord, ChannelType) == 8);
static_assert(offsetof(TADChannelRecord, DataType) == 12);
static_assert(offsetof(TADChannelRecord, Label) == 16);
static_assert(offsetof(TADChannelRecord, TypeName) == 32);
static_assert(offsetof(TADChannelRecord, Unit) == 48);
static_assert(offsetof(TADChannelRecord, SampleRate) == 80);
static_assert(offsetof(TADChannelRecord, FFTEnabled) == 100);
static_assert(offsetof(TADChannelRecord, Visible) == 105);
static_assert(offsetof(TADChannelRecord, Derived) == 107);
static_assert(offsetof(TADChannelRecord, ShowSpectrum) == 108);
static_assert(offsetof(TADChannelRecord, InputLow) == 112);
static_assert(offsetof(TADChannelRecord, InputHigh) == 120);
static_assert(offsetof(TADChannelRecord, OutputLow) == 128);
static_assert(offsetof(TADChannelRecord, OutputHigh) == 136);
static_assert(offsetof(TADChannelRecord, ScaleFactor) == 144);
static_assert(offsetof(TADChannelRecord, FFTLowBin) == 176);
static_assert(offsetof(TADChannelRecord, FFTHighBin) == 180);
static_assert(offsetof(TADChannelRecord, FFTWindowSize) == 184);
static_assert(offsetof(TADChannelRecord, FFTWindowType) == 188);
static_assert(offsetof(TADChannelRecord, FFTWindowCount) == 192);
static_assert(offsetof(TADChannelRecord, FFTBinsShown) == 196);
static_assert(offsetof(TADChannelRecord, FFTOverlap) == 200);
static_assert(offsetof(TADChannelRecord, FFTStep) == 204);
static_assert(offsetof(TADChannelRecord, SourceChannel) == 208);
static_assert(offsetof(TADChannelRecord, FFTBinWidth) == 240);
static_assert(offsetof(TADChannelRecord, FFTBinsDrawn) == 340);
static_assert(sizeof(TDAChannelRecord) == 144 && offsetof(TDAChannelRecord, SampleRate) == 136);
static_assert(sizeof(TDIChannelRecord) == 256 && offsetof(TDIChannelRecord, SampleRate) == 16 &&
              offsetof(TDIChannelRecord, Visible) == 225);
static_assert(sizeof(TDOChannelRecord) == 128 && offsetof(TDOChannelRecord, SampleRate) == 16 &&
              offsetof(TDOChannelRecord, Label) == 80 && offsetof(TDOChannelRecord, Visible) == 97);

// ---------------------------------------------------------------------------
// Code table: four lists of (id, name); in each list the id equals the position.

class TChannelCodeTable {
 public:
  struct TCode {
    std::int32_t Id = 0;
    char Name[16] = {};
    std::string NameText() const { return FixedText(Name, sizeof Name); }
  };
  struct TUnitCode {
    std::int32_t Id = 0;
    char Name[8] = {};
    std::string NameText() const { return FixedText(Name, sizeof Name); }
  };

  TChannelCodeTable() { Fill(); }
  // Writes the four lists.
  void Fill();

  std::array<TCode, 11> SampleTypes;   // "Bool" .. "64bit double"
  std::array<TCode, 10> ChannelTypes;  // "EEG" .. "PZA"
  std::array<TCode, 7> FFTWindows;     // "Blackman" .. "None"
  std::array<TUnitCode, 8> Units;      // "Vol" .. "C"
};

// One entry of a file's channel list (analog inputs first, then analog
// outputs, digital inputs, digital outputs). 96 bytes in memory.
struct TChanConfig {
  std::int32_t Kind = 0;     // ChannelKind
  std::int32_t Index = 0;    // position within its kind
  std::uint8_t Visible = 0;  // nonzero: drawn
  std::uint8_t Reserved[87] = {};
};
static_assert(sizeof(TChanConfig) == 96);

// ---------------------------------------------------------------------------
// Channel classes. Each begins with its stored record (reachable as Record());
// the file model replaces only the record when headers are read again, so
// buffers, operation lists and display settings survive a re-read.

class TADChannelConfig : public TADChannelRecord {
 public:
  // Per-segment statistics of automatic scoring: 70 floats (kept in
  // TChannelResults::AutoScoreSegments).
  struct TChAutoScore {
    static constexpr int SubMeans = 0;      // elements 0 .. 21
    static constexpr int SubMaxima = 22;    // elements 22 .. 43
    static constexpr int SubWindowCount = 22;
    static constexpr int SegmentMean = 61;
    static constexpr int SegmentMax = 64;
    static constexpr int SegmentMin = 65;
    std::array<float, 70> Values{};
  };
  // The channel's Butterworth filter set: one filter of each kind, built and
  // destroyed with the channel; no operation runs them.
  using TBWF = TBWFilterSet;

  TADChannelConfig() { ResetDisplay(); }

  TADChannelRecord& Record() { return *this; }
  const TADChannelRecord& Record() const { return *this; }

  // Fills the stored record with the defaults of a new channel of that type
  // (ids 0-9 of the code table); any other id (such as 101) sets only the
  // common fields and ScaleFactor. Sets OperationCount to 0.
  void SetDefaults(std::int32_t typeId);
  // DisplayGain 0.1, DisplayOffset 0, SpectrumGain 0.002.
  void ResetDisplay();

  TBWF Filters;
  // (Spectral edge series, micro-segment statistics and automatic scoring's
  // records are analysis results: TChannelResults, beside this record.)
  std::int32_t OperationCount = 0;  // entries of Operations in effect
  float DisplayGain = 0.1f;
  float DisplayOffset = 0.0f;    // pixels
  float SpectrumGain = 0.002f;
  TChannelCodeTable CodeTable;
  std::vector<TChOperation> Operations;
  std::vector<std::int16_t> Samples;     // sample type 2 (loaded pages)
  std::vector<float> FloatSamples;       // sample type 9
  std::vector<double> DoubleSamples;     // work buffer of the double paths

  // ---- Operation kernels -------------------------------------------------
  // Each works on the buffer the selector names (SampleBuffer::Int16; also
  // SampleBuffer::Double for RunningSum) over [from, to). 16-bit results keep
  // the low 16 bits of the integer result; conversions truncate toward zero.
  // A kernel whose range, shift, lag or window would reach outside the buffer,
  // or whose divisor or lag is 0, leaves the buffer unchanged and returns
  // false; otherwise it returns true.
  bool AddConstant(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n);
  bool SubtractConstant(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n);
  bool MultiplyConstant(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n);
  bool DivideConstant(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n);
  bool Rectify(int sampleType, std::int64_t from, std::int64_t to);
  bool Negate(int sampleType, std::int64_t from, std::int64_t to);
  bool ClipAbove(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n);
  bool ClipBelow(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n);
  // Log10, Ln and SquareRoot store 0 where the result is not finite (samples
  // at or below 0, negative samples).
  bool Log10(int sampleType, std::int64_t from, std::int64_t to);
  bool Ln(int sampleType, std::int64_t from, std::int64_t to);
  bool Square(int sampleType, std::int64_t from, std::int64_t to);
  bool SquareRoot(int sampleType, std::int64_t from, std::int64_t to);
  // x[i] = x[i - n] (trace moves n samples later); needs 0 <= n <= from.
  bool ShiftDelay(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n);
  // x[i] = x[i + n] (trace moves n samples earlier); needs n >= 0 and to + n <= size.
  bool ShiftAdvance(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n);
  // x[j] = (x[j] - x[j - n]) / n for j in [max(from, n), to); needs n > 0.
  bool LagDifference(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n);
  // 16-bit: output at j = sum of x[j - n + 1] .. x[j], rounded; 0 for the
  // first n samples of the range. Double buffer: output at j = sum of
  // x[j - n] .. x[j - 1] updated with x[j] (needs from >= n). n >= 0.
  bool RunningSum(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n);
  // Centred moving average of half width n, rounded; needs to - from >= 2n + 1.
  bool MovingAverage(int sampleType, std::int64_t from, std::int64_t to, std::int32_t n);
  // x[i] = a[i] + b[i] (or a[i] - b[i]) for i in [0, to), a and b the 16-bit
  // buffers of channels[operand1] and channels[operand2]. Operands naming no
  // channel, or buffers shorter than to, leave the buffer unchanged.
  bool AddChannels(std::int64_t to, const std::vector<TADChannelConfig>& channels,
                   std::int32_t operand1, std::int32_t operand2);
  bool SubtractChannels(std::int64_t to, const std::vector<TADChannelConfig>& channels,
                        std::int32_t operand1, std::int32_t operand2);

  // Copies source's 16-bit samples [from, to) into this channel (both buffers
  // must hold them; else nothing is copied and false is returned).
  bool CopySamples(const TADChannelConfig& source, std::int64_t from, std::int64_t to);
  // Mean / sum of the 16-bit samples [from, to), in double; 0 for an empty or
  // out-of-buffer range.
  double Mean(std::int64_t from, std::int64_t to) const;
  double Sum(std::int64_t from, std::int64_t to) const;

  // Applies the first OperationCount entries of Operations in order to the
  // 16-bit buffer over [from, to) (the two-channel codes over [0, to)).
  // channels is the vector this channel belongs to (the operands index it).
  // Entries that cannot be applied within the buffers are skipped; codes
  // without a kernel leave the samples as they are. Returns the number of
  // entries applied.
  int ApplyOperations(std::int64_t from, std::int64_t to, const std::vector<TADChannelConfig>& channels);
};

class TDAChannelConfig : public TDAChannelRecord {
 public:
  TDAChannelRecord& Record() { return *this; }
  const TDAChannelRecord& Record() const { return *this; }
};

class TDIChannelConfig : public TDIChannelRecord {
 public:
  TDIChannelRecord& Record() { return *this; }
  const TDIChannelRecord& Record() const { return *this; }
  std::vector<std::uint8_t> Samples;  // one byte per sample
};

class TDOChannelConfig : public TDOChannelRecord {
 public:
  TDOChannelRecord& Record() { return *this; }
  const TDOChannelRecord& Record() const { return *this; }
  float DisplayOffset = 0.0f;  // vertical shift of the trace in the scoring window
  std::vector<std::uint8_t> Samples;  // one byte per sample
};

}  // namespace morvane
