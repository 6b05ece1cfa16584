/*
 * Works out the byte budget for working buffers. The budget is the smallest of a fixed cap, a
 * quarter of physical memory and a quarter of the current address-space limit, and the last two
 * are read from sysconf and getrlimit on each call. Byte counts are written with binary units for
 * messages.
 */
#include "core/common/MemoryLimit.h"

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace morvane {

std::int64_t MemoryLimitFor(std::int64_t physicalBytes, std::int64_t addressSpaceBytes) {
  std::int64_t limit = kWorkingMemoryCap;
  // A zero or negative input counts as unknown and leaves the limit unchanged; e.g. 4 GiB physical
  // and no rlimit gives min(2 GiB, 1 GiB) = 1 GiB.
  if (physicalBytes > 0) limit = std::min(limit, physicalBytes / 4);
  if (addressSpaceBytes > 0) limit = std::min(limit, addressSpaceBytes / 4);
  return limit;
}

std::int64_t WorkingMemoryLimit() {
  std::int64_t physical = 0;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && pageSize > 0) physical = static_cast<std::int64_t>(pages) * pageSize;
  std::int64_t addressSpace = 0;
  struct rlimit as {};
  if (::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
    addressSpace = static_cast<std::int64_t>(std::min<rlim_t>(as.rlim_cur, rlim_t{1} << 62));
  return MemoryLimitFor(physical, addressSpace);
}

std::string WorkingMemoryRuleText() {
  return "a quarter of this computer's memory, at most " + BytesText(kWorkingMemoryCap);
}

std::string BytesText(std::int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double value = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  while (value >= 1024.0 && unit < 5) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  // One decimal below 10, none above: 1536 bytes gives "1.5 KiB", 600 MiB gives "600 MiB"; the
  // unit stops rising at EiB.
  std::snprintf(text, sizeof text, value < 10.0 ? "%.1f %s" : "%.0f %s", value, units[unit]);
  return text;
}

}  // namespace morvane
