#pragma once
// The edits the windows make to an open recording's channel records: the
// score configuration's FFT flag, spectrum shown, channel shown, FFT settings
// of the spectrum model's record and their derived values, and the
// channel-operation window's derived channels and operation lists. Windows
// change these records only through here.
//
// Contracts
//  - `channel` is an AD channel of the model concerned (the spectrum model
//    FFTFileConfig for the FFT fields, the recording model FileConfig for
//    Visible and the step): below both the model's AD count and its record
//    count. For any other channel nothing changes and the answer is false.
//  - While a pass of another thread holds the recording (TOpenRecording::
//    Edit refuses) nothing changes: the setters answer false, the channel
//    and operation edits return kWaitForPass (TChannelChange::Error or the
//    TResult's error).
//  - Qt-free; no file is touched (the models are written where they always
//    are: the FFT pass, the score file).
#include <cstdint>

#include "core/analysis/ChannelOperations.h"
#include "core/common/Result.h"
#include "core/scoring/FFTPass.h"
#include "core/scoring/OpenRecording.h"

namespace morvane {

// The AD channels of `model` that have a record (0 for a negative count).
int EditableADCount(const TFileConfig& model);

// Spectrum model: the channel takes part in the FFT pass / shows its spectrum.
bool SetFFTEnabled(TOpenRecording& rec, int channel, bool enabled);
bool SetSpectrumShown(TOpenRecording& rec, int channel, bool shown);
// Spectrum model: the window size alone (the first channel of a new recording).
bool SetFFTWindowSize(TOpenRecording& rec, int channel, std::int32_t windowSize);
// Spectrum model: the settings of the channel's record (StoreFFTSettings).
bool SetFFTSettings(TOpenRecording& rec, int channel, const TFFTChannelSettings& settings);
// Spectrum model: the bin width and window count worked out for the stored window.
bool SetFFTPlan(TOpenRecording& rec, int channel, double binWidth, std::int32_t windowCount);
// Recording model: the channel is drawn / its FFT step.
bool SetChannelVisible(TOpenRecording& rec, int channel, bool visible);
bool SetChannelFFTStep(TOpenRecording& rec, int channel, std::int32_t step);

// Recording model, the rules of ChannelOperations.h: a derived channel made
// from / removed, an operation list entry inserted (position -1: at the end),
// erased or every entry cleared (the value: something changed).
TChannelChange DuplicateChannel(TOpenRecording& rec, int channel);
TChannelChange DeleteDerivedChannel(TOpenRecording& rec, int channel);
TResult<bool> InsertOperation(TOpenRecording& rec, int channel, const TChOperation& entry, int position = -1);
TResult<bool> EraseOperation(TOpenRecording& rec, int channel, int row);
TResult<bool> ClearOperations(TOpenRecording& rec, int channel);

}  // namespace morvane
