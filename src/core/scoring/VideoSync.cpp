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
  const double r = std::floor(v + 0.5);
  if (r >= 9223372036854775807.0) return kMax;  // 2^63: the first double past the range
  if (r < -9223372036854775807.0) return kMin;
  return static_cast<std::int64_t>(r);
}

}  // namespace

bool SaneFrameRate(double fps) { return fps > 0.0 && fps <= kMaxFrameRate; }

std::string FrameRateRefusal(const std::string& path, double fps) {
  char rate[64];
  std::snprintf(rate, sizeof rate, "%g", fps);
  return "Cannot open video file " + path + ": its frame rate (" + rate +
         " frames a second) is not above 0 and at most 1000";
}

std::string NoFrameRateRefusal(const std::string& path) {
  return "Cannot open video file " + path + ": it gives no frame rate above 0 and at most 1000 frames a second";
}

std::int64_t SegmentMs(std::int64_t segment, std::int32_t segmentLength) {
  std::int64_t ms = 0;
  if (__builtin_mul_overflow(segment, static_cast<std::int64_t>(segmentLength), &ms) ||
      __builtin_mul_overflow(ms, std::int64_t{1000}, &ms))
    return (segment < 0) != (segmentLength < 0) ? kMin : kMax;
  return ms;
}

std::int64_t FrameCount(std::int64_t durationMs, double fps) {
  if (!SaneFrameRate(fps) || durationMs <= 0) return 0;
  return std::max<std::int64_t>(1, Round(static_cast<double>(durationMs) * fps / 1000.0));
}

std::int64_t BarPosition(std::int64_t ms, double fps) {
  if (!SaneFrameRate(fps) || ms <= 0) return 1;
  const std::int64_t frame = Round(static_cast<double>(ms) * fps / 1000.0);
  return frame == kMax ? kMax : frame + 1;
}

std::int64_t BarPositionMs(std::int64_t position, double fps) {
  if (!SaneFrameRate(fps) || position <= 1) return 0;
  return Round(static_cast<double>(position - 1) * 1000.0 / fps);
}

}  // namespace morvane::video
