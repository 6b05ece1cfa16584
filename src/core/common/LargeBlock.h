#pragma once
// Memory for a large buffer that a pass fills once, such as the points of a
// day's traces: taken from the system in whole 2-MB pages where it offers
// them, so that filling tens of megabytes costs a fault per 2 MB instead of
// one per 4 KB (on a virtual machine each fault may take tens of
// microseconds).
//
// Contracts
//  - Qt-free. AllocateLargeBlock(bytes) returns at least `bytes` bytes,
//    aligned for any scalar type; their contents are unspecified. Blocks
//    from 1 MB on are whole 2-MB pages (rounded up); smaller ones, and every
//    block where the system has no such pages, come from operator new.
//  - Throws std::bad_alloc when the memory cannot be had, as new does.
//  - The block lives as long as the last copy of the pointer; it may be
//    freed on any thread.
#include <cstddef>
#include <memory>

namespace morvane {

std::shared_ptr<void> AllocateLargeBlock(std::size_t bytes);

}  // namespace morvane
