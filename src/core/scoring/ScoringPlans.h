#pragma once
// Pure arithmetic of the scoring window, testable on its own: page geometry,
// the plan of a three-page load, the FFT window plan of one channel, the
// summary grid's cells and the time texts.
//
// Contracts
//  - Pure functions of their arguments, no I/O, no state: any thread.
//  - Invalid geometry never throws: PlanPageLoad() returns Valid = false and
//    PlanFFTWindows() nullopt; the plans count in 64-bit.
//  - Units: seconds and segments in TPagePlan, samples and Hz in
//    TFFTWindowPlan.
//  - TSummaryTable::Cell() does not check its indices; the caller stays within
//    RowCount() x ColumnCount().
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/common/Result.h"

namespace morvane {

// Segments of one page for a screen `widthPx` wide: 180 from 1400 px on, else 120.
std::int32_t PageSegmentsForScreen(int widthPx);

// What a load of the three pages around segment c reads and clears, in
// seconds (multiply by a channel's rate for sample indices). Page k holds
// segments k x P .. k x P + P - 1; buffer second 0 is the start of the page
// before the current one, S = P x L.
struct TPagePlan {
  bool Valid = false;              // geometry usable (P > 0, L > 0, c >= 0)
  bool FirstPage = false;          // c < P: two pages read into buffer second S
  std::int64_t ReadStartSecond = 0;  // recording second of the first sample read
  std::int64_t ReadSeconds = 0;      // 2 x S on the first page, else 3 x S
  std::int64_t BufferSecond = 0;     // where the read lands in the buffer
  // Last page (c >= P, W - g < P with g the current page's first segment):
  // buffer seconds from ZeroFillSecond to 3 x S are cleared.
  bool ZeroFill = false;
  std::int64_t ZeroFillSecond = 0;
  // Derived channels and operation lists run over [ProcessFromSecond,
  // ProcessToSecond): the current page with two segments on each side.
  std::int64_t ProcessFromSecond = 0;
  std::int64_t ProcessToSecond = 0;
  std::int64_t BufferSeconds = 0;    // 3 x S
  // Boxes of a load that was refused (TOpenRecording::LoadPages); empty for a plan.
  TNotices Notices;
};
TPagePlan PlanPageLoad(std::int64_t currentSegment, std::int64_t pageSegments,
                       std::int64_t segmentLength, std::int64_t windowSegments);

// FFT windows over one segment of N = rate x segment-length samples with
// windows of `windowSize` samples.
struct TFFTWindowPlan {
  std::int32_t Count = 0;    // windows per segment
  std::int32_t Step = 0;     // samples from one window's start to the next
  std::int32_t Overlap = 0;  // samples shared by successive windows
  double BinWidth = 0.0;     // Hz: rate / window size
};
// A window size is usable when it is a power of two from 2 to 65536.
bool IsValidFFTWindowSize(std::int64_t windowSize);
// nullopt (channel left as it is) when the window is longer than a segment,
// the size is not a usable power of two, or rate or length is not positive.
std::optional<TFFTWindowPlan> PlanFFTWindows(std::int64_t sampleRate, std::int64_t segmentSeconds,
                                             std::int64_t windowSize);

// Cells of a result grid, row-major; every row has the same column count.
struct TSummaryTable {
  std::vector<std::vector<std::string>> Cells;
  int RowCount() const { return static_cast<int>(Cells.size()); }
  int ColumnCount() const { return Cells.empty() ? 0 : static_cast<int>(Cells[0].size()); }
  const std::string& Cell(int row, int column) const { return Cells[row][column]; }
};

// "%7.2f" of a value.
std::string FormatFixed72(double value);
// "d Day h Hour m Min s Sec" of a count of seconds (>= 0).
std::string ElapsedSecondsText(std::int64_t seconds);
// "yyyy-MM-dd hh:mm:ss" of a date-time value (days since 30 December 1899,
// the fraction the time of day) plus `offsetSeconds`, all in 64-bit integer
// milliseconds. Empty when the value is not finite or outside years 1-9999.
std::string DateTimeText(double dateTime, std::int64_t offsetSeconds = 0);

}  // namespace morvane
