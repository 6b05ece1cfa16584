#pragma once
// How many processors this process may use: the CPUs of its affinity mask
// (taskset, cpusets), limited by its cgroup CPU quota (containers), never the
// machine's core count alone. Passes size their worker crews from it.
//
// Contracts
//  - UsableProcessors() is always >= 1 and never exceeds the affinity count
//    (or hardware_concurrency() when that is unknown) nor the cgroup quota.
//  - The quota parsers are pure (no file access) and give a count in 1 ..
//    65536 rounded up, or nullopt for "max", "-1", zero, negative or
//    unparsable text; a missing v2 period is taken as 100000.
//  - CgroupQuotaProcessors() takes the tightest quota of the process's cgroup
//    and its parents; unreadable files count as no limit, never an error.
//  - Reads /proc and /sys afresh on each call; thread-safe, no caching.
#include <optional>
#include <string>

namespace morvane {

// Processors the calling thread may run on now (at least 1).
int UsableProcessors();

// The CPUs of the calling thread's affinity mask; nullopt when unknown.
std::optional<int> AffinityProcessors();

// The CPU quota of the process's cgroup (v2 "cpu.max" or v1
// "cpu.cfs_quota_us" / "cpu.cfs_period_us") in processors, rounded up;
// nullopt when there is none.
std::optional<int> CgroupQuotaProcessors();

// The processors a cgroup v2 "cpu.max" line allows ("max 100000" none,
// "150000 100000" 2, rounded up); nullopt for no limit or an unreadable line.
std::optional<int> QuotaFromCpuMax(const std::string& line);
// The same for v1's quota and period files' contents ("-1" none).
std::optional<int> QuotaFromCfs(const std::string& quota, const std::string& period);

}  // namespace morvane
