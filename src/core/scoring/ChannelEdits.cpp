#include "core/scoring/ChannelEdits.h"

#include <algorithm>

namespace morvane {

namespace {

TADChannelConfig* Record(TFileConfig& model, int channel) {
  if (channel < 0 || channel >= EditableADCount(model)) return nullptr;
  return &model.ADChannels[static_cast<std::size_t>(channel)];
}

}  // namespace

int EditableADCount(const TFileConfig& model) {
  const auto n = std::min<long long>(model.Info.ADCount, static_cast<long long>(model.ADChannels.size()));
  return static_cast<int>(std::max<long long>(0, n));
}

bool SetFFTEnabled(TOpenRecording& rec, int channel, bool enabled) {
  TADChannelConfig* r = Record(rec.MutableFFTFileConfig(), channel);
  if (!r) return false;
  r->FFTEnabled = enabled ? 1 : 0;
  return true;
}

bool SetSpectrumShown(TOpenRecording& rec, int channel, bool shown) {
  TADChannelConfig* r = Record(rec.MutableFFTFileConfig(), channel);
  if (!r) return false;
  r->ShowSpectrum = shown ? 1 : 0;
  return true;
}

bool SetFFTWindowSize(TOpenRecording& rec, int channel, std::int32_t windowSize) {
  TADChannelConfig* r = Record(rec.MutableFFTFileConfig(), channel);
  if (!r) return false;
  r->FFTWindowSize = windowSize;
  return true;
}

bool SetFFTSettings(TOpenRecording& rec, int channel, const TFFTChannelSettings& settings) {
  TADChannelConfig* r = Record(rec.MutableFFTFileConfig(), channel);
  if (!r) return false;
  StoreFFTSettings(settings, *r);
  return true;
}

bool SetFFTPlan(TOpenRecording& rec, int channel, double binWidth, std::int32_t windowCount) {
  TADChannelConfig* r = Record(rec.MutableFFTFileConfig(), channel);
  if (!r) return false;
  r->FFTBinWidth = binWidth;
  r->FFTWindowCount = windowCount;
  return true;
}

bool SetChannelVisible(TOpenRecording& rec, int channel, bool visible) {
  TADChannelConfig* r = Record(rec.MutableFileConfig(), channel);
  if (!r) return false;
  r->Visible = visible ? 1 : 0;
  return true;
}

bool SetChannelFFTStep(TOpenRecording& rec, int channel, std::int32_t step) {
  TADChannelConfig* r = Record(rec.MutableFileConfig(), channel);
  if (!r) return false;
  r->FFTStep = step;
  return true;
}

}  // namespace morvane
