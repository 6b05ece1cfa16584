// TOpenRecording's gate: what a hold of a pass (RecordingLease.h) refuses on
// the other threads, and the one door through which the models are changed
// outside the recording's own routines (see OpenRecording.h).
#include "core/scoring/OpenRecording.h"

namespace morvane {

TStatus TOpenRecording::MayChange() const {
  if (!Leased() || leases_->UsedHere()) return {};
  return TError(kWaitForPass, kMessageCaption);
}

TResult<TRecordingEdit> TOpenRecording::Edit() {
  if (TStatus may = MayChange(); !may) return may.Error();
  return TRecordingEdit(*this);
}

TRecordingEdit TOpenRecording::Granted() {
  if (!MayChange()) throw TPassHoldsRecording();
  return TRecordingEdit(*this);
}

}  // namespace morvane
