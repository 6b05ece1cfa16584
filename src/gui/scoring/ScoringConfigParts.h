#pragma once
// Helpers shared by the score configuration's units (Scoringconfigunit.cpp
// and the control building in ScoringConfigControls.cpp): the lists its
// combo boxes offer, the channel table's headers, number texts and their
// parsing, the AD channel count of a model and the window-type names.
//
// Contracts
//  - Header-only, no state; the parsers accept blanks around a number and
//    refuse anything else (false, value untouched).
#include <QString>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "platform/Controls.h"
#include "core/common/TextFormat.h"
#include "core/recording/FileConfig.h"
#include "core/scoring/OpenRecording.h"
#include "gui/scoring/Scoringconfigunit.h"
#include "platform/Application.h"

namespace morvane::scoring_config_parts {

// Largest value a time field may hold (days, hours, minutes or seconds).
constexpr long long kMaxTimeField = 1000000;

const char* const kWindowTypes[] = {"Blackman", "Hanning", "Gauss", "Hamming", "Rectangle", "Triangle"};
const char* const kWindowSizes[] = {"64", "128", "256", "512", "1024"};
const char* const kSegmentLengths[] = {"4", "5", "6", "10", "12", "15", "20", "30"};
const char* const kHeaders[TScoringConfigForm::ColumnCount] = {
    "Channel", "Type", "Name", "Rate", "FFT", "Window", "W Size", "W Num",
    "Bin Size", "Low ", "High", "Show", "Window Index", "Overlap", "Non-Overlap"};


// Shortest decimal text of a value that reads back the same at 15 digits
// ("0.5", "0.390625", "40").
inline std::string ShortFloatText(double v) {
  return FormatText("%.15g", v);
}

inline std::string Fixed74(double v) {
  return FormatText("%7.4f", v);
}

inline std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// A whole number, blanks around it allowed, optional sign.
inline bool ParseInteger(const std::string& text, long long& value) {
  std::string t = Trim(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty()) return false;
  const char* end = t.data() + t.size();
  const auto r = std::from_chars(t.data(), end, value);
  return r.ec == std::errc() && r.ptr == end;
}

inline bool ParseInt(const std::string& text, int& value) {
  long long v = 0;
  if (!ParseInteger(text, v) || v < std::numeric_limits<int>::min() ||
      v > std::numeric_limits<int>::max()) {
    return false;
  }
  value = static_cast<int>(v);
  return true;
}

inline bool ParseDouble(const std::string& text, double& value) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  const char* end = t.data() + t.size();
  const auto r = std::from_chars(t.data(), end, value);
  return r.ec == std::errc() && r.ptr == end;
}

// AD channels a model holds records for: its count, bounded by its vector.
inline int ADCountOf(const TFileConfig& model) {
  const auto n = std::min<long long>(model.Info.ADCount, static_cast<long long>(model.ADChannels.size()));
  return static_cast<int>(std::max<long long>(0, n));
}

inline std::string WindowName(const TOpenRecording& rec, int type) {
  if (type < 0 || type >= static_cast<int>(rec.WindowNames().size())) return {};
  return rec.WindowNames()[type];
}

// Runs a handler body; an exception it throws is shown, never passed to Qt.
template <class F>
void Run(F&& f) {
  Guarded(std::function<void()>(std::forward<F>(f)));
}

}  // namespace morvane::scoring_config_parts
