#pragma once
// A read-only mapping of a whole file, and copies out of it that survive the
// file being cut short while it is mapped.
//
// Reading a recording's records through the mapping copies each channel's
// part straight from the page cache into its buffer: one copy instead of a
// read into a staging block and a copy out of it.
//
// Contracts
//  - Map never fails loudly: without a mapping (no mmap here, an empty or
//    unmappable file) the caller reads as before.
//  - The mapping covers the bytes the file had when it was mapped; callers
//    check every range against Size() before copying.
//  - A page the file no longer has (another program cut the file short)
//    raises SIGBUS on access. CopyOut catches it on the thread that copies
//    and reports how far it got; any other SIGBUS goes to the handler that
//    was there before (or ends the process as without this unit). The
//    handler is installed once, at the first mapping.
//  - Any thread may copy out of one mapping at once; mapping and unmapping
//    belong to the owner's thread.
#include <cstddef>
#include <cstdint>

namespace morvane {

class TFileMap {
 public:
  TFileMap() = default;
  ~TFileMap() { Unmap(); }
  TFileMap(const TFileMap&) = delete;
  TFileMap& operator=(const TFileMap&) = delete;
  TFileMap(TFileMap&& o) noexcept;
  TFileMap& operator=(TFileMap&& o) noexcept;

  // Maps the first `size` bytes of the open file `fd` read-only; false
  // (nothing mapped) when it cannot.
  bool Map(int fd, std::int64_t size);
  void Unmap();

  bool IsMapped() const { return data_ != nullptr; }
  std::int64_t Size() const { return size_; }
  const unsigned char* Data() const { return data_; }

 private:
  const unsigned char* data_ = nullptr;
  std::int64_t size_ = 0;
};

// One copy out of a mapping.
struct TMapCopy {
  void* Dst;
  const void* Src;
  std::size_t Bytes;
};

// Carries out copies[0 .. n) in order; returns how many were done whole (n
// unless a source page was gone: the copies before it are done, that one may
// be partly done).
std::size_t CopyOut(const TMapCopy* copies, std::size_t n);

// Runs fn(arg), which reads straight out of a mapping, so that a page the
// file no longer has ends it early instead of the process: false then.
// What fn was doing is abandoned where it stood, so fn must hold nothing that
// needs undoing (no allocation, lock or object with a destructor).
bool RunGuarded(void (*fn)(void*), void* arg);
template <typename Fn>
bool RunGuarded(Fn& fn) {
  return RunGuarded([](void* f) { (*static_cast<Fn*>(f))(); }, &fn);
}

}  // namespace morvane
