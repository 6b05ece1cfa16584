#include "core/common/FileUtil.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace morvane {

bool File::Open(const std::string& path, const char* mode) {
  Close();
  f_ = std::fopen(path.c_str(), mode);
  return f_ != nullptr;
}

void File::Close() {
  if (f_) {
    std::fclose(f_);
    f_ = nullptr;
  }
}

std::int64_t File::Size() const {
  if (!f_) return -1;
  const auto here = ftello(f_);
  if (fseeko(f_, 0, SEEK_END) != 0) return -1;
  const auto end = ftello(f_);
  fseeko(f_, here, SEEK_SET);
  return static_cast<std::int64_t>(end);
}

bool File::Seek(std::int64_t offset) const {
  return f_ && offset >= 0 && fseeko(f_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool File::ReadExact(void* dst, std::size_t n) const {
  return f_ && std::fread(dst, 1, n, f_) == n;
}

bool File::WriteAll(const void* src, std::size_t n) const {
  return f_ && std::fwrite(src, 1, n, f_) == n;
}

std::int64_t FileSizeOf(const std::string& path) {
  std::error_code ec;
  const auto s = fs::file_size(path, ec);
  return ec ? -1 : static_cast<std::int64_t>(s);
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool AtomicWrite(const std::string& path, const std::function<bool(std::FILE*)>& write,
                 std::string* error, bool binary) {
  auto fail = [&](const std::string& why, const std::string& tmp) {
    if (!tmp.empty()) {
      std::error_code ec;
      fs::remove(tmp, ec);
    }
    if (error) *error = why;
    return false;
  };
  static thread_local std::mt19937 rng{std::random_device{}()};
  std::string tmp;
  std::FILE* f = nullptr;
  for (int attempt = 0; attempt < 16 && !f; ++attempt) {
    tmp = path + ".tmp-" + std::to_string(rng() % 1000000);
    if (FileExists(tmp)) continue;
    f = std::fopen(tmp.c_str(), binary ? "wbx" : "wx");
  }
  if (!f) return fail("Cannot create " + path, "");
  bool ok = write(f);
  ok = (std::fflush(f) == 0) && ok;
  ok = (std::ferror(f) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) return fail("Cannot write " + path, tmp);
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) return fail("Cannot replace " + path + ": " + ec.message(), tmp);
  return true;
}

std::string StemOf(const std::string& path) {
  const auto sep = path.find_last_of("/\\");
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return path;
  if (dot == (sep == std::string::npos ? 0 : sep + 1)) return path;  // ".hidden" has no extension
  return path.substr(0, dot);
}

namespace {
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}
}  // namespace

std::optional<std::string> FindCompanion(const std::string& recordingPath, const std::string& ext) {
  const std::string stem = StemOf(recordingPath);
  const std::string exact = stem + ext;
  if (FileExists(exact)) return exact;
  const auto sep = stem.find_last_of("/\\");
  const std::string dir = sep == std::string::npos ? std::string(".") : stem.substr(0, sep + 1);
  const std::string wanted = Upper(sep == std::string::npos ? stem + ext : stem.substr(sep + 1) + ext);
  std::error_code ec;
  fs::directory_iterator it(dir.empty() ? "." : dir, ec), end;
  std::optional<std::string> found;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (Upper(name) == wanted && it->is_regular_file(ec)) {
      const std::string candidate = sep == std::string::npos ? name : stem.substr(0, sep + 1) + name;
      if (!found || candidate < *found) found = candidate;  // stable choice when several match
    }
  }
  return found;
}

std::string CompanionPath(const std::string& recordingPath, const std::string& ext) {
  if (auto found = FindCompanion(recordingPath, ext)) return *found;
  const std::string stem = StemOf(recordingPath);
  const auto sep = stem.find_last_of("/\\");
  if (sep == std::string::npos) return Upper(stem) + ext;
  return stem.substr(0, sep + 1) + Upper(stem.substr(sep + 1)) + ext;
}

std::string IntToText(long long value) { return std::to_string(value); }

}  // namespace morvane
