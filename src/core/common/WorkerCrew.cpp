#include "core/common/WorkerCrew.h"

#include <chrono>
#include <system_error>
#include <utility>

namespace morvane {

TWorkerCrew::TWorkerCrew(int extra) {
  threads_.reserve(static_cast<std::size_t>(extra > 0 ? extra : 0));
  try {
    for (int i = 0; i < extra; ++i) threads_.emplace_back([this, i] { Loop(i + 1); });
  } catch (...) {
    Stop();
    throw;
  }
}

std::unique_ptr<TWorkerCrew> TWorkerCrew::Make(int extra) {
  try {
    return std::make_unique<TWorkerCrew>(extra);
  } catch (const std::system_error&) {
    return std::make_unique<TWorkerCrew>(0);
  }
}

TWorkerCrew::~TWorkerCrew() {
  try {
    Wait();
  } catch (...) {
    // A task's error is reported by Finish; here only the threads end.
  }
  Stop();
}

void TWorkerCrew::Start(Job job, std::int64_t tasks) {
  auto next = std::make_shared<TJob>();
  next->Fn = std::move(job);
  next->Tasks = tasks;
  {
    std::lock_guard<std::mutex> lock(m_);
    job_ = std::move(next);
    ++generation_;
    running_ = true;
  }
  if (!threads_.empty()) wake_.notify_all();
}

void TWorkerCrew::Finish() {
  if (!running_) return;
  std::shared_ptr<TJob> job;
  {
    std::lock_guard<std::mutex> lock(m_);
    job = job_;
    ++job->Active;
  }
  Work(0, *job);
  Wait();
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void TWorkerCrew::Wait() {
  std::unique_lock<std::mutex> lock(m_);
  if (!running_ || !job_) return;
  TJob& job = *job_;
  const auto finished = [&] {
    return job.Active.load(std::memory_order_acquire) == 0 && (job.Failed.load() || job.Next.load() >= job.Tasks);
  };
  if (!finished()) {
    // The members still inside a task usually end within microseconds:
    // watch for that before sleeping (a wake-up costs tens of them here).
    lock.unlock();
    Watch(finished);
    lock.lock();
  }
  // Every task taken (Work ran out of them or the job failed) and no member
  // still inside one.
  done_.wait(lock, finished);
  running_ = false;
}

void TWorkerCrew::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

template <typename Done>
void TWorkerCrew::Watch(const Done& done) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kWatch = std::chrono::microseconds(50);
  const Clock::time_point until = Clock::now() + kWatch;
  for (int spins = 0; !done(); ++spins) {
    if ((spins & 63) == 63 && Clock::now() > until) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
}

void TWorkerCrew::Loop(int member) {
  std::uint64_t seen = 0;
  for (;;) {
    // The next job often follows at once: watch for it before sleeping.
    Watch([&] { return generation_.load(std::memory_order_acquire) != seen; });
    std::shared_ptr<TJob> job;
    {
      std::unique_lock<std::mutex> lock(m_);
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      job = job_;
      ++job->Active;
    }
    Work(member, *job);
  }
}

// Takes tasks until none is left, then leaves the job (under the lock, so
// that Wait sees every member out).
void TWorkerCrew::Work(int member, TJob& job) {
  while (!job.Failed.load(std::memory_order_relaxed)) {
    const std::int64_t t = job.Next.fetch_add(1);
    if (t >= job.Tasks) break;
    try {
      job.Fn(member, t);
    } catch (...) {
      std::lock_guard<std::mutex> lock(m_);
      if (!error_) error_ = std::current_exception();
      job.Failed.store(true);
    }
  }
  std::lock_guard<std::mutex> lock(m_);
  if (--job.Active == 0) done_.notify_all();
}

}  // namespace morvane
