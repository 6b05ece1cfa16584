#pragma once
// The one printf-style text formatter of the program: every fixed-width
// number text of the grids, labels, lists and files ("%7.2f", "%15.3f",
// "%4.1f", ...) is made here.
//
// Contracts
//  - FormatText(format, ...) is std::snprintf into a std::string: the text is
//    exactly what snprintf writes for the same format and arguments, however
//    long (never cut at a buffer's size).
//  - The format is checked against the arguments at compile time where it is
//    a literal. An encoding error gives the empty string.
//  - AsciiLower lowers A-Z only (file suffixes, units, names compared
//    without regard to case); other bytes, UTF-8 included, stay as they are.
#include <string>

namespace morvane {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string FormatText(const char* format, ...);

std::string AsciiLower(std::string s);

}  // namespace morvane
