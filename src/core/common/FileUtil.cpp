/*
 * POSIX file helpers: a thin stdio wrapper, positional reads, size and existence queries, and a
 * durable replace of a file through a synced temporary and a rename. They also include a
 * background thread that unlinks replaced large files, a process-wide injected write error matched
 * by path substring, and companion-file lookup by stem with case-insensitive matching.
 * AtomicWriteImpl ties most of these together: it sweeps temporaries left by processes that are
 * gone, creates "<path>.tmp-<pid>" exclusively, runs the writer, then flushes and fsyncs. It keeps
 * a second link to a large old file, renames, hands that link to TRetiredFiles and syncs the
 * directory. g_syncs counts every successful fsync.
 */
#include "core/common/FileUtil.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Seeks to the end and back so the stream position is kept; -1 when nothing is open or the seek
// fails.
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

// A short read from end of file and a read error both give false.
bool File::ReadExact(void* dst, std::size_t n) const {
  return f_ && std::fread(dst, 1, n, f_) == n;
}

bool File::WriteAll(const void* src, std::size_t n) const {
  return f_ && std::fwrite(src, 1, n, f_) == n;
}

// Retries on EINTR and continues after partial reads; stops at end of file (0) or on an error and
// returns the bytes read, so a short count tells the caller. pread leaves the descriptor's offset
// unchanged.
std::size_t ReadAt(int fd, std::int64_t at, void* dst, std::size_t bytes) {
  auto* out = static_cast<char*>(dst);
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t got = pread(fd, out + done, bytes - done, static_cast<off_t>(at + static_cast<std::int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// With MORVANE_POSITIONAL_READS the stream's descriptor is read with pread, bypassing the stdio
// buffer; otherwise the stream is seeked and read, which moves its position.
std::size_t ReadAt(std::FILE* stream, std::int64_t at, void* dst, std::size_t bytes) {
  if (stream == nullptr) return 0;
#if MORVANE_POSITIONAL_READS
  return ReadAt(fileno(stream), at, dst, bytes);
#else
  if (at < 0 || fseeko(stream, static_cast<off_t>(at), SEEK_SET) != 0) return 0;
  return std::fread(dst, 1, bytes, stream);
#endif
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

namespace {

std::atomic<std::uint64_t> g_syncs{0};

std::string FileNameOf(const std::string& path) {
  const auto sep = path.find_last_of('/');
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string DirectoryOf(const std::string& path) {
  const auto sep = path.find_last_of('/');
  if (sep == std::string::npos) return ".";
  return sep == 0 ? "/" : path.substr(0, sep);
}

// "<name>.tmp-<pid>" or "<name>.tmp-<pid>-<n>" -> pid; -1 for any other name.
long long TemporaryPid(const std::string& name, const std::string& target) {
  const std::string prefix = target + ".tmp-";
  // e.g. "a.slp.tmp-123-4" gives 123, while "a.slp.tmp-123x" and "a.slp.tmp-0" give -1.
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  std::size_t i = prefix.size();
  long long pid = 0;
  std::size_t digits = 0;
  // At most 10 digits are taken, so pid cannot overflow; an 11th digit is neither '-' nor the end,
  // so the name is rejected.
  for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) && digits < 10; ++i, ++digits)
    pid = pid * 10 + (name[i] - '0');
  if (digits == 0 || pid <= 0) return -1;
  if (i == name.size()) return pid;
  if (name[i] != '-' || i + 1 == name.size()) return -1;
  for (++i; i < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
  return pid;
}

bool ProcessGone(long long pid) {
  // Signal 0 only probes. Only ESRCH counts as gone, so EPERM (a process of another user) counts
  // as alive, and a pid outside pid_t is never treated as gone.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

// Flushes stdio first, then fsyncs with retries on EINTR; only a successful sync is counted.
bool SyncFile(std::FILE* f) {
  if (!f || std::fflush(f) != 0) return false;
  int rc;
  do rc = ::fsync(::fileno(f));
  while (rc != 0 && errno == EINTR);
  if (rc != 0) return false;
  g_syncs.fetch_add(1, std::memory_order_relaxed);
  return true;
}

// Outside Linux this only flushes; the data reaches the disk at SyncFile.
bool StartWriteBack(std::FILE* f) {
  if (!f || std::fflush(f) != 0) return false;
#if defined(__linux__)
  // Errors here only mean the pages are written later, by SyncFile.
  (void)::sync_file_range(::fileno(f), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  return true;
}

// Syncs the folder that holds `path`, so that a renamed entry reaches the disk.
bool SyncDirectory(const std::string& path) {
  const int fd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int rc;
  do rc = ::fsync(fd);
  while (rc != 0 && errno == EINTR);
  ::close(fd);
  if (rc != 0) return false;
  g_syncs.fetch_add(1, std::memory_order_relaxed);
  return true;
}

std::uint64_t SyncCount() { return g_syncs.load(std::memory_order_relaxed); }

std::string TemporaryPathOf(const std::string& path) { return path + ".tmp-" + std::to_string(::getpid()); }

// Removes, from the folder of `path`, regular files named as temporaries of its file name whose
// process is gone. Its own pid, live pids and other names are skipped, a folder error ends the
// scan quietly, and the count removed is returned.
int SweepStaleTemporaries(const std::string& path) {
  const std::string target = FileNameOf(path);
  const std::string dir = DirectoryOf(path);
  const long long self = ::getpid();
  int removed = 0;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const long long pid = TemporaryPid(name, target);
    if (pid < 0 || pid == self || !ProcessGone(pid)) continue;
    std::error_code rc;
    if (!it->is_regular_file(rc) || rc) continue;
    if (fs::remove(it->path(), rc) && !rc) ++removed;
  }
  return removed;
}

namespace {

// The thread that removes replaced files (started with the first one; at the
// program's end it removes what is left, then ends).
class TRetiredFiles {
 public:
  // Built on first use and destroyed at program exit, which runs the destructor's drain and join.
  static TRetiredFiles& Get() {
    static TRetiredFiles files;
    return files;
  }
  // Loop returns only once the queue is empty, so every queued path is unlinked before the join
  // completes.
  ~TRetiredFiles() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    more_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  // The thread starts on the first Add, under the lock. If starting it or queueing throws, the
  // path is unlinked at once instead, after the lock is released.
  void Add(std::string path) {
    std::unique_lock<std::mutex> lock(m_);
    try {
      if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
      queue_.push_back(std::move(path));
    } catch (...) {
      // No thread or no memory: removed here, as the rename would have.
      lock.unlock();
      ::unlink(path.c_str());
      return;
    }
    more_.notify_all();
  }
  // Blocks until the queue is empty and no unlink is in progress.
  void Wait() {
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [&] { return queue_.empty() && !busy_; });
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      more_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      // Reached only with stop set; items still queued keep being unlinked first.
      if (queue_.empty()) return;
      const std::string path = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      // The unlink runs without the lock, so Add and Wait are not held up by the disk.
      lock.unlock();
      ::unlink(path.c_str());
      lock.lock();
      busy_ = false;
      if (queue_.empty()) done_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable more_, done_;
  std::deque<std::string> queue_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

void WaitForRetiredFiles() { TRetiredFiles::Get().Wait(); }

namespace {

std::mutex g_faultMutex;
std::string g_faultPart;
int g_faultError = 0;

}  // namespace

// Only one injected fault exists for the whole process: a second object replaces the first, and
// any destructor clears it.
TWriteFault::TWriteFault(std::string pathPart, int error) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  g_faultPart = std::move(pathPart);
  g_faultError = error;
}

TWriteFault::~TWriteFault() {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  g_faultPart.clear();
  g_faultError = 0;
}

int InjectedWriteFault(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  // An empty part matches every path.
  if (g_faultError == 0 || path.find(g_faultPart) == std::string::npos) return 0;
  return g_faultError;
}

std::string SystemReason(int error) {
  if (error == 0) return "unknown error";
  return std::error_code(error, std::generic_category()).message();
}

// e.g. "Cannot write /d/a.slp: No space left on device" becomes "/d/a.slp: No space left on
// device"; text without one of these verbs is returned whole.
std::string FailureDetail(const std::string& atomicError) {
  for (const char* verb : {"Cannot create ", "Cannot write ", "Cannot replace "}) {
    const std::string v = verb;
    if (atomicError.compare(0, v.size(), v) == 0) return atomicError.substr(v.size());
  }
  return atomicError;
}

std::string SaveFailureText(const std::string& firstLine, const std::string& error) {
  return error.empty() ? firstLine : firstLine + "\n" + FailureDetail(error);
}

std::string DirectoryInTheWay(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return path + " is a folder, not a file";
  return {};
}

namespace {

TStatus AtomicWriteImpl(const std::string& path, const std::function<bool(std::FILE*, const std::string&)>& write,
                        bool binary) {
  // Removes the temporary when one was named, and returns an error located at the target path.
  auto fail = [&](const std::string& why, const std::string& tmp) -> TStatus {
    if (!tmp.empty()) {
      std::error_code ec;
      fs::remove(tmp, ec);
    }
    return TError(why).At(path);
  };
  // A folder of the target's name would take the new file inside it.
  if (!DirectoryInTheWay(path).empty()) return fail("Cannot write " + path + ": it is a folder, not a file", "");
  SweepStaleTemporaries(path);
  // "<path>.tmp-<pid>": a sweep by a later process knows whose it is. Two
  // writes of one target at once in this process take "-<n>" suffixes.
  static std::atomic<unsigned> serial{0};
  std::string tmp;
  std::FILE* f = nullptr;
  int reason = 0;
  // Up to 16 tries, first with the plain name and then with a serial suffix. Mode "x" fails when
  // the file exists, and only that failure (EEXIST) is retried.
  for (int attempt = 0; attempt < 16 && !f; ++attempt) {
    tmp = TemporaryPathOf(path);
    if (attempt > 0) tmp += "-" + std::to_string(serial.fetch_add(1) + 1);
    f = std::fopen(tmp.c_str(), binary ? "wbx" : "wx");
    reason = f ? 0 : errno;
    if (!f && reason != EEXIST) break;
  }
  if (!f) return fail("Cannot create " + path + ": " + SystemReason(reason), "");
  // The first failure's reason is the one told: later calls on a failed
  // stream often report something else (or nothing).
  auto note = [&reason](bool ok) {
    if (!ok && reason == 0) reason = errno;
    return ok;
  };
  // errno is cleared so that a nonzero errno after the writer shows it met a system error.
  errno = 0;
  bool ok = write(f, tmp);
  if (!ok && (std::ferror(f) != 0 || errno != 0) && reason == 0) reason = errno;
  ok = note(std::fflush(f) == 0) && ok;
  ok = note(std::ferror(f) == 0) && ok;
  // The injected fault applies only to a write that otherwise succeeded.
  if (ok && (reason = InjectedWriteFault(path)) != 0) ok = false;
  const bool synced = ok && note(SyncFile(f));
  // fclose runs even after a failure, so the stream is always released.
  ok = note(std::fclose(f) == 0) && ok;
  if (!ok) {
    if (reason == 0) return fail("Cannot write " + path, tmp);  // the writer refused: its caller says why
    return fail("Cannot write " + path + ": " + SystemReason(reason), tmp);
  }
  // The data was written but the sync failed, so the replace does not happen.
  if (!synced) return fail("Cannot write " + path + " to the disk: " + SystemReason(reason), tmp);
  // A large file replaced keeps a second link until the thread removes it.
  std::string retired;
  struct stat old {};
  // Only a regular file with a single link and at least RetiredFileBytes. The second link keeps
  // its data after the rename, so freeing it happens on the retire thread rather than in the
  // rename.
  if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && old.st_nlink == 1 &&
      old.st_size >= RetiredFileBytes) {
    const std::string name = TemporaryPathOf(path) + "-" + std::to_string(serial.fetch_add(1) + 1);
    if (::link(path.c_str(), name.c_str()) == 0) retired = name;
  }
  std::error_code ec;
  // rename replaces the target in one step: readers see either the old file or the new one.
  fs::rename(tmp, path, ec);
  if (ec) {
    if (!retired.empty()) ::unlink(retired.c_str());  // the old file is still at `path`
    return fail("Cannot replace " + path + ": " + ec.message(), tmp);
  }
  if (!retired.empty()) TRetiredFiles::Get().Add(std::move(retired));
  // A directory that could not be flushed is not a failure: the new file is
  // in place, only its directory entry may not be on disk yet.
  (void)SyncDirectory(path);
  return TStatus::Success();
}

}  // namespace

TStatus AtomicWrite(const std::string& path, const std::function<bool(std::FILE*)>& write, bool binary) {
  return AtomicWriteImpl(path, [&](std::FILE* f, const std::string&) { return write(f); }, binary);
}

TStatus AtomicWriteNamed(const std::string& path, const std::function<bool(const std::string&)>& write) {
  // The temporary is made (its name reserved, a later sweep knows whose it
  // is) and handed over by name; the stream held on it flushes nothing of its
  // own but syncs what the writer put in the file.
  return AtomicWriteImpl(path, [&](std::FILE*, const std::string& tmp) { return write(tmp); }, true);
}

// e.g. "/d/rat2.odf" gives "/d/rat2". A dot only in a folder name, or a leading-dot name like
// "/d/.hidden", leaves the path unchanged. Both '/' and '\\' count as separators.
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

// The exact name is tried first, then the folder is scanned for the stem plus extension in any
// letter case. Among several matches the lexicographically smallest wins, a scan error ends the
// search, and nullopt means none.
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

// With no existing companion the name is built with an upper-cased stem, e.g. "/d/rat2.odf" with
// ".slp" gives "/d/RAT2.slp".
std::string CompanionPath(const std::string& recordingPath, const std::string& ext) {
  if (auto found = FindCompanion(recordingPath, ext)) return *found;
  const std::string stem = StemOf(recordingPath);
  const auto sep = stem.find_last_of("/\\");
  if (sep == std::string::npos) return Upper(stem) + ext;
  return stem.substr(0, sep + 1) + Upper(stem.substr(sep + 1)) + ext;
}

// Something must precede ".ODF", so a name of just ".odf" is not a recording.
bool IsRecordingFileName(const std::string& fileName) {
  return fileName.size() > 4 && Upper(fileName.substr(fileName.size() - 4)) == ".ODF";
}

namespace {
// The stem of a file name in upper case ("rat2.odf" -> "RAT2").
std::string UpperStem(const std::string& fileName) { return Upper(StemOf(FileNamePart(fileName))); }
}  // namespace

bool SameDeviceAndInode(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  // False when either path is empty or cannot be stat'ed.
  if (a.empty() || b.empty() || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {
// `a` and `b` are in one folder (compared as canonical paths) with one stem
// in any letter case.
bool SameFolderAndStem(const std::string& a, const std::string& b) {
  if (UpperStem(a) != UpperStem(b)) return false;
  // Folders are compared as absolute, weakly canonical parents; after an error the lexically
  // normalised parent is used instead.
  const auto folder = [](const std::string& path) {
    std::error_code error;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), error).parent_path();
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(p, error);
    return error ? p.lexically_normal() : canonical;
  };
  return folder(a) == folder(b);
}
}  // namespace

// For recordings in different folders or with different stems, returns b's score file when both
// score files are one file on disk (same device and inode). Returns empty when they share folder
// and stem, or otherwise.
std::string LinkedScoreFile(const std::string& a, const std::string& b) {
  if (SameFolderAndStem(a, b)) return {};
  const std::optional<std::string> mine = FindCompanion(a, ".slp");
  const std::optional<std::string> theirs = FindCompanion(b, ".slp");
  return mine && theirs && SameDeviceAndInode(*mine, *theirs) ? *theirs : std::string();
}

bool SameRecordingCompanions(const std::string& a, const std::string& b) {
  return SameFolderAndStem(a, b) || !LinkedScoreFile(a, b).empty();
}

// Other recordings in the folder with the same stem in any case, sorted and deduplicated. Only the
// exact own name is excluded, so "RAT2.ODF" clashes with "rat2.odf".
std::vector<std::string> CompanionClashes(const std::string& fileName,
                                          const std::vector<std::string>& folderNames) {
  const std::string own = FileNamePart(fileName);
  const std::string stem = UpperStem(own);
  std::vector<std::string> clashes;
  for (const std::string& name : folderNames)
    if (name != own && IsRecordingFileName(name) && UpperStem(name) == stem) clashes.push_back(name);
  std::sort(clashes.begin(), clashes.end());
  clashes.erase(std::unique(clashes.begin(), clashes.end()), clashes.end());
  return clashes;
}

std::vector<std::string> CompanionClashesOf(const std::string& recordingPath) {
  return CompanionClashes(FileNamePart(recordingPath), FolderFileNames(FolderPart(recordingPath)));
}

// Returns `stem` when it is free, else the first "stem-n" that is, compared ignoring case; e.g.
// "rat" with "RAT.ODF" and "Rat-1.odf" in the folder gives "rat-2".
std::string FreeRecordingStem(const std::string& stem, const std::vector<std::string>& folderNames,
                              const std::vector<std::string>& avoid) {
  // Stems taken: those of recordings and of companion files (a new recording
  // would pick up a companion left by a removed one), and those to avoid.
  std::vector<std::string> taken;
  for (const std::string& name : folderNames) {
    bool counts = IsRecordingFileName(name);
    for (const char* ext : kCompanionExtensions) {
      const std::string e = Upper(ext);
      // Suffix compared ignoring case; the name must be longer than the extension.
      counts = counts || (name.size() > e.size() && Upper(name.substr(name.size() - e.size())) == e);
    }
    if (counts) taken.push_back(UpperStem(name));
  }
  for (const std::string& a : avoid) taken.push_back(Upper(a));
  auto isTaken = [&](const std::string& s) {
    return std::find(taken.begin(), taken.end(), Upper(s)) != taken.end();
  };
  if (!isTaken(stem)) return stem;
  for (std::size_t n = 1;; ++n) {
    const std::string candidate = stem + "-" + std::to_string(n);
    if (!isTaken(candidate)) return candidate;
  }
}

// Only regular files are listed; a folder error ends the listing with what was gathered.
std::vector<std::string> FolderFileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? "." : folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code rc;
    if (it->is_regular_file(rc) && !rc) names.push_back(it->path().filename().string());
  }
  return names;
}

std::string FileNamePart(const std::string& path) {
  const auto sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

// "." without a separator, and the root itself for a path directly under it, e.g. "/a" gives "/".
std::string FolderPart(const std::string& path) {
  const auto sep = path.find_last_of("/\\");
  if (sep == std::string::npos) return ".";
  return sep == 0 ? path.substr(0, 1) : path.substr(0, sep);
}

std::string IntToText(long long value) { return std::to_string(value); }

}  // namespace morvane
