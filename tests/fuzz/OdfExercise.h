#pragma once
// Opens one recording file the way the application does and, when it is
// accepted, walks it with every data reader, checking that what the model
// reports stays within the file. Shared by the corpus test and the fuzzer.
#include <string>

namespace morvane::test {

struct OdfOutcome {
  bool accepted = false;  // the open and the sizes were accepted
  std::string error;      // why it was rejected (LastError)
  std::string fault;      // a broken invariant; empty when everything held
};

OdfOutcome ExerciseRecording(const std::string& path);

}  // namespace morvane::test
