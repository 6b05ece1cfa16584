// TOpenRecording's operations that move its position and set its flags
// together (see OpenRecording.h; opening, pages and keys are in
// OpenRecording.cpp).
#include "core/scoring/OpenRecording.h"

#include <algorithm>
#include <cstdint>

namespace morvane {

// GoToSegment: cursorCell_ is the segment's place within its page, for example 4 segments per page
// and segment 10 give cell 2. A page size of zero gives cell 0 instead of dividing by zero. This
// and every other operation here does nothing while MayChange() is false.
void TOpenRecording::GoToSegment(std::int32_t segment) {
  if (!MayChange()) return;
  currentSegment_ = segment;
  cursorCell_ = pageSegments_ > 0 ? segment % pageSegments_ : 0;
}

void TOpenRecording::SetScoredSegments(std::int32_t segments) {
  if (MayChange()) scoredSegments_ = std::max<std::int32_t>(segments, 0);
}

TNotices TOpenRecording::FinishWindowScoring() {
  // When changes are not allowed, the only notice returned is MayChange()'s error.
  if (TStatus may = MayChange(); !may) return {may.Error()};
  // The scored count is set before the score file is written and the summary is rebuilt, so both
  // count every segment.
  scoredSegments_ = scoreHeader_.SegmentCount;
  TNotices notices = WriteScoreFile().Notices;
  ShowSummary();
  // The position goes back to the first segment before LoadPages, so pages load from the start.
  // The notices from the write come first, followed by those from the load.
  GoToSegment(0);
  const TNotices loaded = LoadPages().Notices;
  notices.insert(notices.end(), loaded.begin(), loaded.end());
  return notices;
}

void TOpenRecording::SetViewColumnPixels(std::int32_t pixels) {
  if (MayChange()) viewColumnPixels_ = std::max<std::int32_t>(pixels, 1);
}

void TOpenRecording::SetAutoScoring(int kind) {
  if (!MayChange()) return;
  // Setting autoScored_ makes ShowSummary count every segment as scored.
  autoScored_ = true;
  autoScoreKind_ = kind;
}

void TOpenRecording::CloseSpectrumFile() {
  if (!MayChange()) return;
  spectrumFile_.Close();
  spectraOpen_ = false;
}

}  // namespace morvane
