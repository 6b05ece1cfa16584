#pragma once
// Where the video of a recording stands for a segment, and the player's frame
// track bar: positions 1 .. frame count, position p showing frame p - 1.
//
// Contracts
//  - Pure functions, any thread. Times are milliseconds from the video's
//    start; rates are frames a second (fractional rates such as 29.97 are
//    kept, never truncated); rounding adds 0.5 and truncates.
//  - A rate is taken only when SaneFrameRate holds (more than 0, at most
//    kMaxFrameRate); any other rate, NaN and infinities included, counts as
//    unknown. No input overflows: results that no 64-bit integer holds are
//    held at the nearest one that does.
#include <cstdint>
#include <string>

namespace morvane::video {

// The highest frame rate a video file may claim.
inline constexpr double kMaxFrameRate = 1000.0;

// 0 < fps <= kMaxFrameRate (false for NaN).
bool SaneFrameRate(double fps);
// The message refusing the frame rate `fps` that the metadata of the video
// file `path` gives.
std::string FrameRateRefusal(const std::string& path, double fps);
// The message refusing the video file `path` whose metadata gives no frame
// rate (none, NaN or infinite).
std::string NoFrameRateRefusal(const std::string& path);

// Why a video file cannot be opened, as far as the program can tell before
// and while the player reads it.
enum class TVideoFault {
  Missing,        // no file of that name
  Folder,         // a folder of that name
  NotAFile,       // a pipe, a device or a socket: never opened (a pipe would wait for a writer)
  Empty,          // 0 bytes
  CannotRead,     // the system refused to open it (`detail`: its reason)
  NotAVideo,      // no video format the player reads knows it, or it is damaged
  NoVideoStream,  // a media file without a picture
  NotPlayable,    // the player could not play it (`detail`: the player's reason, if any)
};
// "Cannot open video file <path>: <what is wrong>. <what to do>."
std::string VideoRefusal(const std::string& path, TVideoFault fault, const std::string& detail = {});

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
