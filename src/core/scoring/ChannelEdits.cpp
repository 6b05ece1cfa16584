/*
 * Each setter finds a channel's record through Record, which asks the open recording for an edit,
 * picks the spectrum model or the recording model, and returns null when the edit is refused or
 * the channel is out of range. The setter then writes one field and answers whether it did. The
 * channel and operation edits take the same edit and pass the recording model to the
 * ChannelOperations overloads of the same names. A refused edit comes back as their error.
 */
#include "core/scoring/ChannelEdits.h"

#include <algorithm>

namespace morvane {

namespace {

// Spectrum selects FFTFileConfig and Recording selects FileConfig.
enum class Model { Recording, Spectrum };

// The channel's record, or null (no such channel, or a pass holds the recording).
TADChannelConfig* Record(TOpenRecording& rec, Model which, int channel) {
  // The edit is taken first because a pass on another thread can refuse it; then no model is
  // touched.
  const TResult<TRecordingEdit> edit = rec.Edit();
  if (!edit) return nullptr;
  TFileConfig& model = which == Model::Spectrum ? edit.Value().FFTFileConfig() : edit.Value().FileConfig();
  // The bound is EditableADCount, so with ADCount 8 and 6 records only channels 0 to 5 pass.
  if (channel < 0 || channel >= EditableADCount(model)) return nullptr;
  return &model.ADChannels[static_cast<std::size_t>(channel)];
}

}  // namespace

int EditableADCount(const TFileConfig& model) {
  // The min is taken in long long so that a negative ADCount stays negative until the clamp:
  // ADCount -3 with 4 records gives 0.
  const auto n = std::min<long long>(model.Info.ADCount, static_cast<long long>(model.ADChannels.size()));
  return static_cast<int>(std::max<long long>(0, n));
}

bool SetFFTEnabled(TOpenRecording& rec, int channel, bool enabled) {
  TADChannelConfig* r = Record(rec, Model::Spectrum, channel);
  if (!r) return false;
  // The flag is stored as 1 or 0, not as a bool.
  r->FFTEnabled = enabled ? 1 : 0;
  return true;
}

bool SetSpectrumShown(TOpenRecording& rec, int channel, bool shown) {
  TADChannelConfig* r = Record(rec, Model::Spectrum, channel);
  if (!r) return false;
  r->ShowSpectrum = shown ? 1 : 0;
  return true;
}

bool SetFFTWindowSize(TOpenRecording& rec, int channel, std::int32_t windowSize) {
  TADChannelConfig* r = Record(rec, Model::Spectrum, channel);
  if (!r) return false;
  r->FFTWindowSize = windowSize;
  return true;
}

bool SetFFTSettings(TOpenRecording& rec, int channel, const TFFTChannelSettings& settings) {
  TADChannelConfig* r = Record(rec, Model::Spectrum, channel);
  if (!r) return false;
  // Only the eight stored FFT fields change here; FFTBinsShown is left as it was.
  StoreFFTSettings(settings, *r);
  return true;
}

bool SetFFTPlan(TOpenRecording& rec, int channel, double binWidth, std::int32_t windowCount) {
  TADChannelConfig* r = Record(rec, Model::Spectrum, channel);
  if (!r) return false;
  r->FFTBinWidth = binWidth;
  r->FFTWindowCount = windowCount;
  return true;
}

bool SetChannelVisible(TOpenRecording& rec, int channel, bool visible) {
  TADChannelConfig* r = Record(rec, Model::Recording, channel);
  if (!r) return false;
  r->Visible = visible ? 1 : 0;
  return true;
}

bool SetChannelFFTStep(TOpenRecording& rec, int channel, std::int32_t step) {
  TADChannelConfig* r = Record(rec, Model::Recording, channel);
  if (!r) return false;
  r->FFTStep = step;
  return true;
}

TChannelChange DuplicateChannel(TOpenRecording& rec, int channel) {
  const TResult<TRecordingEdit> edit = rec.Edit();
  // A refused edit gives channel -1 with the refusal's text.
  if (!edit) return {-1, edit.Error().Text};
  return DuplicateChannel(edit.Value().FileConfig(), channel, rec.PageSeconds());
}

TChannelChange DeleteDerivedChannel(TOpenRecording& rec, int channel) {
  const TResult<TRecordingEdit> edit = rec.Edit();
  if (!edit) return {-1, edit.Error().Text};
  return DeleteDerivedChannel(edit.Value().FileConfig(), channel);
}

TResult<bool> InsertOperation(TOpenRecording& rec, int channel, const TChOperation& entry, int position) {
  const TResult<TRecordingEdit> edit = rec.Edit();
  // The refusal's TError becomes the error of the TResult<bool>.
  if (!edit) return edit.Error();
  return InsertOperation(edit.Value().FileConfig(), channel, entry, position);
}

TResult<bool> EraseOperation(TOpenRecording& rec, int channel, int row) {
  const TResult<TRecordingEdit> edit = rec.Edit();
  if (!edit) return edit.Error();
  return EraseOperation(edit.Value().FileConfig(), channel, row);
}

TResult<bool> ClearOperations(TOpenRecording& rec, int channel) {
  const TResult<TRecordingEdit> edit = rec.Edit();
  if (!edit) return edit.Error();
  return ClearOperations(edit.Value().FileConfig(), channel);
}

}  // namespace morvane
