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
#include "support/TempDir.h"

namespace morvane::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string SeedFolder(FuzzFormat f) { return std::string(MORVANE_FUZZ_SEEDS) + "/" + FormatName(f) + "-seeds"; }

std::vector<std::pair<std::string, Bytes>> Corpus(FuzzFormat f) {
  std::vector<std::pair<std::string, Bytes>> seeds;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(SeedFolder(f), ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(entry.path().filename().string(),
                       Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  return seeds;
}

bool FoundByFuzzer(const std::string& name) {
  return name.size() == 40 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

class FileCorpus : public ::testing::TestWithParam<FuzzFormat> {
 protected:
  FileOutcome Check(const Bytes& bytes, const std::string& what) {
    const FileOutcome out = ExerciseFile(GetParam(), dir_.File(FormatName(GetParam())), bytes);
    EXPECT_TRUE(out.fault.empty()) << what << ": " << out.fault;
    return out;
  }
  TempDir dir_;
};

TEST_P(FileCorpus, SeedsAndDamagedSeeds) {
  const FuzzFormat f = GetParam();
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
    EXPECT_EQ(out.accepted, d.accepted) << d.name << ": " << out.error;
    EXPECT_NE(out.told.find(d.told), std::string::npos) << d.name << " told: " << out.told;
    bool kept = false;
    for (const auto& [name, bytes] : held) kept = kept || (name == d.name && bytes == d.bytes);
    EXPECT_TRUE(kept) << d.name << " is not in " << SeedFolder(f) << " (MORVANE_WRITE_SEEDS=1 writes it)";
  }
  const auto corpus = Corpus(f);
  ASSERT_FALSE(corpus.empty()) << SeedFolder(f);
  std::mt19937 rng(20261214);
  for (const auto& [name, bytes] : corpus) {
    Check(bytes, name);
    // Inputs the fuzzers found (named by their SHA-1) are varied already;
    // the written seeds are cut and damaged here.
    if (bytes.empty() || FoundByFuzzer(name)) continue;
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, bytes.size() / 2, bytes.size() - 1})
      Check(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)), name + " cut at " + std::to_string(cut));
    for (int k = 0; k < 30; ++k) {
      Bytes b = bytes;
      for (int j = 0; j < 6; ++j) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
      Check(b, name + " random damage " + std::to_string(k));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileCorpus,
                         ::testing::Values(FuzzFormat::Odf, FuzzFormat::Eve, FuzzFormat::Slp, FuzzFormat::Scr,
                                           FuzzFormat::Pdd, FuzzFormat::Fft, FuzzFormat::Vmk),
                         [](const ::testing::TestParamInfo<FuzzFormat>& info) { return std::string(FormatName(info.param)); });

}  // namespace
}  // namespace morvane::test
