/*
 * Formats printf-style into a std::string, first into a 128-byte stack buffer. Longer text is
 * formatted again into a string sized from the first count, using a va_list copy because the first
 * vsnprintf consumes the original. ASCII-only lowering is also provided.
 */
#include "core/common/TextFormat.h"

#include <cstdarg>
#include <cstdio>

namespace morvane {

std::string FormatText(const char* format, ...) {
  char buf[128];
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  std::string text;
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof buf) {
    text.assign(buf, static_cast<std::size_t>(n));
  } else if (n > 0) {
    text.resize(static_cast<std::size_t>(n));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}

std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace morvane
