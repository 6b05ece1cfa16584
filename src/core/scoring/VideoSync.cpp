/*
 * Converts between segment numbers, video milliseconds and positions on the frame track bar, and
 * words the messages that refuse a video file. Each conversion first checks the rate with
 * SaneFrameRate and returns a fixed result when the rate fails. Products that can outgrow 64 bits
 * are caught either by overflow-checked multiplication (SegmentMs) or by clamping a rounded double
 * (Round). Every result is therefore a finite 64-bit integer.
 */
#include "core/scoring/VideoSync.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace morvane::video {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// round(v) as a 64-bit integer, held at the ends of the range (NaN: 0).
std::int64_t Round(double v) {
  if (std::isnan(v)) return 0;
  // Halves round upward, not away from zero: -2.5 gives floor(-2.0) = -2.
  const double r = std::floor(v + 0.5);
  if (r >= 9223372036854775807.0) return kMax;  // 2^63: the first double past the range
  // As a double this literal is exactly -2^63, which still converts, so only values below it are
  // clamped.
  if (r < -9223372036854775807.0) return kMin;
  return static_cast<std::int64_t>(r);
}

}  // namespace

bool SaneFrameRate(double fps) { return fps > 0.0 && fps <= kMaxFrameRate; }

std::string FrameRateRefusal(const std::string& path, double fps) {
  char rate[64];
  // %g prints up to six significant digits, so 29.97 reads as 29.97, and a NaN or infinite rate
  // still yields text.
  std::snprintf(rate, sizeof rate, "%g", fps);
  return "Cannot open video file " + path + ": its frame rate (" + rate +
         " frames a second) is not above 0 and at most 1000";
}

std::string NoFrameRateRefusal(const std::string& path) {
  return "Cannot open video file " + path + ": it gives no frame rate above 0 and at most 1000 frames a second";
}

std::string VideoRefusal(const std::string& path, TVideoFault fault, const std::string& detail) {
  const std::string head = "Cannot open video file " + path + ": ";
  const std::string video = "the recording's video (an AVI named like the recording, beside it)";
  switch (fault) {
    case TVideoFault::Missing:
      return head + "there is no such file. Put " + video + " there.";
    case TVideoFault::Folder:
      return head + "it is a folder, not a file. Move or rename the folder and put " + video + " in its place.";
    case TVideoFault::NotAFile:
      return head + "it is not a regular file (a pipe, a device or a socket), and only a file is read as a video. "
                    "Replace it with " + video + ".";
    case TVideoFault::Empty:
      return head + "the file is empty (0 bytes). If it is still being copied, wait until the copy has finished; "
                    "otherwise copy " + video + " again.";
    case TVideoFault::CannotRead:
      return head + (detail.empty() ? std::string("it cannot be read") : detail) +
             ". Check that the file may be read, or copy it where it can.";
    case TVideoFault::NotAVideo:
      return head + "it is not a video in a format the player reads, or it is damaged. Replace it with " + video +
             ", or convert the video to an MJPEG AVI (for example with ffmpeg).";
    case TVideoFault::NoVideoStream:
      return head + "it holds no picture (no video stream). Replace it with " + video + ".";
    case TVideoFault::NotPlayable:
      return head + "the player cannot play it" + (detail.empty() ? std::string() : " (" + detail + ")") +
             ". Convert the video to an MJPEG AVI (for example with ffmpeg) and put it in its place.";
  }
  // Reached only for a fault value that matches none of the enumerators.
  return head + "it cannot be played.";
}

std::int64_t SegmentMs(std::int64_t segment, std::int32_t segmentLength) {
  std::int64_t ms = 0;
  // Both multiplications are checked. 100 segments of 30 s give 3000 s, then 3,000,000 ms. On
  // overflow, the signs of the operands give the sign of the true product, and that sign picks the
  // end of the range that is returned.
  if (__builtin_mul_overflow(segment, static_cast<std::int64_t>(segmentLength), &ms) ||
      __builtin_mul_overflow(ms, std::int64_t{1000}, &ms))
    return (segment < 0) != (segmentLength < 0) ? kMin : kMax;
  return ms;
}

std::int64_t FrameCount(std::int64_t durationMs, double fps) {
  if (!SaneFrameRate(fps) || durationMs <= 0) return 0;
  // A 1-ms video at 25 fps rounds to 0 frames, which max lifts to 1. 10000 ms at 29.97 fps gives
  // round(299.7) = 300.
  return std::max<std::int64_t>(1, Round(static_cast<double>(durationMs) * fps / 1000.0));
}

std::int64_t BarPosition(std::int64_t ms, double fps) {
  if (!SaneFrameRate(fps) || ms <= 0) return 1;
  const std::int64_t frame = Round(static_cast<double>(ms) * fps / 1000.0);
  // Position p shows frame p - 1, hence the +1: 1000 ms at 25 fps is frame 25, position 26. A
  // frame already at kMax is returned as it is, so the +1 cannot overflow.
  return frame == kMax ? kMax : frame + 1;
}

std::int64_t BarPositionMs(std::int64_t position, double fps) {
  if (!SaneFrameRate(fps) || position <= 1) return 0;
  // The inverse of BarPosition: position 26 at 25 fps gives round(25 x 1000 / 25) = 1000 ms.
  // Because position is at least 2 here, position - 1 cannot overflow.
  return Round(static_cast<double>(position - 1) * 1000.0 / fps);
}

}  // namespace morvane::video
