/*
 * Gives each list test its own empty temporary folder, named from the process id, the suite and
 * the test, and removes it afterwards. P builds a path inside that folder. Put writes bytes there,
 * marking the test failed if the write fails but still returning the path.
 */
#pragma once
// Shared pieces of the list tests: a fresh folder per test and a message sink
// that records every box.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/RecordingSink.h"
#include "support/SpectrumFileWriter.h"
#include "core/common/MessageSink.h"

namespace morvane::liststest {

using RecordingSink = test::RecordingSink;

class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("morvane-lists-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    // Removes anything left by an earlier run under the same name before the folder is created, so
    // each test starts empty.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  std::string Put(const std::string& name, const listfiles::Bytes& bytes) const {
    const std::string path = P(name);
    EXPECT_TRUE(listfiles::WriteBytes(path, bytes)) << path;
    return path;
  }
  std::filesystem::path dir_;
};

}  // namespace morvane::liststest
