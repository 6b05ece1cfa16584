#pragma once
// Loads one event file the way the scoring window and the stimulation summary
// do and, when it is accepted, builds everything they build from it (the
// event table, the stimulation per second and per segment, the event page,
// every row's jump target), checking that what the model reports matches the
// file. Shared by the corpus test and the fuzzer.
#include <string>

namespace morvane::test {

struct EveOutcome {
  bool accepted = false;  // the file loaded
  bool missing = false;
  std::string error;      // why it was refused
  std::string fault;      // a broken invariant; empty when everything held
};

EveOutcome ExerciseEventFile(const std::string& path);

}  // namespace morvane::test
