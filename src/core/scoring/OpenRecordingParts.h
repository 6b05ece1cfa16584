#pragma once
// What the units of TOpenRecording share among themselves (OpenRecording.cpp,
// OpenRecordingScoreFile.cpp, OpenRecordingKeys.cpp); nothing else includes it.
//
// Contracts
//  - Plain helpers on the recording's own data; no state, no file access.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/scoring/ScoreFile.h"

namespace morvane::recording_parts {

// Empties the score bytes to `count` Undefined segments. A window that keeps
// its size is cleared in one memset instead of a byte loop (opening, closing
// and resetting a recording each do this).
inline void ClearScoreBytes(std::vector<TScoreSegment>& segments, std::int64_t count) {
  const auto n = static_cast<std::size_t>(count);
  if (segments.size() != n) {
    segments.clear();
    segments.resize(n);
  } else {
    static_assert(std::is_trivially_copyable_v<TScoreSegment>);
    std::memset(static_cast<void*>(segments.data()), 0, n * sizeof(TScoreSegment));
  }
}

// The end of every refusal of a score file the recording is opened beside
// but that is never written.
inline constexpr const char* kScoreFileViewOnlyText =
    "The recording is open for viewing only: scoring into this file is not possible.";

inline constexpr const char* kScoringStoppedText =
    "Scoring stops until the score file can be written; the scores are kept in memory.";

// A message of several lines on the one status line.
inline std::string StatusLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// Low 32 bits of a 64-bit count, as the stored 32-bit fields keep them.
inline std::int32_t Low32(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

}  // namespace morvane::recording_parts
