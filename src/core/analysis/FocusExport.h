#pragma once
// The focus view's two text exports: the shown segment's original samples of
// every channel ("Save Original Data As &Text (txt)") and a grid's cells as
// comma-separated rows ("Save Data Pad", the beat grid).
//
// Contracts
//  - Pure text building, no Qt, any thread; the caller writes the text
//    through the atomic-save path (WriteTextFile below does so).
//  - Each channel writes only its own samples of the segment (at most
//    SamplesPerSegment, at most what the span holds); later lines get " ,"
//    for it. 16-bit channels as "%5d,", float channels from their float
//    samples as "%9.3f,". Lines run to the largest SamplesPerSegment.
//  - LF line ends.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/common/Result.h"

namespace morvane {

struct TFocusTextChannel {
  std::string TypeName;
  std::int64_t SamplesPerSegment = 0;  // SampleRate x segment length
  std::span<const std::int16_t> Int16; // the segment's samples from its first one
  std::span<const float> Float;        // (float channels)
};

// "Num, " + "<name>,  " per channel, then one line per sample: "%4d," and the
// channels' values.
std::string FocusOriginalDataText(const std::vector<TFocusTextChannel>& channels);

// Every row as "<cell>," for each cell, then a line break.
std::string CommaRowsText(const std::vector<std::vector<std::string>>& rows);

// Writes `text` to `path` through the atomic-save path (the previous file is
// kept on failure); the save's error when it could not be written.
TStatus WriteTextFile(const std::string& path, const std::string& text);

}  // namespace morvane
