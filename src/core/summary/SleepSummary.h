#pragma once
// Sleep episode and cluster statistics over many score files (".slp"), grouped
// by treatment: per subject, state and time block twelve results (time,
// episodes, durations, out-cluster, cluster and in-cluster values) plus the %
// of the block, and per group the mean, SD and SE of each over the subjects
// with a valid value.
//
// Contracts
//  - No Qt, no message boxes. TSummary::Run takes a plain input (groups with
//    their score files, lengths, cluster intervals), validates all of it before
//    changing anything, reads every file and fills the tree. Problems with
//    single files do not stop the run: the subject is left out (every value
//    invalid, not counted in its group's SubjectCount, "n") and a warning
//    names the file (TSleepRunReport::Warnings). A score file that ends
//    before its delay plus the analysis length is such a file: its warning
//    gives the length it holds and the length needed (ShortFileMessage).
//  - Thread: any one thread at a time; polls TProgress (files done / files) and
//    ends with an error value when a stop was requested.
//  - Units: lengths in minutes; segment lengths in seconds (from each file's
//    header, unsigned 32-bit at byte 472); cluster intervals in segments.
//  - Precision: results of a block are doubles; the tree holds floats and the
//    group statistics are accumulated in single precision (this unit is built
//    without floating-point contraction). A negative variance from rounding
//    counts as 0.
//  - Score byte: state = (byte & 0x0F) mod 6; 5 (low nibble 5 or 11) counts as
//    unscored (0). Segments beyond the end of a file read as unscored.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/common/Progress.h"
#include "core/common/Result.h"

namespace morvane::sleep {

inline constexpr int kStateCount = 5;    // 0 unscored, 1 Wake, 2 NREMS, 3 REMS, 4 Undefined
inline constexpr int kKindCount = 12;    // results of a block
inline constexpr int kValueCount = 13;   // + % of block
inline constexpr int kMaxGroups = 8;
inline constexpr int kMaxBlocks = 5000;                   // blocks of one run
inline constexpr std::int64_t kMaxSegments = 1LL << 26;  // segments read from one file
inline constexpr std::size_t kHeaderSize = 520;
inline constexpr std::size_t kSegmentLengthOffset = 472;

// Result kinds (value indices).
enum Kind : int {
  kTime = 0, kEpisodes, kDuration,
  kOutTime, kOutEpisodes, kOutDuration,
  kClusterTime, kClusters, kClusterDuration,
  kInTime, kInEpisodes, kInDuration,
  kPercent
};

// The state of a score byte (see Contracts).
constexpr int StateOf(std::uint8_t byte) {
  const int s = (byte & 0x0F) % 6;
  return s == 5 ? 0 : s;
}

// One block of one score file: 12 kinds x 5 states, kind-major (k * 5 + s).
struct TRBlock {
  std::array<double, kKindCount * kStateCount> Results{};
  std::array<int, kKindCount * kStateCount> Valid{};
  int SegmentCount = 0;
  double Result(int kind, int state) const { return Results[static_cast<std::size_t>(kind * kStateCount + state)]; }
  int IsValid(int kind, int state) const { return Valid[static_cast<std::size_t>(kind * kStateCount + state)]; }
};

// Episodes found in a block, per state (segment indices within the block; a
// start may be negative for the first episode with short minimum runs).
struct TEpisodes {
  std::array<std::vector<int>, kStateCount> Start, End;
  int Count(int state) const { return static_cast<int>(Start[static_cast<std::size_t>(state)].size()); }
};

// Episodes, clusters and results of one block of states (already mapped by
// StateOf), segment length L seconds (L > 0), cluster interval per state in
// segments.
TRBlock ComputeBlock(std::span<const std::uint8_t> states, std::uint32_t segmentLength,
                     const std::array<int, kStateCount>& clusterInterval, TEpisodes* episodes = nullptr);

// The 13 values of one subject, state and block.
struct TSubject {
  std::array<float, kValueCount> Values{};
  std::array<int, kValueCount> Valid{};
  // Takes the results of `state` from `block`; % of block over blockMinutes.
  void TakeResults(const TRBlock& block, int state, int blockMinutes);
  void Clear() { *this = TSubject{}; }
};

struct TBlock {
  std::array<int, kValueCount> N{};
  TSubject Mean, SD, SE;
  std::vector<TSubject> Subjects;
  void ComputeMean(int v);
  void ComputeSD(int v);
  void ComputeSE(int v);
};

struct TState {
  std::vector<TBlock> Blocks;
};

// One score file of the run.
struct TSubjectRecord {
  int AnalysisMinutes = 0;
  int DelayMinutes = 0;
  int BlockCount = 0;
  int BlockMinutes = 0;
  int SubjectNumber = 0;
  int GroupIndex = 0;
  std::string Path;       // the file to read
  std::string FileName;   // its name alone
  std::string Treatment;  // the group's name as in the file table
  bool Included = false;  // set by the run: read and taken into the statistics
};

struct TGroup {
  std::string Treatment;
  int SubjectCount = 0;                 // subjects taken into the statistics (Included)
  std::vector<TState> States;           // kStateCount; state 0 holds no results
  std::vector<TSubjectRecord> Records;  // in file-table order
};

// The plain input of a run.
struct TSleepSubjectInput {
  std::string Path;
  std::string FileName;
  std::string Treatment;
  int SubjectNumber = 0;
  int DelayMinutes = 0;
};
struct TSleepGroupInput {
  std::string Treatment;
  std::vector<TSleepSubjectInput> Subjects;
};
struct TSleepSummaryInput {
  std::vector<TSleepGroupInput> Groups;  // 1 .. kMaxGroups
  int AnalysisMinutes = 0;
  int BlockMinutes = 0;
  // Segments; index = state (1 Wake, 2 NREMS, 3 REMS, 4 Undefined). 0 is a
  // valid interval (only touching episodes link); negatives are refused.
  std::array<int, kStateCount> ClusterInterval{0, 18, 18, 18, 0};
};

struct TSleepRunReport {
  std::vector<TError> Warnings;  // one per subject left out or read short
};

// Reads the states of `blockCount` blocks of `blockMinutes` from a score file
// after `delayMinutes`. Fails (with file, field and offset) when the file does
// not open, is a directory, is shorter than its header or gives a segment
// length of 0; *shortBy tells how many segments were missing (read as 0).
struct TScoreRead {
  std::uint32_t SegmentLength = 0;
  int SegmentsPerBlock = 0;
  std::vector<std::uint8_t> States;  // blockCount * SegmentsPerBlock, mapped by StateOf
  std::int64_t Missing = 0;          // segments beyond the end of the file
  std::int64_t FileSegments = 0;     // segments the file holds
  std::int64_t StartSegment = 0;     // the delay in segments
};
TResult<TScoreRead> ReadScoreStates(const std::string& path, int delayMinutes, int blockCount, int blockMinutes);

class TSummary {
 public:
  int GroupCount = 0;
  int StateCount = kStateCount;
  int FileCount = 0;
  int BlockCount = 0;
  int BlockMinutes = 0;
  int AnalysisMinutes = 0;
  std::array<int, kStateCount> ClusterInterval{0, 18, 18, 18, 0};
  std::vector<TGroup> Groups;

  // Validates `input` (nothing changes on an error), rebuilds the tree, reads
  // every file and computes the group statistics.
  TResult<TSleepRunReport> Run(const TSleepSummaryInput& input, TProgress* progress = nullptr);

  // Validation alone (the run's first step).
  static TStatus Validate(const TSleepSummaryInput& input);

  const TBlock& Block(int group, int state, int block) const {
    return Groups[static_cast<std::size_t>(group)].States[static_cast<std::size_t>(state)]
        .Blocks[static_cast<std::size_t>(block)];
  }
};

}  // namespace morvane::sleep
