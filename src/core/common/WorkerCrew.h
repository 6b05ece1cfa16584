#pragma once
// A crew of worker threads for passes that split their work into numbered
// tasks: the caller and `extra` threads take tasks 0 .. n - 1 of a job from a
// shared counter. Start hands a job to the threads and returns at once (the
// caller may do other work, such as reading the next page); Finish lets the
// caller take what is left, waits for the threads and rethrows the first
// exception a task threw (the other tasks of that job are skipped).
//
// Contracts
//  - One job at a time; Start after Finish. The threads live as long as the
//    crew and sleep between jobs.
//  - The job is called as job(member, task): member 0 is the caller, 1 ..
//    extra the threads, so per-member work space needs no lock.
//  - Finish waits only for the tasks taken, never for a thread that has not
//    woken yet: a thread that wakes late joins the job then in force (or
//    finds nothing left), so a busy machine's wake-up delays do not hold
//    the caller at every job.
//  - A thread that ran out of tasks watches for the next job for a few tens
//    of microseconds before it sleeps: passes that hand out a job per page
//    find their threads awake. The caller, out of tasks, likewise watches
//    for the last member to finish before it sleeps.
//  - Destroying the crew waits for a running job and ends the threads; an
//    error of that job is dropped.
//  - Make never fails for want of threads: when the system refuses one, the
//    crew has none and the caller does every task in Finish.
//  - The passes' threads are all crews: no core routine starts a thread of
//    its own (the replaced-file deleter excepted).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace morvane {

class TWorkerCrew {
 public:
  using Job = std::function<void(int member, std::int64_t task)>;

  explicit TWorkerCrew(int extra);
  // A crew of `extra` threads, or of none when they cannot be started.
  static std::unique_ptr<TWorkerCrew> Make(int extra);
  ~TWorkerCrew();
  TWorkerCrew(const TWorkerCrew&) = delete;
  TWorkerCrew& operator=(const TWorkerCrew&) = delete;

  // The caller and the threads.
  int Members() const { return static_cast<int>(threads_.size()) + 1; }

  void Start(Job job, std::int64_t tasks);
  void Finish();
  // Start, then Finish.
  void Run(Job job, std::int64_t tasks) {
    Start(std::move(job), tasks);
    Finish();
  }

 private:
  // One job: its tasks, counter and the members working on it. Shared with
  // the threads, so that a late one never sees a later job's counter with
  // this job's function.
  struct TJob {
    Job Fn;
    std::int64_t Tasks = 0;
    std::atomic<std::int64_t> Next{0};
    std::atomic<bool> Failed{false};
    std::atomic<int> Active{0};  // members inside Work (changed under m_)
  };

  void Wait();
  // Spins until done() or for a few tens of microseconds.
  template <typename Done>
  void Watch(const Done& done);
  void Stop();
  void Loop(int member);
  void Work(int member, TJob& job);

  std::mutex m_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  std::shared_ptr<TJob> job_;
  std::atomic<std::uint64_t> generation_{0};  // written under m_; read without it while a thread waits briefly
  bool stop_ = false;
  bool running_ = false;
  std::exception_ptr error_;
};

}  // namespace morvane
