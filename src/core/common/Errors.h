#pragma once
// The core's one exception type. Its text is shown to the user as it stands
// (the application catches it at the event loop and shows a message box).
//
// Contracts
//  - Its what() is meant to be shown as it stands, so the code that throws
//    names the file, field or value at fault in it.
//  - Throwing it is for faults a routine cannot report otherwise; routines
//    that return TResult report through the result and let nothing escape.
//  - Copyable and cheap to catch by const reference; no state beyond the text
//    and the kind of failure the reader met (Fault, Damaged unless it says).
//  - CatchAtEdge is the edge of a parser that throws inside: the only place
//    its Error (or a failed allocation) becomes the TError it returns.
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "core/common/FileRefusal.h"
#include "core/common/Result.h"

namespace morvane {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, TFileFault fault = TFileFault::Damaged)
      : std::runtime_error(message), fault_(fault) {}
  TFileFault Fault() const { return fault_; }

 private:
  TFileFault fault_;
};

// Runs `parse` and returns its value (TStatus for a parser without one), or
// the error: an Error's text and fault as they stand, `outOfMemory` (too
// large) when an allocation failed; the error names `file` (and `field`) when
// one is given, and an Error's text then becomes the file's refusal
// (FileRefusalText: the file and what the user can do for its fault).
template <class Parse>
auto CatchAtEdge(Parse&& parse, const std::string& outOfMemory, const std::string& file = {},
                 const std::string& field = {}) {
  using R = std::invoke_result_t<Parse>;
  using Out = std::conditional_t<std::is_void_v<R>, TStatus, TResult<R>>;
  const auto failed = [&](std::string text, TFileFault fault) -> Out {
    TError e(std::move(text));
    if (!file.empty()) e.At(file, field);
    return e.Because(fault);
  };
  const auto refused = [&](const std::string& finding, TFileFault fault) -> Out {
    return failed(file.empty() ? finding : FileRefusalText(file, finding, fault), fault);
  };
  try {
    if constexpr (std::is_void_v<R>) {
      std::forward<Parse>(parse)();
      return Out();
    } else {
      return Out(std::forward<Parse>(parse)());
    }
  } catch (const Error& e) {
    return refused(e.what(), e.Fault());
  } catch (const std::bad_alloc&) {
    return failed(outOfMemory, TFileFault::TooLarge);
  }
}

}  // namespace morvane
