#pragma once
// The two layouts of the score/SEF list table.
//
// Score list: 8641 rows (the header row and 8640 segment rows, one day at
// 10-second segments). Columns 0-2 are "Segments", "Hour", "n"; each block of
// 8640 segments then gets its own group of columns ("State (dN)", and for old
// score files "Temp (dN)" and, after "Correct", the temperature within the
// limits). The table grows beyond its nine columns when more blocks need them.
//
// SEF list: one row per segment below the header row; "Segments", "Hour", "n",
// "State", "SEF50", "SEF75", "SEF90", "SEF95" in columns 0-7. The FFT pass
// fills the same layout.
//
// Contracts
//  - Every Show*/Prepare* function empties the table and sets its size first;
//    nothing of the previous content survives.
//  - Cell writes outside the table are ignored (ListTable's rule), so a
//    segment index beyond the prepared rows never grows or corrupts it.
//  - Frequencies are in Hz, segment lengths in seconds, hours 1 .. 24 (or
//    counting on without `hourModulo24`).
//  - SEFCellTexts() is pure and may run on any thread; everything that writes
//    a table needs that table to itself.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/lists/ListTable.h"
#include "core/lists/ScoreFiles.h"

namespace morvane {

inline constexpr std::int64_t kScoreListRows = 8641;
inline constexpr std::int64_t kListColumns = 9;
inline constexpr std::int64_t kBlockSegments = 8640;

// The four edge frequencies of one segment, in Hz.
struct SEFRow {
  float SEF50 = 0.0f, SEF75 = 0.0f, SEF90 = 0.0f, SEF95 = 0.0f;
};

// Score list of a ".slp": the manual (bits 0-3) or automatic (bits 4-7) state
// of every score byte, modulo 6. `segmentLength` is 1 .. 3600 s.
void ShowScoreBytes(ListTable& table, const std::vector<std::uint8_t>& segments, std::int32_t segmentLength,
                    bool automatic);

// Score list of an ".SCR" (10-second segments): state and "%7.1f" temperature;
// with `corrected` the temperatures within [low, high] (both ends included)
// are repeated in a third column of each block.
void ShowOldScores(ListTable& table, const std::vector<OldScoreRecord>& records, bool corrected, double low,
                   double high);

// Empties the table and writes the SEF-list header row and the "Segments",
// "Hour", "n" columns of `segments` rows below it: Hour = i x L / 3600 + 1
// (modulo 24 before the + 1 when `hourModulo24`), n = i mod (3600 / L) + 1.
void PrepareSEFList(ListTable& table, std::int64_t segments, std::int32_t segmentLength, bool hourModulo24);
// Writes the four values of segment i into columns 4-7 of row i + 1.
void SetSEFCells(ListTable& table, std::int64_t segment, const SEFRow& values);
// The same in two steps, so that a pass can format on its workers: the texts
// of the four values (any thread), then their move into the table.
using SEFTexts = std::array<std::string, 4>;
SEFTexts SEFCellTexts(const SEFRow& values);
void SetSEFCells(ListTable& table, std::int64_t segment, SEFTexts&& texts);
// Writes the state of segment i into column 3 of row i + 1.
void SetStateCell(ListTable& table, std::int64_t segment, int state);

}  // namespace morvane
