// The event-file seed corpus (tests/fuzz/eve-seeds, also the fuzzer's seeds)
// and damaged variants of each seed: every file is either refused with a
// reason or loaded and used within bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "EveExercise.h"
#include "support/TempDir.h"

namespace morvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Inputs the fuzzer found (named by their SHA-1) or the written seeds.
bool FoundByFuzzer(const std::string& name) {
  // Only names of exactly 40 lowercase hex characters count as fuzzer finds. Any other name,
  // including uppercase hex, counts as a written seed.
  return name.size() == 40 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Reads every file in MORVANE_EVE_SEEDS whose name class matches found. The default false gives
// the written seeds and true gives the fuzzer finds. The order follows directory iteration.
std::vector<std::pair<std::string, Bytes>> Seeds(bool found = false) {
  std::vector<std::pair<std::string, Bytes>> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(MORVANE_EVE_SEEDS)) {
    if (FoundByFuzzer(entry.path().filename().string()) != found) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(entry.path().filename().string(),
                       Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  return seeds;
}

class EveCorpus : public ::testing::Test {
 protected:
  // Each call writes to a new numbered path, runs ExerciseEventFile, and expects no fault, no
  // missing file, and a message whenever the file is refused. If fopen fails, it returns a default
  // outcome, which counts as refused.
  EveOutcome Check(const Bytes& bytes, const std::string& what) {
    const std::string path = dir_.File("case" + std::to_string(count_++) + ".EVE");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const EveOutcome out = ExerciseEventFile(path);
    EXPECT_TRUE(out.fault.empty()) << what << ": " << out.fault;
    EXPECT_FALSE(out.missing) << what;
    if (!out.accepted) {
      EXPECT_FALSE(out.error.empty()) << what;
    }
    std::remove(path.c_str());
    return out;
  }
  TempDir dir_;
  int count_ = 0;
};

TEST_F(EveCorpus, SeedsLoad) {
  const auto seeds = Seeds();
  // At least five written seeds must be present.
  ASSERT_GE(seeds.size(), 5u);
  for (const auto& [name, bytes] : seeds) EXPECT_TRUE(Check(bytes, name).accepted) << name;
  // What the fuzzer found: refused with a reason or used within bounds.
  for (const auto& [name, bytes] : Seeds(true)) Check(bytes, name);
}

TEST_F(EveCorpus, TruncatedKindsAndDamage) {
  std::mt19937 rng(20261214);
  int refused = 0;
  for (const auto& [name, bytes] : Seeds()) {
    // The cuts are: empty; one byte; just before the two bytes at 488; one byte short of the
    // 512-byte header; one byte into the records; and missing the last byte. A cut is skipped
    // unless it is shorter than the seed.
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{488}, std::size_t{511}, std::size_t{513},
                            bytes.size() - 1})
      if (cut < bytes.size()) refused += !Check(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)),
                                                name + " cut at " + std::to_string(cut)).accepted;
    // Each value is copied into bytes 488..489 in host byte order, so every seed must be at least
    // 490 bytes. Only 0 and 1 are kinds the exercise accepts.
    for (std::int16_t kind : {-1, 2, 255, 0x7FFF, 0, 1}) {
      Bytes b = bytes;
      std::memcpy(&b[488], &kind, 2);
      refused += !Check(b, name + " kind " + std::to_string(kind)).accepted;
    }
    // There are 100 variants per seed, each with 8 random bytes overwritten. The fixed seed
    // repeats them every run. Only the invariants are checked, not acceptance.
    for (int k = 0; k < 100; ++k) {
      Bytes b = bytes;
      for (int j = 0; j < 8; ++j) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
      Check(b, name + " random damage " + std::to_string(k));
    }
  }
  // At least one cut or kind across all seeds must be refused.
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace morvane::test
