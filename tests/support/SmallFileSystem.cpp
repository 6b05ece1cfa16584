/*
 * Mounts a tmpfs of the given size on a folder, so a test can fill it to the last block and free
 * it again. The constructor records either success or the system's reason, and the destructor
 * detaches the mount.
 */
#include "support/SmallFileSystem.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace morvane::test {

namespace fs = std::filesystem;

SmallFileSystem::SmallFileSystem(const fs::path& at, const std::string& size) : at_(at) {
  std::error_code ec;
  fs::create_directories(at_, ec);
  const std::string options = "size=" + size;
  // errno is read at once, before another call can change it.
  if (::mount("morvane-test", at_.c_str(), "tmpfs", 0, options.c_str()) == 0) mounted_ = true;
  else why_ = std::strerror(errno);
}

SmallFileSystem::~SmallFileSystem() {
  // MNT_DETACH unmounts even while files inside are still open.
  if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

bool SmallFileSystem::Fill() const {
  std::FILE* f = std::fopen((at_ / "filler").c_str(), "wb");
  if (!f) return false;
  const std::string block(4096, 'f');
  // Flushing every 4096-byte block makes a full disk show at once; the loop ends at the first
  // short write or failed flush.
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
  }
  std::fclose(f);
  return true;
}

void SmallFileSystem::Free() const {
  std::error_code ec;
  fs::remove(at_ / "filler", ec);
}

}  // namespace morvane::test
