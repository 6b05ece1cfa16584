/*
 * Creates a unique folder with mkdtemp under the system temp path, or /tmp when that path is
 * unavailable, and removes it with all its contents on destruction.
 */
#include "TempDir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace morvane::test {

TempDir::TempDir() {
  std::error_code ec;
  const std::string base = std::filesystem::temp_directory_path(ec).string();
  std::string pattern = (ec || base.empty() ? std::string("/tmp") : base) + "/morvane-XXXXXX";
  // mkdtemp needs a writable NUL-terminated buffer and replaces the XXXXXX in place.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("TempDir: cannot create " + pattern);
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace morvane::test
