#pragma once
// The core's one exception type. Its text is shown to the user as it stands
// (the application catches it at the event loop and shows a message box).
//
// Contracts
//  - Its what() is meant to be shown as it stands, so the code that throws
//    names the file, field or value at fault in it.
//  - Throwing it is for faults a routine cannot report otherwise; routines
//    that return TResult report through the result and let nothing escape.
//  - Copyable and cheap to catch by const reference; no state beyond the text.
#include <stdexcept>
#include <string>

namespace morvane {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace morvane
