#pragma once
// How both group summaries treat a subject whose score (or spectrum) file
// ends before its delay plus the analysis length: the subject is left out of
// its group (not counted in "n", not listed in the statistics list) and a
// message names the file, the length it holds and the length needed.
//
// Contracts
//  - Qt-free, pure; lengths in segments of `segmentLength` seconds.
#include <cstdint>
#include <string>

namespace morvane {

// "2 h 5 min" (and " 30 s" when seconds remain) for a number of seconds.
std::string SummaryLengthText(std::int64_t seconds);

// "<kind> <path> holds <n> segments (<length>); its delay plus the analysis
// length need <m> segments (<length>): the subject is left out." `kind` is
// "Score file" or "FFT file".
std::string ShortFileMessage(const std::string& kind, const std::string& path, std::int64_t heldSegments,
                             std::int64_t neededSegments, std::int64_t segmentLength);

}  // namespace morvane
