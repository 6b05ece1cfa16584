// TOpenRecording's summary table, time texts, segment labels and channel
// selection (see OpenRecording.h; the rest of the class is in OpenRecording.cpp).
#include "core/scoring/OpenRecording.h"
#include "core/common/FileUtil.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace morvane {

namespace {

// Out-of-range values saturate at the int32 limits instead of wrapping.
std::int32_t ClampToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

const TSummaryTable& TOpenRecording::ShowSummary(bool percentOfTime) {
  // The mode is kept, so later calls without an argument, as in FinishWindowScoring, use the same
  // unit.
  summaryPercent_ = percentOfTime;
  return ShowSummary();
}

const TSummaryTable& TOpenRecording::ShowSummary() {
  if (!MayChange()) return summary_;  // the last one, while a pass holds the hour blocks
  // A segment length below 1 counts as 1. hours is limited to [0, Blocks.size()], so b never
  // indexes past the blocks.
  const std::int64_t L = std::max<std::int32_t>(scoreHeader_.SegmentLength, 1);
  const std::int64_t hours = std::min<std::int64_t>(std::max(scoreSum_.Hours, 0),
                                                    static_cast<std::int64_t>(scoreSum_.Blocks.size()));
  // Counts are cleared first, so calling this again recounts instead of adding to earlier totals.
  for (std::int64_t b = 0; b < hours; ++b)
    std::fill(std::begin(scoreSum_.Blocks[b].StateCounts), std::end(scoreSum_.Blocks[b].StateCounts), 0.0f);
  if (autoScored_) scoredSegments_ = scoreHeader_.SegmentCount;

  const std::int64_t segments = std::min<std::int64_t>(std::max(scoreHeader_.SegmentCount, 0),
                                                       static_cast<std::int64_t>(score_.Segments.size()));
  // Segments per hour need not be whole: the hour of segment r is r x L / 3600.
  for (std::int64_t r = 0; r < segments; ++r) {
    // For example, L = 7 puts r = 514 (3598 s) in hour 0 and r = 515 (3605 s) in hour 1.
    const std::int64_t hour = r * L / 3600;
    // r only grows, so once a segment falls past the last block, every later one does too.
    if (hour >= hours) break;
    const int state = score_.Segments[static_cast<std::size_t>(r)].ShownState();
    // Counts are indexed by shown state, and state 5 is left out of every block. Only states 1 to
    // 3 reach the table.
    if (state != 5) scoreSum_.Blocks[hour].StateCounts[state] += 1.0f;
  }

  // The table has a header row, then one row per hour block.
  summary_.Cells.assign(static_cast<std::size_t>(hours + 1), std::vector<std::string>(5));
  summary_.Cells[0] = {"Hour", "Wake", "NREMS", "REMS", "Seconds"};
  for (std::int64_t b = 0; b < hours; ++b) {
    TScoreBlock& block = scoreSum_.Blocks[b];
    auto& row = summary_.Cells[static_cast<std::size_t>(b + 1)];
    row[0] = IntToText(b + 1);
    std::int64_t seconds = 0;
    for (int s = 1; s <= 3; ++s) {
      const double n = block.StateCounts[s];
      // Each state's seconds are truncated separately before being added. The Seconds column
      // covers only states 1 to 3.
      seconds += static_cast<std::int64_t>(static_cast<double>(L) * n);
      // The value is in minutes. In percent mode it becomes a share of an hour: L = 30 and n = 60
      // give 30 min, or 50.00.
      double value = static_cast<double>(L) * n / 60.0;
      if (summaryPercent_) value = value / 60.0 * 100.0;
      row[static_cast<std::size_t>(s)] = FormatFixed72(value);
    }
    block.Seconds = ClampToInt32(seconds);
    row[4] = IntToText(block.Seconds);
  }
  return summary_;
}

std::string TOpenRecording::ElapsedTimeText() const {
  // The product is formed in 64 bits, so long recordings do not overflow int32.
  return ElapsedSecondsText(static_cast<std::int64_t>(currentSegment_) * scoreHeader_.SegmentLength);
}

std::string TOpenRecording::RealTimeText() const {
  return DateTimeText(fileConfig_.Info.StartDate + fileConfig_.Info.StartTime,
                      static_cast<std::int64_t>(currentSegment_) * scoreHeader_.SegmentLength);
}

std::string TOpenRecording::TimeLabelText(bool real) {
  std::string text = real ? RealTimeText() : ElapsedTimeText();
  // timeText_ is only updated when changes are allowed, but the text is returned either way.
  if (MayChange()) timeText_ = text;
  return text;
}

std::string TOpenRecording::ScoreLengthText() const {
  const TFileHeader& h = scoreHeader_;
  return IntToText(h.Days) + " day " + IntToText(h.Hours) + " hour " + IntToText(h.Minutes) + " min " +
         IntToText(h.Seconds) + " sec ";
}

std::array<std::int64_t, 3> TOpenRecording::SegmentLabels(bool totalCount) const {
  std::int64_t c = currentSegment_;
  if (!totalCount) {
    // k is the number of segments per hour, at least 1. With L = 30, k = 120, and segment 250
    // gives labels 10, 11, 12. A length above 3600 gives k = 1, and the labels are always 0, 1, 2.
    const std::int64_t k = std::max<std::int64_t>(3600 / std::max<std::int32_t>(scoreHeader_.SegmentLength, 1), 1);
    c %= k;
  }
  return {c, c + 1, c + 2};
}

bool TOpenRecording::SelectChannel(int row) {
  // Rows are limited by both the configured entries and ChannelTotal (negative counts as 0).
  const std::int64_t rows = std::min<std::int64_t>(static_cast<std::int64_t>(fileConfig_.ChanConfigs.size()),
                                                   std::max(fileConfig_.Info.ChannelTotal, 0));
  // An invalid row, or changes not being allowed, leaves the selection as it was and returns
  // false.
  if (row < 0 || row >= rows || !MayChange()) return false;
  const TChanConfig& entry = fileConfig_.ChanConfigs[static_cast<std::size_t>(row)];
  selectedRow_ = row;
  selectedClass_ = entry.Kind;
  selectedIndex_ = entry.Index;
  return true;
}

}  // namespace morvane
