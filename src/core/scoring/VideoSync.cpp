#include "core/scoring/VideoSync.h"

#include <algorithm>

namespace morvane::video {

namespace {
std::int64_t Round(double v) { return static_cast<std::int64_t>(v + 0.5); }
}  // namespace

std::int64_t SegmentMs(std::int64_t segment, std::int32_t segmentLength) {
  return segment * segmentLength * 1000;
}

std::int64_t FrameCount(std::int64_t durationMs, double fps) {
  if (!(fps > 0.0) || durationMs <= 0) return 0;
  return std::max<std::int64_t>(1, Round(static_cast<double>(durationMs) * fps / 1000.0));
}

std::int64_t BarPosition(std::int64_t ms, double fps) {
  if (!(fps > 0.0) || ms <= 0) return 1;
  return Round(static_cast<double>(ms) * fps / 1000.0) + 1;
}

std::int64_t BarPositionMs(std::int64_t position, double fps) {
  if (!(fps > 0.0) || position <= 1) return 0;
  return Round(static_cast<double>(position - 1) * 1000.0 / fps);
}

}  // namespace morvane::video
