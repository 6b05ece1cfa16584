// TOpenRecording's gate: what a hold of a pass (RecordingLease.h) refuses on
// the other threads (see OpenRecording.h).
#include "core/scoring/OpenRecording.h"

namespace morvane {

TStatus TOpenRecording::MayChange() const {
  if (!Leased() || leases_->UsedHere()) return {};
  return TError(kWaitForPass, kMessageCaption);
}

}  // namespace morvane
