// The reusable pieces of the long passes: the worker crew, the buffer pool
// and the processors the process may use.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "core/common/Processors.h"
#include "core/common/WorkerCrew.h"

namespace morvane {
namespace {

TEST(WorkerCrewTest, EveryTaskRunsOnceAndTheFirstErrorComesBack) {
  // Three workers plus the calling thread make four members, numbered 0 to 3.
  TWorkerCrew crew(3);
  EXPECT_EQ(crew.Members(), 4);
  std::vector<std::atomic<int>> runs(1000);
  std::vector<int> members(1000, -1);
  crew.Run([&](int member, std::int64_t task) {
    // The counters are atomic because tasks run at the same time on different members; each count
    // must end at exactly 1.
    ++runs[static_cast<std::size_t>(task)];
    members[static_cast<std::size_t>(task)] = member;
  }, 1000);
  for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
  for (int m : members) EXPECT_TRUE(m >= 0 && m < 4);
  // The caller works between Start and Finish; a task's exception reaches Finish.
  crew.Start([](int, std::int64_t task) {
    // Task 7 throws while the other tasks of the job still run.
    if (task == 7) throw std::runtime_error("task 7");
  }, 100);
  // Start returns at once, and the exception from task 7 is rethrown by Finish.
  EXPECT_THROW(crew.Finish(), std::runtime_error);
  // The crew goes on with the next job.
  std::atomic<int> count{0};
  // After the job that threw, the same crew must still run all 50 tasks.
  crew.Run([&](int, std::int64_t) { ++count; }, 50);
  EXPECT_EQ(count.load(), 50);
}

TEST(ProcessorsTest, CgroupQuotasInProcessors) {
  struct Case {
    const char* line;
    std::optional<int> processors;
  };
  const Case cases[] = {
      {"max 100000", std::nullopt}, {"200000 100000", 2}, {"150000 100000", 2}, {"50000 100000", 1},
      {"100000", 1},                {"", std::nullopt},   {"garbage", std::nullopt}, {"-1 100000", std::nullopt},
  };
  // The line is a quota and a period: "max" means no limit, a fraction rounds up (150000/100000
  // gives 2, 50000/100000 gives 1), and a negative or unreadable quota gives no value.
  for (const Case& c : cases) EXPECT_EQ(QuotaFromCpuMax(c.line), c.processors) << c.line;
  EXPECT_EQ(QuotaFromCfs("-1", "100000"), std::nullopt);
  EXPECT_EQ(QuotaFromCfs("400000\n", "100000\n"), 4);
  EXPECT_EQ(QuotaFromCfs("", ""), std::nullopt);
}

TEST(ProcessorsTest, TheAffinityMaskLimitsTheProcessors) {
  cpu_set_t old;
  ASSERT_EQ(sched_getaffinity(0, sizeof old, &old), 0);
  EXPECT_LE(UsableProcessors(), CPU_COUNT(&old));
  EXPECT_GE(UsableProcessors(), 1);
  cpu_set_t one;
  CPU_ZERO(&one);
  // The process is pinned to the first processor it may use, then its old mask is put back.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &old)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(UsableProcessors(), 1);
  EXPECT_EQ(AffinityProcessors(), 1);
  sched_setaffinity(0, sizeof old, &old);
}

}  // namespace
}  // namespace morvane
