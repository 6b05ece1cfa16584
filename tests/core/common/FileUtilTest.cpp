/*
 * Tests the file helpers around a recording: stems, companion files found beside it in any letter
 * case, clashing names and free stems, and score files matched by device and inode. AtomicWrite
 * writes into a temporary beside its target and renames it over the target only when the writer
 * succeeds, syncing the file and then its folder. The tests check that failures leave the old file
 * and no temporary, that error texts name the file and the system's reason, and that temporaries
 * left by dead processes are swept. Large replaced files are removed afterwards, and
 * WaitForRetiredFiles waits for that. Each fixture test gets its own folder, removed before and
 * after the test.
 */
#include "core/common/FileUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace morvane;

namespace {

// The text of a failed save ("" when it succeeded).
std::string Failed(const TStatus& saved) { return saved ? std::string() : saved.Error().Text; }

class FileUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs and tests apart; remove_all clears anything left
    // by an earlier run under the same id.
    dir_ = fs::temp_directory_path() / ("morvane-fileutil-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  void Touch(const std::string& name, const std::string& text = "x") const {
    std::ofstream(P(name), std::ios::binary) << text;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Gives the whole file as a string, or "" when it cannot be opened.
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path dir_;
};

TEST_F(FileUtilTest, StemDropsOnlyTheFinalExtension) {
  struct Case { const char* path; const char* stem; };
  for (const Case& c : {Case{"/d/rat1.odf", "/d/rat1"}, Case{"/d.ODF/rat1.ODF", "/d.ODF/rat1"},
                        Case{"/d.ODF/rat1", "/d.ODF/rat1"}, Case{"rat.1.odf", "rat.1"},
                        Case{"C:\\DATA\\rat1.odf", "C:\\DATA\\rat1"}, Case{"/d/.hidden", "/d/.hidden"}}) {
    // Only the extension of the last path component is dropped: a dot in a folder name stays, a
    // backslash counts as a separator, and ".hidden" keeps its whole name.
    EXPECT_EQ(StemOf(c.path), c.stem) << c.path;
  }
}

TEST_F(FileUtilTest, CompanionFoundWhateverItsCaseElseCreatedUpperCase) {
  Touch("rat1.odf");
  // With no companion present, the path is built from the upper-cased stem plus the extension as
  // given, so "rat1" becomes "RAT1.slp".
  EXPECT_EQ(CompanionPath(P("rat1.odf"), ".slp"), P("RAT1.slp"));
  EXPECT_FALSE(FindCompanion(P("rat1.odf"), ".slp"));
  Touch("Rat1.SLP");
  // Once a companion exists it is found under its own spelling, whatever case its stem and
  // extension use.
  EXPECT_EQ(CompanionPath(P("rat1.odf"), ".slp"), P("Rat1.SLP"));
  Touch("rat1.PDD");
  EXPECT_EQ(CompanionPath(P("rat1.odf"), ".PDD"), P("rat1.PDD"));
}

TEST(CompanionClashTest, RecordingsWhoseStemsDifferOnlyInCaseClash) {
  struct Case {
    const char* what;
    std::string name;
    std::vector<std::string> folder;
    std::vector<std::string> clashes;
  };
  const Case cases[] = {
      {"same stem in another case", "RAT2.ODF", {"rat2.odf", "RAT2.slp"}, {"rat2.odf"}},
      {"same stem, extension in another case", "rat2.ODF", {"rat2.odf"}, {"rat2.odf"}},
      {"same stem in the same case: the file itself", "rat2.odf", {"rat2.odf", "RAT2.slp"}, {}},
      {"different stems", "RAT3.ODF", {"rat2.odf", "RAT23.ODF", "RAT.ODF"}, {}},
      {"other recordings in the target folder, sorted", "Rat2.odf",
       {"b.odf", "RAT2.ODF", "rat2.odf", "Rat2.odf"}, {"RAT2.ODF", "rat2.odf"}},
      {"only recordings count", "RAT2.ODF", {"rat2.edf", "rat2.PDD", "rat2.slp", "rat2.odf.bak"}, {}},
      {"a stem with dots is the name without the final extension", "a.b.odf", {"A.B.ODF", "A.ODF"}, {"A.B.ODF"}},
      {"a path is taken by its file name", "/data/RAT2.ODF", {"rat2.odf"}, {"rat2.odf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A clash is another recording name in the folder whose stem equals the given stem, ignoring
    // case; the exact same name is not a clash, and the result is sorted.
    EXPECT_EQ(CompanionClashes(c.name, c.folder), c.clashes);
  }
  // A recording name needs a non-empty stem and must end in .odf, in any case.
  EXPECT_TRUE(IsRecordingFileName("x.Odf"));
  EXPECT_FALSE(IsRecordingFileName(".odf"));
  EXPECT_FALSE(IsRecordingFileName("x.odf.tmp-12"));
}

TEST(CompanionClashTest, FreeStemAvoidsRecordingsCompanionsAndTheSourceInAnyCase) {
  struct Case {
    const char* what;
    std::vector<std::string> folder;
    std::vector<std::string> avoid;
    std::string stem;
  };
  const Case cases[] = {
      {"free", {"rat1.odf", "RAT1.slp"}, {"rat1"}, "RAT2"},
      {"the source in another case", {"rat2.odf"}, {"rat2"}, "RAT2-1"},
      {"the source gone from the listing", {}, {"rat2"}, "RAT2-1"},
      {"a recording in the same case", {"RAT2.ODF"}, {}, "RAT2-1"},
      {"a companion left by a removed recording", {"rat2.pdd"}, {}, "RAT2-1"},
      {"the next free number", {"rat2.odf", "RAT2-1.ODF", "Rat2-2.slp", "RAT2-3.txt"}, {}, "RAT2-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Candidates are tried in order: RAT2, then RAT2-1, RAT2-2 and so on. In the last case, RAT2
    // is taken by rat2.odf, RAT2-1 by RAT2-1.ODF and RAT2-2 by Rat2-2.slp, but RAT2-3.txt takes
    // nothing, so the result is RAT2-3.
    EXPECT_EQ(FreeRecordingStem("RAT2", c.folder, c.avoid), c.stem);
  }
}

// Two recordings in two folders share their score file when the one beside
// D is, under another name, the file beside A: a symbolic link (to the file,
// or to a link of it), a hard link. A copy is another file; a recording
// whose folder holds no score file shares none.
TEST_F(FileUtilTest, ScoreFilesAreComparedByDeviceAndInode) {
  // Folder A holds the reference recording and score file that every case is compared against.
  fs::create_directories(P("A"));
  Touch("A/RAT1.ODF");
  Touch("A/RAT1.slp", "scores of A");
  struct Case {
    const char* what;
    std::function<void(const std::string& d)> make;  // makes folder d's score file
    bool shared;
  };
  const Case cases[] = {
      {"symbolic link", [&](const std::string& d) { fs::create_symlink(P("A/RAT1.slp"), d + "/RAT1.slp"); }, true},
      {"relative link in another letter case",
       [&](const std::string& d) { fs::create_symlink("../A/RAT1.slp", d + "/rat1.SLP"); }, true},
      {"link to a link", [&](const std::string& d) {
         fs::create_symlink(P("A/RAT1.slp"), d + "/via.slp");
         fs::create_symlink(d + "/via.slp", d + "/RAT1.slp");
       }, true},
      {"hard link", [&](const std::string& d) { fs::create_hard_link(P("A/RAT1.slp"), d + "/RAT1.slp"); }, true},
      {"copy", [&](const std::string& d) { fs::copy_file(P("A/RAT1.slp"), d + "/RAT1.slp"); }, false},
      {"no score file", [](const std::string&) {}, false},
      {"a link to another recording's score file",
       [&](const std::string& d) {
         // A/RAT2.slp is a separate file, so a link to it does not share A's RAT1 score file.
         Touch("A/RAT2.slp", "scores of RAT2");
         fs::create_symlink(P("A/RAT2.slp"), d + "/RAT1.slp");
       }, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh folder D1, D2 and so on, so links made by earlier cases cannot affect
    // it.
    const std::string d = P("D" + std::to_string(++n));
    fs::create_directories(d);
    std::ofstream(d + "/RAT1.ODF") << "copy";
    c.make(d);
    const std::optional<std::string> companion = FindCompanion(d + "/RAT1.ODF", ".slp");
    // Links are followed down to the file they lead to (see the link-to-a-link case); a copy has
    // its own inode, so it does not match.
    EXPECT_EQ(companion && SameDeviceAndInode(P("A/RAT1.slp"), *companion), c.shared);
    // The linked score file is D's companion path when it is shared, and "" otherwise.
    EXPECT_EQ(LinkedScoreFile(P("A/RAT1.ODF"), d + "/RAT1.ODF"), c.shared ? *companion : std::string());
    EXPECT_EQ(SameRecordingCompanions(P("A/RAT1.ODF"), d + "/RAT1.ODF"), c.shared);
    EXPECT_EQ(SameRecordingCompanions(d + "/RAT1.ODF", P("A/RAT1.ODF")), c.shared);  // either way round
  }
  // One recording under two spellings shares its companions by name, not by link.
  EXPECT_TRUE(SameRecordingCompanions(P("A/RAT1.ODF"), P("A/./rat1.odf")));
  // Same folder, same name: nothing is linked, so "" comes back even though the companions are
  // shared.
  EXPECT_EQ(LinkedScoreFile(P("A/RAT1.ODF"), P("A/./rat1.odf")), "");
  // A missing file gives false rather than an error.
  EXPECT_FALSE(SameDeviceAndInode(P("A/RAT1.slp"), P("A/missing.slp")));
}

TEST_F(FileUtilTest, CompanionClashesOfLooksAtTheRecordingsFolder) {
  Touch("rat2.odf");
  Touch("RAT2.slp");
  // A folder that has a recording's name is not counted as a recording.
  fs::create_directory(P("RAT2.odf"));  // a folder is no recording
  EXPECT_TRUE(CompanionClashesOf(P("rat2.odf")).empty());
  EXPECT_EQ(CompanionClashesOf(P("RAT2.ODF")), std::vector<std::string>{"rat2.odf"});  // need not exist
  Touch("Rat2.Odf");
  // Only Rat2.Odf clashes: rat2.odf is the file itself, and the folder RAT2.odf is skipped.
  EXPECT_EQ(CompanionClashesOf(P("rat2.odf")), std::vector<std::string>{"Rat2.Odf"});
  // A folder that does not exist gives an empty list.
  EXPECT_TRUE(CompanionClashesOf(P("missing/rat2.odf")).empty());
  EXPECT_EQ(FileNamePart(P("a.odf")), "a.odf");
  EXPECT_EQ(FolderPart("/a.odf"), "/");
  // A bare file name lies in ".", and a file at the root lies in "/".
  EXPECT_EQ(FolderPart("a.odf"), ".");
}

TEST_F(FileUtilTest, AtomicWriteReplacesOnlyOnSuccess) {
  const std::string target = P("out.txt");
  ASSERT_TRUE(AtomicWrite(target, [](std::FILE* f) { return std::fputs("good\n", f) >= 0; }));
  EXPECT_EQ(Read(target), "good\n");

  // The writer puts bytes into the temporary but returns false, so the target must keep its
  // earlier contents.
  const TStatus refused = AtomicWrite(target, [](std::FILE* f) { std::fputs("half", f); return false; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(Read(target), "good\n");
  EXPECT_EQ(refused.Error().Text, "Cannot write " + target);
  EXPECT_EQ(refused.Error().File, target);
  // No temporary left behind.
  int files = 0;
  // Only out.txt is left, so the temporary from the refused write was removed.
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 1);

  // With no folder to create the temporary in, the write fails.
  EXPECT_FALSE(AtomicWrite(P("missing-dir/out.txt"), [](std::FILE*) { return true; }));
}

// A large file replaced is freed later by the program's thread: the new one
// is in place at once, a reader of the old one still reads it whole, and in
// the end only the new file is left (a small one is replaced by the rename
// alone).
TEST_F(FileUtilTest, ALargeReplacedFileGoesAfterTheSaveAndLeavesOnlyTheNewOne) {
  const std::string target = P("day.FFT");
  // Each writer writes five 1-MiB blocks, 5 MiB in all.
  const auto fill = [](char c) {
    return [c](std::FILE* f) {
      const std::string block(1 << 20, c);
      for (int i = 0; i < 5; ++i)
        if (std::fwrite(block.data(), 1, block.size(), f) != block.size()) return false;
      return true;
    };
  };
  ASSERT_TRUE(AtomicWrite(target, fill('a')));
  // This stream is opened on the first file before the second save, so it must still read the old
  // 5 MiB of 'a' after the rename.
  std::ifstream old(target, std::ios::binary);
  ASSERT_TRUE(AtomicWrite(target, fill('b')));
  EXPECT_EQ(FileSizeOf(target), 5 << 20);
  EXPECT_EQ(Read(target).find_first_not_of('b'), std::string::npos);
  const std::string before{std::istreambuf_iterator<char>(old), {}};
  EXPECT_EQ(before.size(), std::size_t{5} << 20);
  EXPECT_EQ(before.find_first_not_of('a'), std::string::npos);
  // After the wait, the folder must hold only day.FFT, with a single link.
  WaitForRetiredFiles();
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"day.FFT"});
  EXPECT_EQ(fs::hard_link_count(target), 1u);

  // Small: nothing left to wait for either.
  ASSERT_TRUE(AtomicWrite(P("small.txt"), [](std::FILE* f) { return std::fputs("1\n", f) >= 0; }));
  // Replacing a small file leaves nothing retired, so without waiting the folder holds just
  // day.FFT and small.txt.
  ASSERT_TRUE(AtomicWrite(P("small.txt"), [](std::FILE* f) { return std::fputs("2\n", f) >= 0; }));
  EXPECT_EQ(Read(P("small.txt")), "2\n");
  std::size_t files = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 2u);
}

TEST_F(FileUtilTest, FileClosesOnceAndReportsSize) {
  Touch("a.bin", std::string(1000, 'a'));
  File f(P("a.bin"), "rb");
  ASSERT_TRUE(f.IsOpen());
  EXPECT_EQ(f.Size(), 1000);
  char buf[10];
  EXPECT_TRUE(f.Seek(995));
  // After seeking to 995 in a 1000-byte file, only 5 bytes remain, so a 10-byte ReadExact fails.
  EXPECT_FALSE(f.ReadExact(buf, 10));
  f.Close();
  // A second Close on a closed file must do no harm.
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_FALSE(f.Open(P("nope.bin"), "rb"));
}

// A process id that ran and no longer runs.
pid_t DeadPid() {
  // The child exits at once, and the parent reaps it with waitpid, so no process with that id is
  // left running.
  const pid_t child = ::fork();
  if (child == 0) _exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST_F(FileUtilTest, AtomicWriteReachesTheDisk) {
  // SyncCount is read before and after the save, so only this save's syncs are counted.
  const std::uint64_t before = SyncCount();
  ASSERT_TRUE(AtomicWrite(P("out.txt"), [](std::FILE* f) { return std::fputs("x", f) >= 0; }));
  EXPECT_GE(SyncCount(), before + 2);  // the file, then its directory after the rename
}

TEST_F(FileUtilTest, AtomicWriteSweepsOnlyTemporariesOfItsTargetLeftByDeadProcesses) {
  const std::string dead = std::to_string(DeadPid());
  const std::string alive = std::to_string(::getppid());
  Touch("out.txt", "old");
  // Temporaries are named after the target plus ".tmp-" and a process id, with an optional "-" and
  // a number after it; only these two names, which belong to the dead id, are to be swept.
  const std::vector<std::string> swept = {"out.txt.tmp-" + dead, "out.txt.tmp-" + dead + "-3"};
  // These are kept: a living process's temporary (the parent of this test), another target's
  // temporary, text after the id, an empty or non-numeric id, and a trailing dash.
  const std::vector<std::string> kept = {"out.txt.tmp-" + alive, "other.txt.tmp-" + dead, "out.txt.tmp-" + dead + "x",
                                         "out.txt.tmp-", "out.txt.tmp-abc", "out.txt.bak", "out.txt.tmp-" + dead + "-"};
  for (const auto& n : swept) Touch(n);
  for (const auto& n : kept) Touch(n);
  ASSERT_TRUE(AtomicWrite(P("out.txt"), [](std::FILE* f) { return std::fputs("new", f) >= 0; }));
  EXPECT_EQ(Read(P("out.txt")), "new");
  for (const auto& n : swept) EXPECT_FALSE(fs::exists(P(n))) << n;
  for (const auto& n : kept) EXPECT_TRUE(fs::exists(P(n))) << n;
}

TEST_F(FileUtilTest, KilledWriterLeavesTheOldFileAndTheNextWriteNoTemporary) {
  Touch("out.txt", "old");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // The child writes half its data, flushes it so the temporary is on disk, reports through the
    // pipe and then waits in pause until it is killed.
    AtomicWrite(P("out.txt"), [&](std::FILE* f) {
      std::fputs("half of the new", f);
      std::fflush(f);
      const char c = 1;
      if (::write(fds[1], &c, 1) != 1) _exit(1);
      ::pause();  // killed here
      return true;
    });
    _exit(0);
  }
  ::close(fds[1]);
  char c = 0;
  // Waiting for the byte makes sure the kill lands while the child is still inside its writer.
  ASSERT_EQ(::read(fds[0], &c, 1), 1);
  ::close(fds[0]);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(Read(P("out.txt")), "old");
  const std::string left = TemporaryPathOf(P("out.txt"));
  // Replacing the text after the last dash in this process's temporary name with the child's id
  // gives the temporary the killed child left behind.
  const std::string stale = left.substr(0, left.rfind('-') + 1) + std::to_string(child);
  EXPECT_TRUE(fs::exists(stale));
  ASSERT_TRUE(AtomicWrite(P("out.txt"), [](std::FILE* f) { return std::fputs("new", f) >= 0; }));
  EXPECT_EQ(Read(P("out.txt")), "new");
  int files = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir_)) ++files;
  // The next save swept the child's temporary, so only out.txt remains.
  EXPECT_EQ(files, 1);
}

}  // namespace

namespace {

// A file system of a few kilobytes (root only; skipped elsewhere).
class TinyFileSystem {
 public:
  explicit TinyFileSystem(const fs::path& where) : dir_(where) {
    fs::create_directories(dir_);
    const std::string cmd = "mount -t tmpfs -o size=16k tmpfs '" + dir_.string() + "' 2>/dev/null";
    // The mount is tried only when running as root; otherwise, or if the mount fails, Mounted is
    // false and the test using it skips.
    mounted_ = ::geteuid() == 0 && std::system(cmd.c_str()) == 0;
  }
  ~TinyFileSystem() {
    // Only a file system this object mounted is unmounted, and the result of umount is ignored.
    if (mounted_) [[maybe_unused]] const int rc = std::system(("umount '" + dir_.string() + "'").c_str());
  }
  bool Mounted() const { return mounted_; }

 private:
  fs::path dir_;
  bool mounted_ = false;
};

}  // namespace

TEST_F(FileUtilTest, FailedWritesNameTheFileAndTheSystemsReason) {
  const std::string target = P("out.txt");
  ASSERT_TRUE(AtomicWrite(target, [](std::FILE* f) { return std::fputs("good\n", f) >= 0; }));
  std::string error;
  {
    // A disk that takes the bytes but fails them (a fault at the flush).
    TWriteFault fault("out.txt", ENOSPC);
    // The fault is in place only inside this block, so later writes in the test are not affected.
    error = Failed(AtomicWrite(target, [](std::FILE* f) { return std::fputs("new\n", f) >= 0; }));
  }
  // The text has the form "Cannot write", the path, then the system's reason for the errno that
  // was injected.
  EXPECT_EQ(error, "Cannot write " + target + ": No space left on device");
  EXPECT_EQ(Read(target), "good\n");
  // SaveFailureText puts the caption on the first line and the detail of the error, the part after
  // "Cannot write ", on the second.
  EXPECT_EQ(SaveFailureText("Cannot open file", error), "Cannot open file\n" + target + ": No space left on device");
  // With an empty error, only the caption is left.
  EXPECT_EQ(SaveFailureText("Cannot open file", ""), "Cannot open file");

  // No folder to put it in.
  error = Failed(AtomicWrite(P("missing-dir/out.txt"), [](std::FILE*) { return true; }));
  EXPECT_EQ(error, "Cannot create " + P("missing-dir/out.txt") + ": No such file or directory");
  // FailureDetail drops the leading verb: "Cannot create X: reason" becomes "X: reason".
  EXPECT_EQ(FailureDetail(error), P("missing-dir/out.txt") + ": No such file or directory");

  // A folder where the file should be is named as one, and left alone.
  fs::create_directory(P("RAT1.PDD"));
  error = Failed(AtomicWrite(P("RAT1.PDD"), [](std::FILE*) { return true; }));
  // A folder in the target's place gets its own reason, and it is not removed.
  EXPECT_EQ(error, "Cannot write " + P("RAT1.PDD") + ": it is a folder, not a file");
  EXPECT_TRUE(fs::is_directory(P("RAT1.PDD")));
  EXPECT_EQ(DirectoryInTheWay(P("RAT1.PDD")), P("RAT1.PDD") + " is a folder, not a file");
  EXPECT_EQ(DirectoryInTheWay(target), "");

  // A writer that refuses without a failed system call: its caller says why.
  errno = ENOENT;
  // The writer clears errno before refusing, so no system reason is added, even though errno held
  // ENOENT before the call.
  error = Failed(AtomicWrite(target, [](std::FILE*) { errno = 0; return false; }));
  EXPECT_EQ(error, "Cannot write " + target);
}

TEST_F(FileUtilTest, AFullFileSystemIsToldAsOne) {
  TinyFileSystem tiny(dir_ / "tiny");
  // Without root or tmpfs the test skips rather than fails.
  if (!tiny.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string target = P("tiny/RAT1.PDD");
  const std::string big(64 * 1024, 'x');
  std::string error;
  // 64 KiB cannot fit into the 16 KiB file system, so the write or its flush fails with ENOSPC.
  error = Failed(AtomicWrite(target, [&](std::FILE* f) { return std::fwrite(big.data(), 1, big.size(), f) == big.size(); }));
  EXPECT_EQ(error, "Cannot write " + target + ": No space left on device");
  // The target never appears, and the check below shows the temporary was removed too.
  EXPECT_FALSE(fs::exists(target));
  int files = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir_ / "tiny")) ++files;
  EXPECT_EQ(files, 0);  // the temporary went too
}

TEST_F(FileUtilTest, ANamedWriterWritesIntoTheTemporaryBesideItsTarget) {
  const std::string target = P("book.xlsx");
  std::string seen;
  // The named writer gets the temporary's path instead of a FILE* and writes the file itself; on
  // success it is renamed to the target.
  ASSERT_TRUE(AtomicWriteNamed(target, [&](const std::string& temporary) {
    seen = temporary;
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << "zip";
    return true;
  }));
  EXPECT_EQ(seen, TemporaryPathOf(target));
  EXPECT_EQ(Read(target), "zip");

  // A failing one leaves the previous file and no temporary.
  EXPECT_FALSE(AtomicWriteNamed(target, [&](const std::string& temporary) {
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << "half";
    return false;
  }));
  EXPECT_EQ(Read(target), "zip");
  int files = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 1);
}
