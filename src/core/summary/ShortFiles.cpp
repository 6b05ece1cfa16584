/*
 * Formats the lengths quoted in short-file warnings. A number of seconds becomes hours and
 * minutes, with seconds added only when some remain, and the message turns held and needed segment
 * counts into such lengths.
 */
#include "core/summary/ShortFiles.h"

#include <algorithm>

namespace morvane {

std::string SummaryLengthText(std::int64_t seconds) {
  seconds = std::max<std::int64_t>(seconds, 0);
  std::string text = std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
  // 7530 s gives "2 h 5 min 30 s", while 7500 s stops at "2 h 5 min".
  if (seconds % 60 != 0) text += " " + std::to_string(seconds % 60) + " s";
  return text;
}

std::string ShortFileMessage(const std::string& kind, const std::string& path, std::int64_t heldSegments,
                             std::int64_t neededSegments, std::int64_t segmentLength) {
  heldSegments = std::max<std::int64_t>(heldSegments, 0);
  return kind + " " + path + " holds " + std::to_string(heldSegments) + " segments (" +
         SummaryLengthText(heldSegments * segmentLength) + "); its delay plus the analysis length need " +
         std::to_string(neededSegments) + " segments (" + SummaryLengthText(neededSegments * segmentLength) +
         "): the subject is left out.";
}

}  // namespace morvane
