#pragma once
// Collects script failures (unexpected boxes or dialogs) for one scope instead
// of failing the test, so that a test can check that a script complains.
#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace morvane::testing {

class CapturedFailures {
 public:
  CapturedFailures()
      : previous_(SetScriptFailureHandler([this](const std::string& what) { messages.push_back(what); })) {}
  ~CapturedFailures() { SetScriptFailureHandler(previous_); }
  CapturedFailures(const CapturedFailures&) = delete;
  CapturedFailures& operator=(const CapturedFailures&) = delete;

  std::vector<std::string> messages;

 private:
  std::function<void(const std::string&)> previous_;
};

}  // namespace morvane::testing
