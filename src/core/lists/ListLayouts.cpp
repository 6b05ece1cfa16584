/*
 * Fills a ListTable with the score-list and SEF-list layouts. Score lists put segments into blocks
 * of kBlockSegments rows, and each block gets its own group of columns after the three label
 * columns, so segment k lands in row k mod 8640 + 1 of column group k / 8640. PrepareSEFList
 * writes the header row and the per-segment labels first. SetSEFCells and SetStateCell then fill
 * columns 3-7 of row segment + 1, so the table must already be prepared for their writes to fall
 * inside it.
 */
#include "core/lists/ListLayouts.h"

#include <algorithm>
#include <utility>

#include "core/common/FileUtil.h"

namespace morvane {

namespace {

// Block numbers start at zero but labels count from 1, so block 0 gives "State (d1)".
std::string DayLabel(const char* what, std::int64_t block) {
  return std::string(what) + " (d" + IntToText(block + 1) + ")";
}

// Rounds up: 8641 segments give 2 blocks, and 0 segments give 0 blocks, which leaves only the
// header row.
std::int64_t BlockCount(std::int64_t segments) { return (segments + kBlockSegments - 1) / kBlockSegments; }

// Clears the table to the score-list size with room for `blocks` groups of
// `width` columns, and writes the three leading headers.
void PrepareScoreList(ListTable& table, std::int64_t blocks, std::int64_t width) {
  // The width never drops below kListColumns, but 3 blocks of width 3 need 3 + 9 = 12 columns and
  // widen the table.
  table.Reset(kScoreListRows, std::max(kListColumns, 3 + blocks * width));
  table.SetCell(0, 0, "Segments");
  table.SetCell(0, 1, "Hour");
  table.SetCell(0, 2, "n");
}

// Segment k goes to row k mod 8640 + 1 of its block; Hour is the hour within the day and n the
// segment within the hour. With perHour 360 and k = 400 this gives row 401, hour 2 and n 41.
void WriteRowLabels(ListTable& table, std::int64_t k, std::int64_t perHour) {
  const std::int64_t row = k % kBlockSegments + 1;
  table.SetCell(row, 0, IntToText(row));
  table.SetCell(row, 1, IntToText(k / perHour % 24 + 1));
  table.SetCell(row, 2, IntToText(k % perHour + 1));
}

}  // namespace

void ShowScoreBytes(ListTable& table, const std::vector<std::uint8_t>& segments, std::int32_t segmentLength,
                    bool automatic) {
  const std::int64_t count = static_cast<std::int64_t>(segments.size());
  const std::int64_t blocks = BlockCount(count);
  PrepareScoreList(table, blocks, 1);
  for (std::int64_t d = 0; d < blocks; ++d) table.SetCell(0, 3 + d, DayLabel("State", d));
  // Segments per hour, kept at least 1: a 30 s length gives 120, and a length above 3600 s or
  // below 1 still gives a nonzero divisor.
  const std::int64_t perHour = std::max<std::int64_t>(1, 3600 / std::max(segmentLength, 1));
  for (std::int64_t k = 0; k < count; ++k) {
    WriteRowLabels(table, k, perHour);
    // Column 3 + block, since each block holds a single state column.
    table.SetCell(k % kBlockSegments + 1, 3 + k / kBlockSegments,
                  IntToText(ScoreByteState(segments[static_cast<std::size_t>(k)], automatic)));
  }
}

void ShowOldScores(ListTable& table, const std::vector<OldScoreRecord>& records, bool corrected, double low,
                   double high) {
  const std::int64_t count = static_cast<std::int64_t>(records.size());
  const std::int64_t blocks = BlockCount(count);
  // Each block holds state and temperature, plus the repeated temperature when corrected.
  const std::int64_t width = corrected ? 3 : 2;
  PrepareScoreList(table, blocks, width);
  for (std::int64_t d = 0; d < blocks; ++d) {
    table.SetCell(0, 3 + width * d, DayLabel("State", d));
    table.SetCell(0, 4 + width * d, DayLabel("Temp", d));
  }
  const std::int64_t perHour = 360;  // old score files hold 10-second segments
  for (std::int64_t k = 0; k < count; ++k) {
    const OldScoreRecord& r = records[static_cast<std::size_t>(k)];
    const std::int64_t row = k % kBlockSegments + 1;
    const std::int64_t column = 3 + width * (k / kBlockSegments);
    WriteRowLabels(table, k, perHour);
    table.SetCell(row, column, IntToText(r.State()));
    const std::string temperature = TemperatureText(r.Temperature);
    table.SetCell(row, column + 1, temperature);
    const double t = r.Temperature;
    // Only temperatures inside [low, high] are repeated; a NaN temperature fails both comparisons
    // and leaves the cell empty.
    if (corrected && low <= t && t <= high) table.SetCell(row, column + 2, temperature);
  }
}

void PrepareSEFList(ListTable& table, std::int64_t segments, std::int32_t segmentLength, bool hourModulo24) {
  // A negative count becomes 0 and leaves just the header row.
  segments = std::max<std::int64_t>(segments, 0);
  table.Reset(segments + 1, kListColumns);
  const char* headers[] = {"Segments", "Hour", "n", "State", "SEF50", "SEF75", "SEF90", "SEF95"};
  for (int c = 0; c < 8; ++c) table.SetCell(0, c, headers[c]);
  // The clamp keeps both divisions defined. With a 30 s length, perHour is 120, and segment 250
  // gets hour 250 x 30 / 3600 = 2 (shown as 3) and n = 250 mod 120 + 1 = 11.
  const std::int64_t length = std::clamp<std::int64_t>(segmentLength, 1, 3600);
  const std::int64_t perHour = 3600 / length;
  // The last row first: the cells are allocated once, not row by row.
  if (segments > 0) table.SetCell(segments, 0, IntToText(segments));
  for (std::int64_t i = 0; i < segments; ++i) {
    const std::int64_t hour = i * length / 3600;
    table.SetCell(i + 1, 0, IntToText(i + 1));
    table.SetCell(i + 1, 1, IntToText((hourModulo24 ? hour % 24 : hour) + 1));
    table.SetCell(i + 1, 2, IntToText(i % perHour + 1));
  }
}

SEFTexts SEFCellTexts(const SEFRow& v) {
  return {FloatText(v.SEF50), FloatText(v.SEF75), FloatText(v.SEF90), FloatText(v.SEF95)};
}

void SetSEFCells(ListTable& table, std::int64_t segment, SEFTexts&& texts) {
  // Columns 4-7 take SEF50, SEF75, SEF90 and SEF95 in that order; the strings are moved out, so
  // the caller's array no longer holds them.
  for (int h = 0; h < 4; ++h) table.SetCell(segment + 1, 4 + h, std::move(texts[static_cast<std::size_t>(h)]));
}

void SetSEFCells(ListTable& table, std::int64_t segment, const SEFRow& v) {
  SetSEFCells(table, segment, SEFCellTexts(v));
}

void SetStateCell(ListTable& table, std::int64_t segment, int state) {
  table.SetCell(segment + 1, 3, IntToText(state));
}

}  // namespace morvane
