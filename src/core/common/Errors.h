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
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// Runs `parse` and returns its value (TStatus for a parser without one), or
// the error: an Error's text as it stands, `outOfMemory` when an allocation
// failed; the error names `file` (and `field`) when one is given, and an
// Error's text then becomes the file's refusal (FileRefusalText: the file
// and what the user can do).
template <class Parse>
auto CatchAtEdge(Parse&& parse, const std::string& outOfMemory, const std::string& file = {},
                 const std::string& field = {}) {
  using R = std::invoke_result_t<Parse>;
  using Out = std::conditional_t<std::is_void_v<R>, TStatus, TResult<R>>;
  const auto failed = [&](std::string text) -> Out {
    TError e(std::move(text));
    if (!file.empty()) e.At(file, field);
    return e;
  };
  const auto refused = [&](const std::string& finding) -> Out {
    return failed(file.empty() ? finding : FileRefusalText(file, finding));
  };
  try {
    if constexpr (std::is_void_v<R>) {
      std::forward<Parse>(parse)();
      return Out();
    } else {
      return Out(std::forward<Parse>(parse)());
    }
  } catch (const Error& e) {
    return refused(e.what());
  } catch (const std::bad_alloc&) {
    return failed(outOfMemory);
  }
}

}  // namespace morvane
