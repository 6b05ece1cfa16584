/*
 * Counts the processors this process may use. It starts from the affinity mask size, or
 * hardware_concurrency when that is unknown. That count is then lowered to the tightest cgroup CPU
 * quota found in the cpu.max files along the v2 cgroup path and in the two v1 quota locations.
 * Pure helpers parse the quota text into a rounded-up processor count. A file that cannot be read
 * yields empty text, and empty text parses as no limit.
 */
#include "core/common/Processors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace morvane {

namespace {

std::optional<long long> ParseCount(const std::string& text) {
  std::istringstream in(text);
  long long v = 0;
  // Empty or non-numeric text, such as that of an unreadable file, gives nullopt.
  if (!(in >> v)) return std::nullopt;
  return v;
}

std::optional<int> QuotaOf(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  // Rounds up: quota 150000 and period 100000 give (150000 + 99999) / 100000 = 2, which is then
  // held within 1 .. 65536.
  const long long n = (quota + period - 1) / period;
  return static_cast<int>(std::clamp<long long>(n, 1, 1 << 16));
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The cgroup v2 path of this process ("0::/user.slice/..."), "" when none.
std::string CgroupV2Path() {
  std::istringstream in(ReadAll("/proc/self/cgroup"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("0::", 0) == 0) return line.substr(3);
  return {};
}

}  // namespace

std::optional<int> QuotaFromCpuMax(const std::string& line) {
  std::istringstream in(line);
  std::string quota, period;
  if (!(in >> quota)) return std::nullopt;
  if (quota == "max") return std::nullopt;
  // A line holding only a quota uses the default period of 100000.
  if (!(in >> period)) period = "100000";
  const auto q = ParseCount(quota);
  const auto p = ParseCount(period);
  if (!q || !p) return std::nullopt;
  return QuotaOf(*q, *p);
}

std::optional<int> QuotaFromCfs(const std::string& quota, const std::string& period) {
  const auto q = ParseCount(quota);
  const auto p = ParseCount(period);
  if (!q || !p) return std::nullopt;
  return QuotaOf(*q, *p);
}

std::optional<int> AffinityProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
#endif
  return std::nullopt;
}

std::optional<int> CgroupQuotaProcessors() {
#if defined(__linux__)
  std::optional<int> limit;
  const auto tighter = [&](std::optional<int> q) {
    if (q && (!limit || *q < *limit)) limit = q;
  };
  // v2: the quota of this cgroup and of every parent.
  std::string path = CgroupV2Path();
  if (!path.empty()) {
    for (;;) {
      // The root path maps to /sys/fs/cgroup/cpu.max itself; for "/a/b" the loop reads /a/b, then
      // /a, then the root.
      tighter(QuotaFromCpuMax(ReadAll("/sys/fs/cgroup" + (path == "/" ? std::string() : path) + "/cpu.max")));
      if (path.empty() || path == "/") break;
      const auto cut = path.find_last_of('/');
      // Drops the last component: "/a/b" becomes "/a", and "/a" (cut at 0) becomes "/", which ends
      // the loop after one more read.
      path = cut == 0 || cut == std::string::npos ? "/" : path.substr(0, cut);
    }
  }
  // v1.
  tighter(QuotaFromCfs(ReadAll("/sys/fs/cgroup/cpu/cpu.cfs_quota_us"),
                       ReadAll("/sys/fs/cgroup/cpu/cpu.cfs_period_us")));
  tighter(QuotaFromCfs(ReadAll("/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us"),
                       ReadAll("/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us")));
  return limit;
#else
  return std::nullopt;
#endif
}

int UsableProcessors() {
  int n = 0;
  if (const auto a = AffinityProcessors()) n = *a;
  if (n <= 0) n = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
  if (const auto q = CgroupQuotaProcessors()) n = std::min(n, *q);
  return std::max(n, 1);
}

}  // namespace morvane
