// The seed corpus of every file kind (tests/fuzz/<kind>-seeds, also the
// fuzzers' seeds and the keeper of every input that ever failed or that a
// fuzzer found new coverage with) and damaged variants of each written seed:
// every file is refused with a reason or used within bounds, the way the
// application uses it.
//   MORVANE_WRITE_SEEDS=1 test_file_corpus   writes the sound seeds again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "FileExercise.h"
#include "core/lists/ScoreFiles.h"
#include "core/lists/SpectrumLists.h"
#include "core/scoring/OpenRecording.h"
#include "core/summary/SleepSummary.h"
#include "support/RecordingSink.h"
#include "support/SpectrumFileWriter.h"
#include "support/TempDir.h"

namespace morvane::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The folder is MORVANE_FUZZ_SEEDS joined with the format's name and "-seeds".
std::string SeedFolder(FuzzFormat f) { return std::string(MORVANE_FUZZ_SEEDS) + "/" + FormatName(f) + "-seeds"; }

std::vector<std::pair<std::string, Bytes>> Corpus(FuzzFormat f) {
  std::vector<std::pair<std::string, Bytes>> seeds;
  std::error_code ec;
  // With the error_code overload, a missing folder gives an empty list rather than throwing;
  // SeedsAndDamagedSeeds then stops at its ASSERT_FALSE(corpus.empty()).
  for (const auto& entry : fs::directory_iterator(SeedFolder(f), ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(entry.path().filename().string(),
                       Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  return seeds;
}

// Same rule as the event corpus: 40 lowercase hex characters.
bool FoundByFuzzer(const std::string& name) {
  return name.size() == 40 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

class FileCorpus : public ::testing::TestWithParam<FuzzFormat> {
 protected:
  // Check requires only that no invariant breaks. Whether the file is accepted is left to the
  // caller. Every case of a format reuses the same path in dir_.
  FileOutcome Check(const Bytes& bytes, const std::string& what) {
    const FileOutcome out = ExerciseFile(GetParam(), dir_.File(FormatName(GetParam())), bytes);
    EXPECT_TRUE(out.fault.empty()) << what << ": " << out.fault;
    return out;
  }
  TempDir dir_;
};

TEST_P(FileCorpus, SeedsAndDamagedSeeds) {
  const FuzzFormat f = GetParam();
  // When the variable is set to any value, the sound and damaged seeds are written into the folder
  // first, so the corpus reads below find them.
  if (std::getenv("MORVANE_WRITE_SEEDS")) {
    fs::create_directories(SeedFolder(f));
    for (const auto& [name, bytes] : SoundSeeds(f)) {
      std::ofstream out(SeedFolder(f) + "/" + name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (const DamagedSeed& d : DamagedSeeds(f)) {
      std::ofstream out(SeedFolder(f) + "/" + d.name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(d.bytes.data()), static_cast<std::streamsize>(d.bytes.size()));
    }
  }
  for (const auto& [name, bytes] : SoundSeeds(f)) EXPECT_TRUE(Check(bytes, name).accepted) << name;
  // The damaged seeds are what the corpus holds of them, and each is told.
  const auto held = Corpus(f);
  for (const DamagedSeed& d : DamagedSeeds(f)) {
    const FileOutcome out = Check(d.bytes, d.name);
    // Each damaged seed must be accepted or refused as recorded, and what was told must contain
    // its expected text.
    EXPECT_EQ(out.accepted, d.accepted) << d.name << ": " << out.error;
    EXPECT_NE(out.told.find(d.told), std::string::npos) << d.name << " told: " << out.told;
    bool kept = false;
    for (const auto& [name, bytes] : held) kept = kept || (name == d.name && bytes == d.bytes);
    EXPECT_TRUE(kept) << d.name << " is not in " << SeedFolder(f) << " (MORVANE_WRITE_SEEDS=1 writes it)";
  }
  // This second read also holds the fuzzer finds and any other file placed in the folder.
  const auto corpus = Corpus(f);
  ASSERT_FALSE(corpus.empty()) << SeedFolder(f);
  std::mt19937 rng(20261214);
  for (const auto& [name, bytes] : corpus) {
    Check(bytes, name);
    // Inputs the fuzzers found (named by their SHA-1) are varied already;
    // the written seeds are cut and damaged here.
    if (bytes.empty() || FoundByFuzzer(name)) continue;
    // For a one-byte file, the cuts are 0, 1, 0 and 0, so cut 1 is the whole file again.
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, bytes.size() / 2, bytes.size() - 1})
      Check(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)), name + " cut at " + std::to_string(cut));
    // There are 30 variants per written seed, with 6 random bytes each, drawn from one generator
    // shared across the corpus in directory order.
    for (int k = 0; k < 30; ++k) {
      Bytes b = bytes;
      for (int j = 0; j < 6; ++j) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
      Check(b, name + " random damage " + std::to_string(k));
    }
  }
}

// Every refusal names the file once and says what the user can do: one
// damaged or cut-short file of each kind, read the way the program reads it.
TEST(DamagedFiles, NameThemselvesAndSayWhatToDo) {
  TempDir dir;
  // This is the advice expected of every cut-short file.
  constexpr const char* kCutShort = "The file is cut short: if it is still being copied, wait";
  const auto pathIn = [&dir](const std::string& kind, const std::string& name) { return dir.File(kind) + "/" + name; };
  // Writes one byte and then resizes, so the file reaches the wanted size without its contents
  // being written.
  const auto sparse = [](const std::string& path, std::uintmax_t bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary).put('\0');
    fs::resize_file(path, bytes);
  };
  Bytes recording = SoundSeeds(FuzzFormat::Odf).front().second;
  Bytes countDamaged = recording;
  // Four bytes of 0x7f read as a little-endian 32-bit count give 0x7f7f7f7f = 2139062143, the
  // value the finding below names.
  for (std::size_t i = 1712; i < 1716; ++i) countDamaged[i] = 0x7f;  // ADCount
  Bytes slp = listfiles::ScoreFile(10, Bytes(30, 0x02));
  // The finding below expects this byte to be reported as SegmentLength 7.
  slp[472] = 7;  // SegmentLength
  struct Case {
    const char* what;
    std::string path;
    std::string message;
    std::string finding;
    std::string advice;
  };
  std::vector<Case> cases;
  // Each file must be refused without a broken invariant. The message checked later must name
  // pathIn of the same kind and name, so it must match the path ExerciseFile reports.
  const auto exercised = [&](FuzzFormat f, const std::string& file, const Bytes& bytes) {
    const FileOutcome out = ExerciseFile(f, dir.File(FormatName(f)), bytes);
    EXPECT_FALSE(out.accepted) << file;
    EXPECT_TRUE(out.fault.empty()) << out.fault;
    return out.error;
  };
  cases.push_back({"recording cut short in its recording block", pathIn("odf", "rat1.odf"),
                   exercised(FuzzFormat::Odf, "rat1.odf", Bytes(recording.begin(), recording.begin() + 100)),
                   "recording block at offset 0 is cut short (100 of 1224 bytes)", kCutShort});
  cases.push_back({"recording with an absurd channel count", pathIn("odf", "rat1.odf"),
                   exercised(FuzzFormat::Odf, "rat1.odf", countDamaged), "ADCount at offset 1712 is 2139062143",
                   "It is not a recording or it is damaged"});
  cases.push_back({"event file shorter than its header", pathIn("eve", "RAT1.EVE"),
                   exercised(FuzzFormat::Eve, "RAT1.EVE", Bytes(100, 0)), "fewer than its 512-byte header", kCutShort});
  // If no damaged seed has this name, pdd stays empty.
  Bytes pdd;
  for (const DamagedSeed& d : DamagedSeeds(FuzzFormat::Pdd))
    if (d.name == "segment-length-0.PDD") pdd = d.bytes;
  cases.push_back({"spectrum file with no segment length", pathIn("pdd", "RAT1.PDD"),
                   exercised(FuzzFormat::Pdd, "RAT1.PDD", pdd), "RecordDuration (the segment length) at offset 1696 is 0",
                   "It is not a spectrum file or it is damaged"});
  // Score files: the list and the sleep summary refuse them.
  const std::string slpPath = pathIn("slp", "RAT1.slp");
  fs::create_directories(dir.File("slp"));
  std::ofstream(slpPath, std::ios::binary).write(reinterpret_cast<const char*>(slp.data()), static_cast<std::streamsize>(slp.size()));
  // If the list reader accepts the file, the message is empty and the ASSERT in the loop below
  // fails.
  const auto listed = ReadScoreFile(slpPath);
  cases.push_back({"score file of a segment length no list reads", slpPath, listed ? "" : listed.Error().Text,
                   "SegmentLength at offset 472 is 7", "It is not a score file or it is damaged"});
  // The same file is cut to 100 bytes and read by the sleep summary reader, which must report 100
  // of 520 bytes.
  fs::resize_file(slpPath, 100);
  const auto summarised = sleep::ReadScoreStates(slpPath, 0, 1, 60);
  cases.push_back({"score file cut short in its header", slpPath, summarised ? "" : summarised.Error().Text,
                   "(100 bytes, 520 expected)", kCutShort});
  // Old score and spectrum files too long for any list (sparse files).
  const std::string scr = pathIn("scr", "RAT1.SCR"), fft = pathIn("fft", "RAT1.FFT");
  // Sized at kMaxListSegments + 1 multiples of 6 and 324 bytes. The readers must refuse them with
  // a count that exceeds what a list takes.
  sparse(scr, 6 * (kMaxListSegments + 1));
  sparse(fft, 324 * (kMaxListSegments + 1));
  const auto oldScores = ReadOldScoreFile(scr);
  cases.push_back({"old score file too long", scr, oldScores ? "" : oldScores.Error().Text, "segments; a list takes at most",
                   "It is not an old score file or it is damaged"});
  const auto oldSpectra = ReadOldSpectrumSEF(fft);
  cases.push_back({"old spectrum file too long", fft, oldSpectra ? "" : oldSpectra.Error().Text,
                   "segments; a list takes at most", "It is not an old spectrum file or it is damaged"});
  // A video mark file that is missing beside a recording with a video.
  EXPECT_TRUE(ExerciseFile(FuzzFormat::Vmk, dir.File("vmk"), Bytes(112, 0)).accepted);
  const std::string vmk = pathIn("vmk", "RAT1.VMK");
  // Removing the mark file makes the opening report it missing.
  fs::remove(vmk);
  {
    TOpenRecording rec;
    RecordingSink sink;
    rec.SetMessageSink(&sink);
    const TOpenRecording::TOpenOutcome opened = rec.OpenRecording(pathIn("vmk", "rat1.odf"), {});
    std::string told;
    // The last notice naming the mark file path is kept.
    for (const TError& e : opened.Notices)
      if (e.File == vmk) told = e.Text;
    cases.push_back({"video mark file missing", vmk, told, "Cannot open VMK file", "Check that the file exists"});
  }
  // Each message must be non-empty, name its file exactly once, contain its finding, and start its
  // advice on a new line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string& m = c.message;
    ASSERT_FALSE(m.empty());
    const std::size_t at = m.find(c.path);
    EXPECT_NE(at, std::string::npos) << m;
    EXPECT_EQ(m.find(c.path, at + 1), std::string::npos) << "named twice: " << m;
    EXPECT_NE(m.find(c.finding), std::string::npos) << m;
    EXPECT_NE(m.find("\n" + c.advice), std::string::npos) << m;
  }
}

// Runs SeedsAndDamagedSeeds once for each of the seven formats, with the test names taken from
// FormatName.
INSTANTIATE_TEST_SUITE_P(Kinds, FileCorpus,
                         ::testing::Values(FuzzFormat::Odf, FuzzFormat::Eve, FuzzFormat::Slp, FuzzFormat::Scr,
                                           FuzzFormat::Pdd, FuzzFormat::Fft, FuzzFormat::Vmk),
                         [](const ::testing::TestParamInfo<FuzzFormat>& info) { return std::string(FormatName(info.param)); });

}  // namespace
}  // namespace morvane::test
