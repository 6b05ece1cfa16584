#pragma once
// The core's one exception type. Its text is shown to the user as it stands
// (the application catches it at the event loop and shows a message box).
#include <stdexcept>
#include <string>

namespace morvane {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace morvane
