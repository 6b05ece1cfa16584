#pragma once
// How much memory one recording's working buffers may take on this computer.
//
// Contracts
//  - WorkingMemoryLimit is the one limit the scoring window's pages and views
//    are held to: a quarter of the physical memory, at most
//    kWorkingMemoryCap, and at most a quarter of the process's address-space
//    limit when one is set. It leaves the rest of the machine (and the
//    program's other windows) usable. Read from the system on each call.
//  - MemoryLimitFor is the same rule as a pure function, for tests.
//  - BytesText writes a size for people ("3.3 GiB", "512 MiB", "900 bytes").
#include <cstdint>
#include <string>

namespace morvane {

inline constexpr std::int64_t kWorkingMemoryCap = std::int64_t{2} << 30;

// The limit for `physicalBytes` of memory and an address-space limit of
// `addressSpaceBytes` (<= 0: none); either unknown (<= 0) is left out.
std::int64_t MemoryLimitFor(std::int64_t physicalBytes, std::int64_t addressSpaceBytes);
// The limit on this computer (sysconf and getrlimit).
std::int64_t WorkingMemoryLimit();
// The same rule in words, for messages: "a quarter of this computer's memory,
// at most 2.0 GiB".
std::string WorkingMemoryRuleText();

std::string BytesText(std::int64_t bytes);

}  // namespace morvane
