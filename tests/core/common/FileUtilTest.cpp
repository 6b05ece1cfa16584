#include "core/common/FileUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace morvane;

namespace {

class FileUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path dir_;
};

TEST_F(FileUtilTest, StemDropsOnlyTheFinalExtension) {
  struct Case { const char* path; const char* stem; };
  for (const Case& c : {Case{"/d/rat1.odf", "/d/rat1"}, Case{"/d.ODF/rat1.ODF", "/d.ODF/rat1"},
                        Case{"/d.ODF/rat1", "/d.ODF/rat1"}, Case{"rat.1.odf", "rat.1"},
                        Case{"C:\\DATA\\rat1.odf", "C:\\DATA\\rat1"}, Case{"/d/.hidden", "/d/.hidden"}}) {
    EXPECT_EQ(StemOf(c.path), c.stem) << c.path;
  }
}

TEST_F(FileUtilTest, CompanionFoundWhateverItsCaseElseCreatedUpperCase) {
  Touch("rat1.odf");
  EXPECT_EQ(CompanionPath(P("rat1.odf"), ".slp"), P("RAT1.slp"));
  EXPECT_FALSE(FindCompanion(P("rat1.odf"), ".slp"));
  Touch("Rat1.SLP");
  EXPECT_EQ(CompanionPath(P("rat1.odf"), ".slp"), P("Rat1.SLP"));
  Touch("rat1.PDD");
  EXPECT_EQ(CompanionPath(P("rat1.odf"), ".PDD"), P("rat1.PDD"));
}

TEST_F(FileUtilTest, AtomicWriteReplacesOnlyOnSuccess) {
  const std::string target = P("out.txt");
  ASSERT_TRUE(AtomicWrite(target, [](std::FILE* f) { return std::fputs("good\n", f) >= 0; }));
  EXPECT_EQ(Read(target), "good\n");

  std::string error;
  EXPECT_FALSE(AtomicWrite(
      target, [](std::FILE* f) { std::fputs("half", f); return false; }, &error));
  EXPECT_EQ(Read(target), "good\n");
  EXPECT_FALSE(error.empty());
  // No temporary left behind.
  int files = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 1);

  EXPECT_FALSE(AtomicWrite(P("missing-dir/out.txt"), [](std::FILE*) { return true; }, &error));
}

TEST_F(FileUtilTest, FileClosesOnceAndReportsSize) {
  Touch("a.bin", std::string(1000, 'a'));
  File f(P("a.bin"), "rb");
  ASSERT_TRUE(f.IsOpen());
  EXPECT_EQ(f.Size(), 1000);
  char buf[10];
  EXPECT_TRUE(f.Seek(995));
  EXPECT_FALSE(f.ReadExact(buf, 10));
  f.Close();
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_FALSE(f.Open(P("nope.bin"), "rb"));
}

}  // namespace
