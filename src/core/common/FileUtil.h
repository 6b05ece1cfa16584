#pragma once
// File helpers shared by every reader and writer of the core.
//  - File: RAII owner of a C stdio stream (closed exactly once).
//  - AtomicWrite: every output goes through a temporary file beside the target
//    ("<target>.tmp-<pid>") that is renamed over it only when the whole content
//    was written and flushed to disk; a failed write leaves the previous good
//    file as it was. Temporaries of the same target left by a process that no
//    longer runs (killed, power lost) are removed before the next write; no
//    other file is ever deleted. A large file that a write replaces is freed
//    on a thread of its own (see RetiredFileBytes), not by the write.
//    A failure's text names the file and the system's reason ("Cannot write
//    <path>: No space left on device"); a folder where the file should be is
//    named as one.
//  - TWriteFault: a failing disk for tests (every write of a matching path
//    fails with a given system error as the disk would).
//  - Durability: SyncFile / SyncDirectory flush to the disk (fsync); every
//    successful one is counted (SyncCount) so that tests can see it happen.
//  - Companion files: found beside a recording whatever their letter case; new
//    ones are named with the stem in upper case. Recordings of one folder whose
//    stems differ only in letter case would share them (CompanionClashes).
//  - ReadAt: the one positional read; it never moves a stream's position or
//    buffer where the system has pread (MORVANE_POSITIONAL_READS), so several
//    threads may read one file at once.
//
// Contracts
//  - Nothing here throws for a failed system call: reads return a short count
//    or -1/false, writes return a TStatus whose text names the file and the
//    system's reason.
//  - AtomicWrite/AtomicWriteNamed either replace `path` with the whole new
//    content or leave the previous file as it was; they delete nothing but
//    their own temporaries and stale ones of the same target.
//  - File owns its stream: closed exactly once, moved but never copied. One
//    File is used by one thread at a time; ReadAt on a shared stream is safe
//    from several threads where MORVANE_POSITIONAL_READS is 1.
//  - Sizes and offsets are 64-bit bytes; SyncCount() and TWriteFault are safe
//    from any thread.
//  - The name helpers (StemOf, CompanionClashes, FreeRecordingStem, ...) are
//    pure string functions unless they say they look at the folder.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/common/Result.h"

#if defined(__unix__) || defined(__APPLE__)
#define MORVANE_POSITIONAL_READS 1
#else
#define MORVANE_POSITIONAL_READS 0
#endif

namespace morvane {

class File {
 public:
  File() = default;
  File(const std::string& path, const char* mode) { Open(path, mode); }
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
  File& operator=(File&& o) noexcept {
    if (this != &o) { Close(); f_ = o.f_; o.f_ = nullptr; }
    return *this;
  }

  bool Open(const std::string& path, const char* mode);  // closes a stream still held first
  void Close();                                           // no-op when closed
  bool IsOpen() const { return f_ != nullptr; }
  std::FILE* get() const { return f_; }
  explicit operator bool() const { return f_ != nullptr; }

  // 64-bit size by seeking to the end; restores the position. -1 on failure.
  std::int64_t Size() const;
  bool Seek(std::int64_t offset) const;
  // Reads exactly n bytes; false on a short read.
  bool ReadExact(void* dst, std::size_t n) const;
  bool WriteAll(const void* src, std::size_t n) const;

 private:
  std::FILE* f_ = nullptr;
};

// Reads up to `bytes` bytes at offset `at` into dst and returns how many it
// read (fewer at the file's end or on an error; 0 for a null stream). With
// pread where it exists (interrupted reads are resumed; neither the stream's
// position nor its buffer move), else by seeking the stream and reading.
std::size_t ReadAt(std::FILE* stream, std::int64_t at, void* dst, std::size_t bytes);
#if MORVANE_POSITIONAL_READS
// The same on an open file descriptor.
std::size_t ReadAt(int fd, std::int64_t at, void* dst, std::size_t bytes);
#endif

// Size of a file in bytes, -1 when it cannot be read.
std::int64_t FileSizeOf(const std::string& path);
bool FileExists(const std::string& path);

// Writes the file through `write` into "<path>.tmp-<pid>" beside it, flushes
// it to disk, renames it over `path` and flushes the directory. Returns an
// error (and removes the temporary) when `path` is a folder, the stream could
// not be created, `write` returned false, or a write, flush, sync or rename
// failed; its text says why: "Cannot create|write|replace <path>: <reason>"
// with the system's reason of the first failure ("Cannot write <path>" alone
// when `write` refused without a failed system call: its caller knows why).
// Stale temporaries of `path` (SweepStaleTemporaries) go first.
TStatus AtomicWrite(const std::string& path, const std::function<bool(std::FILE*)>& write, bool binary = true);

// AtomicWrite for a writer that opens the file itself by name (a library):
// `write` gets the path of the temporary beside `path` (created empty) and
// writes the whole file there; then it is synced and renamed as above.
TStatus AtomicWriteNamed(const std::string& path, const std::function<bool(const std::string& temporary)>& write);

// "<path>: <reason>" of an AtomicWrite error (its leading "Cannot create ",
// "Cannot write " or "Cannot replace " left out), for a caller that puts its
// own first line above it.
std::string FailureDetail(const std::string& atomicError);

// A save's message: the window's own first line, then FailureDetail(error)
// on the next ("Cannot open file\n/x/Results.txt: No space left on device");
// the first line alone when `error` is empty.
std::string SaveFailureText(const std::string& firstLine, const std::string& error);

// The system's text for an errno value ("No space left on device").
std::string SystemReason(int error);
// "<path> is a folder, not a file" when a folder stands at `path`, else empty.
std::string DirectoryInTheWay(const std::string& path);

// While one lives, every AtomicWrite and score-file write of a path that
// contains `pathPart` fails with errno value `error` after its bytes were
// handed to the system (the previous file stays, as on a full disk). One at a
// time; for tests.
class TWriteFault {
 public:
  TWriteFault(std::string pathPart, int error);
  ~TWriteFault();
  TWriteFault(const TWriteFault&) = delete;
  TWriteFault& operator=(const TWriteFault&) = delete;
};
// The error a TWriteFault gives `path`, 0 for none.
int InjectedWriteFault(const std::string& path);

// Replaced files at least this large are kept under a temporary's name
// ("<path>.tmp-<pid>-<n>", a second link made before the rename) and removed
// by a thread of the program's: freeing a large file's cached pages takes
// milliseconds (4 ms for a day's 18-MB spectrum file) that a save need not
// wait for. Where no second link can be made the rename frees it as before.
// What the thread has not removed when the program ends goes before the
// program ends; after a crash, the sweep of the next write removes it.
inline constexpr std::int64_t RetiredFileBytes = std::int64_t{4} << 20;
// Waits until every replaced file handed to the thread is gone.
void WaitForRetiredFiles();

// Removes "<path>.tmp-<pid>" and "<path>.tmp-<pid>-<n>" files whose process
// no longer runs (not this process, and kill(pid, 0) says there is none).
// Returns how many were removed. Nothing else is touched.
int SweepStaleTemporaries(const std::string& path);
// The temporary a write of `path` by this process uses first.
std::string TemporaryPathOf(const std::string& path);

// fflush + fsync of an open stream; false when either failed.
bool SyncFile(std::FILE* f);
// fflush, then asks the system to start writing the stream's dirty pages to
// the disk without waiting for them (a long write that ends in SyncFile then
// waits only for what came last). False when the flush failed; a system
// without the request just flushes.
bool StartWriteBack(std::FILE* f);
// fsync of the directory holding `path` (after a rename or a creation there).
bool SyncDirectory(const std::string& path);
// Successful SyncFile / SyncDirectory calls since start (all threads).
std::uint64_t SyncCount();

// "C:/DATA/rat1.odf" -> "C:/DATA/rat1": the path without its final extension
// (only a dot after the last separator counts). The directory is never changed.
std::string StemOf(const std::string& path);

// The companion file of `recordingPath` with extension `ext` (".slp", ".PDD",
// ".EVE", ".avi", ".VMK"): an existing file beside it whose name matches
// stem + ext in any letter case, else the path of a new one with the stem's
// file name in upper case and `ext` as given ("rat1.odf" -> "RAT1.slp").
std::string CompanionPath(const std::string& recordingPath, const std::string& ext);
// The existing companion only.
std::optional<std::string> FindCompanion(const std::string& recordingPath, const std::string& ext);

// Because companions are found whatever the letter case, two recordings of
// one folder whose stems differ only in letter case ("rat2.odf" and
// "RAT2.ODF", also "rat2.odf" and "rat2.ODF") would share them: scoring one
// would rewrite the other's score file. These helpers find such pairs.
//
// The extensions of companion files ("slp", "PDD", "EVE", "avi", "VMK").
inline constexpr const char* kCompanionExtensions[] = {".slp", ".PDD", ".EVE", ".avi", ".VMK"};
// `fileName` names a recording: it ends in ".ODF" in any letter case.
bool IsRecordingFileName(const std::string& fileName);
// The recordings among `folderNames` (the file names of one folder) that a
// recording named `fileName` in that folder would share its companions with:
// each recording name whose stem equals fileName's stem in any letter case,
// `fileName` itself excepted. Sorted. Looks at no file.
std::vector<std::string> CompanionClashes(const std::string& fileName,
                                          const std::vector<std::string>& folderNames);
// The same for the folder of `recordingPath` as it is now (the recording need
// not exist yet). Empty when the folder cannot be read.
std::vector<std::string> CompanionClashesOf(const std::string& recordingPath);
// `a` and `b` name one file: the same device and inode, symbolic links
// followed (a hard link is the file itself). False when either cannot be
// looked at.
bool SameDeviceAndInode(const std::string& a, const std::string& b);
// The score file beside the recording `b` when it is, under another name,
// the very file (SameDeviceAndInode) of the score file beside the recording `a` (one is
// a symbolic or hard link to the other, or to the same file): its path as
// found beside `b`. "" when either has none, when they are two files, or
// when `a` and `b` are in one folder with one stem (the same companions by
// name).
std::string LinkedScoreFile(const std::string& a, const std::string& b);
// `a` and `b` name one recording, or two that share their companions (the
// score file among them): the same folder (compared as canonical paths, so
// that "./x/../RAT1.ODF" and a link to the folder count) and the same stem
// in any letter case, or score files that are one file (LinkedScoreFile), so
// that a window of one would write the other's scores.
bool SameRecordingCompanions(const std::string& a, const std::string& b);
// A file-name stem for a new recording in a folder holding `folderNames`:
// `stem` when neither a recording nor a companion file there, nor any of
// `avoid`, has that stem in any letter case; otherwise the first free one of
// stem + "-1", stem + "-2", ... Looks at no file.
std::string FreeRecordingStem(const std::string& stem, const std::vector<std::string>& folderNames,
                              const std::vector<std::string>& avoid = {});
// The names of the regular files in `folder` (unsorted; empty when it cannot
// be read).
std::vector<std::string> FolderFileNames(const std::string& folder);
// The file name of a path ("C:/DATA/rat1.odf" -> "rat1.odf") and its folder
// ("C:/DATA"; "." for a bare name).
std::string FileNamePart(const std::string& path);
std::string FolderPart(const std::string& path);

// Decimal text of an integer.
std::string IntToText(long long value);

}  // namespace morvane
