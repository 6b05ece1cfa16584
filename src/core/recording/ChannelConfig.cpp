/*
 * Reads and writes fixed-width text fields, fills the code table's four id/name lists, and gives a
 * new analog-input channel its type defaults. SetDefaults writes the fields common to every id
 * first, then, for ids 0 to 9, copies that type's row of a defaults table, with FFT settings added
 * for EEG and a float sample type for TMP. ScaleFactor is derived last, so it matches whatever
 * ranges the record then holds.
 */
#include "core/recording/ChannelConfig.h"

#include <algorithm>
#include <cstring>

namespace morvane {

std::string FixedText(const char* field, std::size_t width) {
  const void* nul = std::memchr(field, '\0', width);
  // A field with no NUL is taken whole: a 16-byte label holding 16 letters gives a 16-character
  // string.
  const std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : width;
  return std::string(field, n);
}

void SetFixedText(char* field, std::size_t width, std::string_view text) {
  if (width == 0) return;
  // One byte is kept for the terminator: a 20-character text in a 16-byte field stores 15
  // characters, and the memset NUL-fills the rest so no bytes of an older, longer text remain.
  const std::size_t n = std::min(text.size(), width - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, width - n);
}

namespace {

template <std::size_t N, std::size_t M, typename Code>
void FillList(std::array<Code, M>& list, const char* const (&names)[N]) {
  // A name array of the wrong length fails to compile rather than leaving list entries unset.
  static_assert(N == M);
  for (std::size_t i = 0; i < N; ++i) {
    list[i].Id = static_cast<std::int32_t>(i);
    SetFixedText(list[i].Name, sizeof list[i].Name, names[i]);
  }
}

struct ChannelDefaults {
  const char* label;
  const char* typeName;
  const char* unit;
  std::int32_t sampleRate;
  double inputLow, inputHigh, outputLow, outputHigh;
};

// Rows are indexed by channel type id, so their order must follow ChannelTypeId.
constexpr ChannelDefaults kDefaults[ChannelTypeId::Count] = {
    {"EEG", "EEG", "uV", 128, 0, 100, 0, 500000},
    {"EMG", "EMG", "uV", 128, 0, 100, 0, 200000},
    {"TMP", "TMP", "C", 1, 30, 42, 0, 200000},
    {"ACT", "ACT", "uV", 4, 0, 100, 0, 200000},
    {"EOG", "EOG", "uV", 128, 0, 100, 0, 200000},
    {"ECG", "ECG", "uV", 1024, 0, 100, 0, 200000},
    {"BLP", "BLP", "mmHg", 32, 0, 500, 0, 200000},
    {"RSP", "RSP", "mL", 32, 0, 10, 0, 20000},
    {"ERP", "ERP", "uV", 1024, 0, 100, 0, 500000},
    {"Piezo", "PZA", "uV", 128, 0, 100, 0, 20000},
};

}  // namespace

void TChannelCodeTable::Fill() {
  static const char* const sampleTypes[] = {
      "Bool",           "8-bit integer",  "16-bit integer", "32-bit integer",
      "64-bit integer", "8-bit unsigned", "16-bit unsiged", "32-bit unsigned",
      "64-bit unsigned", "32-bit float",  "64bit double"};
  static const char* const channelTypes[] = {"EEG", "EMG", "TMP", "ACT", "EOG",
                                             "ECG", "BLP", "RSP", "ERP", "PZA"};
  static const char* const fftWindows[] = {"Blackman", "Hanning",  "Gauss", "Hamming",
                                           "Rectangle", "Triangle", "None"};
  static const char* const units[] = {"Vol", "Amp", "Ohm", "m", "gm", "L", "mmHg", "C"};
  FillList(SampleTypes, sampleTypes);
  FillList(ChannelTypes, channelTypes);
  FillList(FFTWindows, fftWindows);
  FillList(Units, units);
}

void TADChannelConfig::SetDefaults(std::int32_t typeId) {
  ChannelType = typeId;
  FFTWindowType = FFTWindowId::None;
  DataType = SampleTypeId::Int16;
  FFTEnabled = 0;
  Visible = 1;
  Derived = 0;
  ShowSpectrum = 0;
  OperationCount = 0;
  // Other ids, such as NewDerived, keep the label, unit, rate and ranges the record already had.
  if (typeId >= 0 && typeId < ChannelTypeId::Count) {
    const ChannelDefaults& d = kDefaults[typeId];
    SetLabel(d.label);
    SetTypeName(d.typeName);
    SetUnit(d.unit);
    SampleRate = d.sampleRate;
    InputLow = d.inputLow;
    InputHigh = d.inputHigh;
    OutputLow = d.outputLow;
    OutputHigh = d.outputHigh;
    if (typeId == ChannelTypeId::EEG) {
      FFTEnabled = 1;
      ShowSpectrum = 1;
      FFTLowBin = 0;
      FFTHighBin = 101;
      FFTBinsShown = 101;
      FFTBinsDrawn = 41;
      FFTWindowSize = 256;
      FFTWindowType = FFTWindowId::Hanning;
    } else if (typeId == ChannelTypeId::TMP) {
      DataType = SampleTypeId::Float32;
    }
  }
  // Equal input limits give 0 rather than a division by zero; for EEG, (500000 - 0) / (100 - 0) =
  // 5000.
  ScaleFactor = InputHigh == InputLow ? 0.0 : (OutputHigh - OutputLow) / (InputHigh - InputLow);
}

void TADChannelConfig::ResetDisplay() {
  DisplayGain = 0.1f;
  DisplayOffset = 0.0f;
  SpectrumGain = 0.002f;
}

}  // namespace morvane
