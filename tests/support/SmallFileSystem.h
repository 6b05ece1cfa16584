#pragma once
// A small file system of its own (tmpfs) mounted on a folder for one test,
// to meet a disk that is really full and frees again.
//
// Contracts
//  - Mounting needs the right to mount (root here); Mounted() is false
//    otherwise and Why() gives the system's reason, for the test's skip.
//  - Unmounted (lazily) when the object goes away; never throws.
//  - Fill() writes a file "filler" that takes every free block; Free()
//    removes it again.
#include <filesystem>
#include <string>

namespace morvane::test {

class SmallFileSystem {
 public:
  // `size` as tmpfs takes it: "1m", "256k".
  SmallFileSystem(const std::filesystem::path& at, const std::string& size);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  // A file that takes every free block; false when it could not be made.
  bool Fill() const;
  void Free() const;

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace morvane::test
