#pragma once
// The core's one exception type. Its text is shown to the user as it stands
// (the application catches it at the event loop and shows a message box).
//
// Contracts
//  - Its what() is the whole user-facing text: it names the file, field or
//    value at fault itself; nothing is prefixed or appended on the way up.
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
