// TOpenRecording's scoring keys and track bars (see OpenRecording.h).
#include "core/scoring/OpenRecording.h"

#include <algorithm>
#include <cstdint>

namespace morvane {

void TOpenRecording::MarkChangedColumns(TKeyOutcome& out, std::int64_t fromSegment,
                                        std::int64_t toSegment) const {
  // Columns of the loaded page between the two segments (inclusive).
  if (loadedPageStart_ < 0) return;
  const std::int64_t lo = std::max<std::int64_t>(std::min(fromSegment, toSegment), loadedPageStart_);
  const std::int64_t hi =
      std::min<std::int64_t>(std::max(fromSegment, toSegment), loadedPageStart_ + pageSegments_ - 1);
  if (lo > hi) return;
  out.FirstCell = static_cast<int>(lo - loadedPageStart_);
  out.EndCell = static_cast<int>(hi - loadedPageStart_ + 1);
}

TOpenRecording::TKeyOutcome TOpenRecording::PressKey(TKey key) {
  TKeyOutcome out;
  if (TStatus may = MayChange(); !may) {
    out.Notices.push_back(may.Error());
    return out;
  }
  const std::int32_t P = pageSegments_;
  const std::int32_t W = windowSegments_;
  const std::int32_t J = jumpLength_;
  std::int32_t c = currentSegment_;
  if (!Scoring || !RecordingOpen || !CanScore() || P <= 0 || c < 0 || c >= W) return out;
  // After a failed write no key scores until the score file takes the scores.
  if (!RetryScoreWrite()) {
    out.WriteFailed = true;
    return out;
  }
  if (static_cast<std::int64_t>(score_.Segments.size()) < static_cast<std::int64_t>(W) + P)
    EnsureScoreSize(static_cast<std::int64_t>(W) + P);
  out.Acted = true;
  const std::int32_t start = c;
  if (loadedPageStart_ >= 0 && start >= loadedPageStart_ && start < loadedPageStart_ + P)
    out.OldCursorCell = start - loadedPageStart_;
  cursorCell_ = c % P;
  auto segment = [&](std::int32_t s) -> TScoreSegment& { return score_.Segments[static_cast<std::size_t>(s)]; };
  auto turnToPreviousPage = [&]() {
    // As the page track bar does when moved back: the last segment of the page.
    currentSegment_ = c;
    cursorCell_ = P - 1;
    TPagePlan loaded = LoadPages();
    out.Notices.insert(out.Notices.end(), loaded.Notices.begin(), loaded.Notices.end());
    out.PageLoaded = true;
  };

  int state = 0;
  switch (key) {
    case TKey::State1: state = 1; break;
    case TKey::State2: state = 2; break;
    case TKey::State3: state = 3; break;
    case TKey::State4: state = 4; break;
    case TKey::State7: state = 7; break;
    case TKey::State8: state = 8; break;
    case TKey::State9: state = 9; break;
    default: break;
  }

  if (state != 0) {
    segment(c).SetState(state);
    ++c;
  } else if (key == TKey::Space) {
    ++c;
  } else if (key == TKey::F) {
    if (static_cast<std::uint32_t>(c + J) < static_cast<std::uint32_t>(scoreHeader_.SegmentCount))
      c = (cursorCell_ + J < P) ? c + J : c + P - cursorCell_;
  } else if (key == TKey::B) {
    if (c - J >= 0) {
      if (cursorCell_ - J >= 0) {
        c -= J;
      } else {
        c = c - cursorCell_ - 1;
        turnToPreviousPage();
      }
    }
  } else if (cursorCell_ != 0) {
    if (key == TKey::Left) {
      --c;
    } else if (key == TKey::Right || key == TKey::KeypadMultiply || key == TKey::KeypadPlus) {
      // A fill copies the state left of the cursor; it stops at the page's end
      // and at the score window's end.
      std::int32_t endCell = key == TKey::KeypadPlus ? P : std::min(cursorCell_ + J, P);
      const std::int32_t pageStart = c - cursorCell_;
      endCell = static_cast<std::int32_t>(std::min<std::int64_t>(endCell, static_cast<std::int64_t>(W) - pageStart));
      const int s = segment(c - 1).State();
      for (std::int32_t cell = cursorCell_; cell < endCell; ++cell) {
        segment(c).SetState(s);
        ++c;
      }
    }
  } else if (key == TKey::Left && c > 0) {
    --c;
    turnToPreviousPage();
  }

  currentSegment_ = c;
  cursorCell_ = c % P;
  if (!out.PageLoaded) MarkChangedColumns(out, start, c);
  if (c > scoredSegments_) scoredSegments_ = c;

  // Page boundary: store, then show the next pages while inside the window.
  bool writeFailed = false;
  if (cursorCell_ == 0) {
    if (WriteScore(true, out.Notices)) {
      out.Written = true;
    } else {
      writeFailed = true;
    }
    if (c < W) {
      TPagePlan loaded = LoadPages();
      out.Notices.insert(out.Notices.end(), loaded.Notices.begin(), loaded.Notices.end());
      out.PageLoaded = true;
      out.OldCursorCell = out.FirstCell = out.EndCell = -1;  // the whole page is redrawn
    }
    ShowSummary();
    out.SummaryChanged = true;
  }
  // End of the score window: stored and announced once stored.
  if (c == W) {
    ShowSummary();
    out.SummaryChanged = true;
    if (WriteScore(!writeFailed, out.Notices)) {
      out.Written = true;
      // Told with OK and Cancel; either answer leaves the scores as they are.
      TError finished("Congratulations! Score has finished!", kMessageCaption);
      finished.OkCancel = true;
      out.Notices.push_back(std::move(finished));
      out.Finished = true;
    } else {
      writeFailed = true;
    }
  }
  out.WriteFailed = writeFailed;
  return out;
}

TOpenRecording::TKeyOutcome TOpenRecording::MoveToCell(std::int32_t cell) {
  TKeyOutcome out;
  if (TStatus may = MayChange(); !may) {
    out.Notices.push_back(may.Error());
    return out;
  }
  const std::int32_t P = pageSegments_;
  if (!Scoring || !RecordingOpen || P <= 0 || cell < 0 || cell >= P) return out;
  out.Acted = true;
  const std::int32_t start = currentSegment_;
  if (loadedPageStart_ >= 0 && start >= loadedPageStart_ && start < loadedPageStart_ + P)
    out.OldCursorCell = start - loadedPageStart_;
  cursorCell_ = cell;
  currentSegment_ = CurrentPage() * P + cell;
  MarkChangedColumns(out, start, currentSegment_);
  return out;
}

TOpenRecording::TKeyOutcome TOpenRecording::MoveToPage(std::int32_t page) {
  TKeyOutcome out;
  if (TStatus may = MayChange(); !may) {
    out.Notices.push_back(may.Error());
    return out;
  }
  const std::int32_t P = pageSegments_;
  if (!Scoring || !RecordingOpen || P <= 0 || page < 0 || page > LastPage()) return out;
  out.Acted = true;
  const std::int64_t target = static_cast<std::int64_t>(page) * P + cursorCell_;
  std::int32_t cell = cursorCell_;
  if (currentSegment_ < target) cell = 0;          // forward: first segment of the page
  else if (target < currentSegment_) cell = P - 1;  // back: its last segment
  cursorCell_ = cell;
  currentSegment_ = page * P + cell;
  out.Notices = LoadPages().Notices;
  out.PageLoaded = true;
  return out;
}

}  // namespace morvane
