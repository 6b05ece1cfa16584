#include "core/common/WorkerCrew.h"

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

TWorkerCrew::~TWorkerCrew() {
  try {
    Wait();
  } catch (...) {
    // A task's error is reported by Finish; here only the threads end.
  }
  Stop();
}

void TWorkerCrew::Start(Job job, std::int64_t tasks) {
  {
    std::lock_guard<std::mutex> lock(m_);
    job_ = std::move(job);
    tasks_ = tasks;
    next_.store(0);
    failed_.store(false);
    busy_ = static_cast<int>(threads_.size());
    ++generation_;
    running_ = true;
  }
  wake_.notify_all();
}

void TWorkerCrew::Finish() {
  if (!running_) return;
  Work(0);
  Wait();
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void TWorkerCrew::Wait() {
  std::unique_lock<std::mutex> lock(m_);
  done_.wait(lock, [this] { return busy_ == 0; });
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

void TWorkerCrew::Loop(int member) {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_);
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
    }
    Work(member);
    {
      std::lock_guard<std::mutex> lock(m_);
      if (--busy_ == 0) done_.notify_all();
    }
  }
}

void TWorkerCrew::Work(int member) {
  while (!failed_.load(std::memory_order_relaxed)) {
    const std::int64_t t = next_.fetch_add(1);
    if (t >= tasks_) break;
    try {
      job_(member, t);
    } catch (...) {
      std::lock_guard<std::mutex> lock(m_);
      if (!error_) error_ = std::current_exception();
      failed_.store(true);
    }
  }
}

}  // namespace morvane
