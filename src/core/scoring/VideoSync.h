#pragma once
// Where the video of a recording stands for a segment, and the player's frame
// track bar: positions 1 .. frame count, position p showing frame p - 1.
//
// Contracts
//  - Pure functions, any thread. Times are milliseconds from the video's
//    start; rates are frames a second (fractional rates such as 29.97 are
//    kept, never truncated); rounding adds 0.5 and truncates.
#include <cstdint>

namespace morvane::video {

// The video time of the start of `segment`: segment x L x 1000 ms.
std::int64_t SegmentMs(std::int64_t segment, std::int32_t segmentLength);
// Frames of a video of `durationMs` at `fps`: round(duration x fps / 1000),
// at least 1 (0 when the rate or the duration is unknown).
std::int64_t FrameCount(std::int64_t durationMs, double fps);
// The track-bar position of a time: round(ms x fps / 1000) + 1 (1 when the
// rate is unknown).
std::int64_t BarPosition(std::int64_t ms, double fps);
// The time a track-bar position names: round((position - 1) x 1000 / fps)
// (0 when the rate is unknown or the position below 1).
std::int64_t BarPositionMs(std::int64_t position, double fps);

}  // namespace morvane::video
