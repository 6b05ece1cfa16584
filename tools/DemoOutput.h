#pragma once
// What the demo tools share about their output: the folder of a file they
// write is made first, and a file that cannot be made ends the tool with one
// line on stderr and exit status 1 (never an abort).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

namespace demo {

// Makes the folders above `path` that do not exist yet; false after a
// one-line message naming the folder and the system's reason.
inline bool MakeFolderOf(const char* tool, const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!ec) return true;
  std::fprintf(stderr, "%s: cannot make the folder %s: %s\n", tool, folder.string().c_str(), ec.message().c_str());
  return false;
}

// Runs `body`; what it throws becomes one line on stderr and exit status 1.
template <class F>
int Guarded(const char* tool, F body) {
  try {
    return body();
  } catch (const std::exception& e) {
    std::string what = e.what();
    // The file builders name themselves; the tool's name says enough.
    if (const std::size_t colon = what.find(": "); colon != std::string::npos && what.compare(0, colon, "RecordingWriter") == 0)
      what.erase(0, colon + 2);
    std::fprintf(stderr, "%s: %s\n", tool, what.c_str());
  } catch (...) {
    std::fprintf(stderr, "%s: failed\n", tool);
  }
  return 1;
}

}  // namespace demo
