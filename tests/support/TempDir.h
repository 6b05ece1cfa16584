#pragma once
// A fresh temporary folder for one test (or fixture), removed with everything
// in it when the object goes away.
//
//   morvane::test::TempDir dir;            // #include "support/TempDir.h"
//   std::string path = dir.File("rat1.ODF");   // <tmp>/morvane-XXXXXX/rat1.ODF
#include <string>

namespace morvane::test {

class TempDir {
 public:
  TempDir();   // throws std::runtime_error when no folder can be made
  ~TempDir();  // removes the folder and its contents; never throws
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // Path of a file (or sub-path) inside the folder; nothing is created.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace morvane::test
