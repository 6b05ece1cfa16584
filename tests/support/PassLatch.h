#pragma once
// Holds every pass at its first poll of TProgress until it is asked to stop,
// so that a test acts while the pass is certainly still running.
//
//   test::PassLatch latch;          // armed: passes started from now on wait
//   window.StartSomething();
//   ASSERT_TRUE(latch.WaitReached());   // a pass sits at its poll
//   window.close();                 // ... what the test checks
//
// Contracts
//  - One at a time (it sets TProgress's process-wide poll hook); the
//    destructor lets every held pass go on and removes the hook.
//  - Polls on the thread that armed it (the GUI thread) are never held.
//  - A held pass waits for its stop request (or Release()); it checks the
//    flag every few milliseconds, which only decides how soon it notices.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/common/Progress.h"

namespace morvane::test {

class PassLatch {
 public:
  PassLatch() {
    {
      std::lock_guard<std::mutex> lock(State().Mutex);
      State().Armed = true;
      State().Reached = false;
      State().Owner = std::this_thread::get_id();
    }
    TProgress::SetPollHook(&Hook);
  }
  ~PassLatch() {
    Release();
    TProgress::SetPollHook(nullptr);
  }
  PassLatch(const PassLatch&) = delete;
  PassLatch& operator=(const PassLatch&) = delete;

  // Holds passes again from now on (after Release), forgetting earlier arrivals.
  void Arm() {
    std::lock_guard<std::mutex> lock(State().Mutex);
    State().Armed = true;
    State().Reached = false;
  }
  // Lets every held pass go on; later polls are not held.
  void Release() {
    std::lock_guard<std::mutex> lock(State().Mutex);
    State().Armed = false;
    State().Changed.notify_all();
  }
  // Blocks until some pass sits at a held poll (false after `limit`, a
  // failure of the test rather than a timing it relies on).
  bool WaitReached(std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock<std::mutex> lock(State().Mutex);
    return State().Changed.wait_for(lock, limit, [] { return State().Reached; });
  }

 private:
  struct Shared {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Armed = false;
    bool Reached = false;
    std::thread::id Owner;
  };
  static Shared& State() {
    static Shared s;
    return s;
  }
  static void Hook(const std::atomic<bool>& stop) {
    Shared& s = State();
    std::unique_lock<std::mutex> lock(s.Mutex);
    if (!s.Armed || std::this_thread::get_id() == s.Owner) return;
    s.Reached = true;
    s.Changed.notify_all();
    while (s.Armed && !stop.load()) s.Changed.wait_for(lock, std::chrono::milliseconds(2));
  }
};

}  // namespace morvane::test
