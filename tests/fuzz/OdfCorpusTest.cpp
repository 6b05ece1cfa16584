// A corpus of truncated and corrupted recordings, built from a few sound ones:
// each is either rejected with a message or opened and read within bounds
// (the sanitizer build turns any stray read or write into a failure).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "OdfExercise.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"

namespace morvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Base {
  const char* name;
  Bytes bytes;
};

AdChannel Int16(std::int32_t rate) {
  AdChannel c;
  c.sampleRate = rate;
  return c;
}

std::vector<Base> Bases() {
  std::vector<Base> b;
  {
    RecordingWriter w;
    w.RecordDuration(1).AddAd(Int16(16)).AddAd(FloatChannel(2)).AddDa({2}).AddDi({4}).AddDo({1});
    w.Marker(true).Records(3).TrailingBytes(5);
    b.push_back({"all kinds", w.Build()});
  }
  {
    RecordingWriter w;
    w.Version(1.5f).RecordDuration(2).AddAd(Int16(8)).AddAd(Int16(4)).MarkerBytesWithoutFlag().Records(4);
    b.push_back({"old with markers", w.Build()});
  }
  {
    RecordingWriter w;
    w.Version(2.0f).RecordDuration(10).AddAd(Int16(2)).AddDi({1}).Records(2);
    b.push_back({"2.0 claiming digital inputs", w.Build()});
  }
  {
    RecordingWriter w;
    w.RecordDuration(1).AddAd(Int16(4)).AddDo({2}).ExtraByte(true).Records(3);
    b.push_back({"extra byte", w.Build()});
  }
  return b;
}

class OdfCorpus : public ::testing::Test {
 protected:
  void Check(const Bytes& bytes, const std::string& what) {
    // A new file per case: rewriting one file in place makes some file systems
    // flush it to disk every time.
    const std::string path = dir_.File("case" + std::to_string(count_++) + ".ODF");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    std::fclose(f);
    const OdfOutcome out = ExerciseRecording(path);
    EXPECT_TRUE(out.fault.empty()) << what << ": " << out.fault;
    if (out.accepted) {
      ++accepted_;
    } else {
      ++rejected_;
      EXPECT_FALSE(out.error.empty()) << what;
    }
    std::remove(path.c_str());
  }
  TempDir dir_;
  int accepted_ = 0, rejected_ = 0, count_ = 0;
};

TEST_F(OdfCorpus, SoundBasesOpen) {
  const char* seeds = std::getenv("MORVANE_ODF_SEEDS");
  int i = 0;
  for (const Base& b : Bases()) {
    Check(b.bytes, b.name);
    if (seeds) {
      const std::string p = std::string(seeds) + "/seed" + std::to_string(i++) + ".ODF";
      if (std::FILE* f = std::fopen(p.c_str(), "wb")) {
        std::fwrite(b.bytes.data(), 1, b.bytes.size(), f);
        std::fclose(f);
      }
    }
  }
  EXPECT_EQ(rejected_, 0);
}

TEST_F(OdfCorpus, TruncatedAnywhere) {
  for (const Base& b : Bases()) {
    const std::size_t n = b.bytes.size();
    std::vector<std::size_t> cuts = {0, 1, 4, 344, 1223, 1224, 1225, 1224 + 488, 2719, 2720, 2721, n - 1};
    for (std::size_t c = 2720; c < n; c += 37) cuts.push_back(c);
    for (std::size_t cut : cuts) {
      if (cut >= n) continue;
      Check(Bytes(b.bytes.begin(), b.bytes.begin() + static_cast<std::ptrdiff_t>(cut)),
            std::string(b.name) + " cut at " + std::to_string(cut));
    }
  }
  EXPECT_GT(rejected_, 0);
  EXPECT_GT(accepted_, 0);  // cuts inside the data leave sound, shorter recordings
}

TEST_F(OdfCorpus, HostileFieldValues) {
  // The 32-bit fields of the two blocks and of the first channel records.
  std::vector<std::size_t> fields = {0, 344};
  for (std::size_t o = 440; o < 628; o += 4) fields.push_back(1224 + o);
  for (std::size_t o : {8, 12, 80, 176, 180, 184, 196, 208, 340}) fields.push_back(2720 + o);
  for (std::size_t o : {512 + 80, 512 + 12, 1024 + 136, 1024 + 16, 1024 + 144 + 16, 1024 + 144 + 256 + 16})
    fields.push_back(2720 + o);
  const std::int32_t values[] = {-1, 0, 1, 3, 9, 100001, 65536, 0x7FFFFFFF, INT32_MIN, 0x3F800000};
  for (const Base& b : Bases())
    for (std::size_t at : fields)
      for (std::int32_t v : values) {
        if (at + 4 > b.bytes.size()) continue;
        Bytes bytes = b.bytes;
        std::memcpy(&bytes[at], &v, 4);
        Check(bytes, std::string(b.name) + " offset " + std::to_string(at) + " = " + std::to_string(v));
      }
  EXPECT_GT(rejected_, 0);
}

TEST_F(OdfCorpus, FlippedBytes) {
  std::mt19937 rng(20240601);
  for (const Base& b : Bases()) {
    const std::size_t n = b.bytes.size();
    for (std::size_t at = 0; at < n; at += 5) {  // every fifth byte of the whole file inverted
      Bytes bytes = b.bytes;
      bytes[at] ^= 0xFF;
      Check(bytes, std::string(b.name) + " byte " + std::to_string(at) + " inverted");
    }
    for (int k = 0; k < 150; ++k) {  // a handful of random bytes at once
      Bytes bytes = b.bytes;
      for (int j = 0; j < 6; ++j) bytes[rng() % n] = static_cast<std::uint8_t>(rng());
      Check(bytes, std::string(b.name) + " random damage " + std::to_string(k));
    }
  }
  EXPECT_GT(rejected_, 0);
  EXPECT_GT(accepted_, 0);
}

}  // namespace
}  // namespace morvane::test
