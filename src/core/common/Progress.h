#pragma once
// The progress and stop object of a long pass. The pass (on any thread) sets
// the total, advances the done counter and the progress line, and polls
// StopRequested() between steps; the window (on the GUI thread) reads the
// counters and the line and asks for a stop.
//
// Contracts
//  - Every member may be called from any thread at any time; counters are
//    atomic, the line is guarded by a mutex. No Qt, no message boxes.
//  - A stop request is sticky until Reset(); a pass that sees it ends as soon
//    as it can, leaving every file it would have replaced as it was.
//  - Changes() grows with every change of counters or line, so a poller can
//    tell whether anything moved since it last looked.
//  - A pass that can fail returns TResult<TPassEnd>: a stop is an outcome
//    (Stopped), never an error or an empty text.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace morvane {

// How a pass that ran ended: all its work done, or stopped on request.
enum class TPassEnd { Completed, Stopped };

class TProgress {
 public:
  TProgress() = default;
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  // Units of work of the pass (pages, segments, ...); 0: not known.
  void SetTotal(std::int64_t total) { total_.store(std::max<std::int64_t>(total, 0)); Bump(); }
  std::int64_t Total() const { return total_.load(); }
  // Units done so far.
  void SetDone(std::int64_t done) { done_.store(std::max<std::int64_t>(done, 0)); Bump(); }
  void Advance(std::int64_t units = 1) { done_.fetch_add(units); Bump(); }
  std::int64_t Done() const { return done_.load(); }
  // Done / Total clamped to [0, 1]; 0 while the total is not known.
  double Fraction() const {
    const std::int64_t t = Total();
    if (t <= 0) return 0.0;
    return std::clamp(static_cast<double>(Done()) / static_cast<double>(t), 0.0, 1.0);
  }

  // The progress line shown to the user ("Please wait. ...").
  void SetText(std::string text) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      text_ = std::move(text);
    }
    Bump();
  }
  std::string Text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

  // Asked by the user (Cancel) or by the window (a close); polled by the pass.
  void RequestStop() { stop_.store(true); Bump(); }
  bool StopRequested() const {
    if (const TPollHook hook = PollHook().load(std::memory_order_acquire)) hook(stop_);
    return stop_.load();
  }

  // Tests hold a pass at its polls: while a hook is set, every
  // StopRequested() first calls it, on the polling thread, with the pass's
  // stop flag. The program never sets one.
  using TPollHook = void (*)(const std::atomic<bool>& stop);
  static void SetPollHook(TPollHook hook) { PollHook().store(hook, std::memory_order_release); }

  // Counter of changes (see Contracts).
  std::uint64_t Changes() const { return changes_.load(); }

  // Back to a new object's state (before a pass starts).
  void Reset() {
    total_.store(0);
    done_.store(0);
    stop_.store(false);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      text_.clear();
    }
    Bump();
  }

 private:
  static std::atomic<TPollHook>& PollHook() {
    static std::atomic<TPollHook> hook{nullptr};
    return hook;
  }
  void Bump() { changes_.fetch_add(1, std::memory_order_relaxed); }

  std::atomic<std::int64_t> total_{0};
  std::atomic<std::int64_t> done_{0};
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> changes_{0};
  mutable std::mutex mutex_;
  std::string text_;
};

}  // namespace morvane
