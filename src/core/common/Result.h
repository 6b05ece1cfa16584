#pragma once
// Errors as values. A core routine that can fail returns TResult<T> (a value
// or a TError) or TStatus (nothing or a TError); the window shows the error
// (text and caption exactly as they stand) and the core never opens a box.
//
// Contracts
//  - TError::Text is the message the user reads; Caption the box's caption
//    ("Message" unless the routine names another). File, Field and Offset say
//    where a file was found wanting, when that helps (empty / -1 otherwise).
//  - Value() on an error (or Error() on a value) throws std::logic_error: a
//    caller that did not look first has a fault.
//  - TNotices: what a routine that succeeded still has to tell the user, in
//    the order it arose; the window shows each in a box of its caption.
//  - Fault is what a reader met when it refused a file, said by the reader
//    itself; the advice a refusal gives follows it (FileRefusal.h), never
//    the words of the text.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace morvane {

// What a reader met when it refused a file: a file it could not open, one
// that ends before what its header promises (cut short), one too large for
// the memory, or one whose content it cannot take (damaged, or not a file of
// its kind).
enum class TFileFault { Damaged, CannotOpen, CutShort, TooLarge };

// Captions of the boxes the windows show.
inline constexpr const char* kMessageCaption = "Message";
inline constexpr const char* kErrorCaption = "Error message";
// The caption of an exception's text shown by the event loop and of the
// conversion errors of typed fields.
inline constexpr const char* kExceptionCaption = "Error Message";

// Thrown where a routine says no instead of returning it (what() is the
// refusal's text): the window's guard tells it as a message
// (kMessageCaption), not as an error.
class TRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TError {
  std::string Text;
  std::string Caption = kMessageCaption;
  std::string File;          // the file concerned ("" when none)
  std::string Field;         // the field found wanting ("" when none)
  std::int64_t Offset = -1;  // its byte offset in the file (-1 when none)
  bool OkCancel = false;     // a notice shown with OK and Cancel (the answer is not used)
  TFileFault Fault = TFileFault::Damaged;  // what the reader met (for a file's refusal)

  TError() = default;
  explicit TError(std::string text, std::string caption = kMessageCaption)
      : Text(std::move(text)), Caption(std::move(caption)) {}
  // The same error with where it was found.
  TError& At(std::string file, std::string field = {}, std::int64_t offset = -1) {
    File = std::move(file);
    Field = std::move(field);
    Offset = offset;
    return *this;
  }
  // The same error with the kind of failure the reader met.
  TError& Because(TFileFault fault) {
    Fault = fault;
    return *this;
  }
  bool operator==(const TError&) const = default;
};

template <class T>
class TResult {
 public:
  TResult(T value) : v_(std::move(value)) {}                // NOLINT: implicit by design
  TResult(TError error) : v_(std::move(error)) {}           // NOLINT
  bool Ok() const { return v_.index() == 0; }
  explicit operator bool() const { return Ok(); }
  const T& Value() const& {
    if (!Ok()) throw std::logic_error("TResult::Value on an error: " + std::get<1>(v_).Text);
    return std::get<0>(v_);
  }
  T& Value() & {
    if (!Ok()) throw std::logic_error("TResult::Value on an error: " + std::get<1>(v_).Text);
    return std::get<0>(v_);
  }
  T&& Value() && {
    if (!Ok()) throw std::logic_error("TResult::Value on an error: " + std::get<1>(v_).Text);
    return std::get<0>(std::move(v_));
  }
  const TError& Error() const {
    if (Ok()) throw std::logic_error("TResult::Error on a value");
    return std::get<1>(v_);
  }
  // The value, or `fallback` on an error.
  T ValueOr(T fallback) const { return Ok() ? std::get<0>(v_) : std::move(fallback); }

 private:
  std::variant<T, TError> v_;
};

// Boxes a routine leaves for the window to show after it returned.
using TNotices = std::vector<TError>;

// Success or an error, without a value.
class TStatus {
 public:
  TStatus() = default;                                        // success
  TStatus(TError error) : error_(std::move(error)) {}         // NOLINT: implicit by design
  static TStatus Success() { return {}; }
  bool Ok() const { return !error_.has_value(); }
  explicit operator bool() const { return Ok(); }
  const TError& Error() const {
    if (!error_) throw std::logic_error("TStatus::Error on success");
    return *error_;
  }

 private:
  std::optional<TError> error_;
};

}  // namespace morvane
