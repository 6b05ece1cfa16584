#pragma once
// One input file of each kind the program reads, used the way the
// application uses it: written into a folder of its own (beside a sound
// recording where the application finds it as a companion file), opened
// through the same routines the windows call, and, when accepted, used by
// everything that reads it (scoring session, page spectra, lists, summaries).
// Shared by the corpus tests (every build) and the libFuzzer targets.
//
//   odf  recording         scoring window (open, pages, keys) and the readers
//   eve  event file        scoring window's event list, stimulation summary
//   slp  score file        scoring window (open, keys, summary) and score list
//   scr  old score file    score list ("Correct" included)
//   pdd  spectrum file     scoring window (open, page spectra) and SEF list
//   fft  old spectrum file SEF list
//   vmk  video mark file   scoring window (the header the player gets; the
//                          session, which reads no more of it, once a folder)
//
// Sessions use pages of three segments and score at most two days: the
// keys run on the first, a middle and the last page (FileExercise.cpp).
//
// Memory: every allocation follows the application's own caps; nothing is
// added or lowered for the fuzzer.
#include <cstdint>
#include <string>
#include <vector>

namespace morvane::test {

enum class FuzzFormat { Odf, Eve, Slp, Scr, Pdd, Fft, Vmk };

struct FileOutcome {
  bool accepted = false;  // the file was taken (opened, listed)
  std::string error;      // why it was refused
  std::string fault;      // a broken invariant; empty when everything held
  std::string told;       // the messages about it (one a line), refused or taken
};

// "odf", "eve", ...: the seed folder is tests/fuzz/<name>-seeds.
const char* FormatName(FuzzFormat format);
bool FormatFromName(const std::string& name, FuzzFormat& format);

// Writes `bytes` as the format's file into `folder` (created when missing;
// companions it needs are written there once) and exercises it.
FileOutcome ExerciseFile(FuzzFormat format, const std::string& folder, const std::vector<std::uint8_t>& bytes);

// Sound files of the format, the seeds of the corpus (name, bytes).
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SoundSeeds(FuzzFormat format);

// Damaged files of the format kept in its seed corpus too: whether the file
// is still taken, and what its messages must say.
struct DamagedSeed {
  std::string name;
  std::vector<std::uint8_t> bytes;
  bool accepted = false;
  std::string told;  // a part of FileOutcome::told
};
std::vector<DamagedSeed> DamagedSeeds(FuzzFormat format);

}  // namespace morvane::test
