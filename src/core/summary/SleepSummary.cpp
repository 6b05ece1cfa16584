// Built with -ffp-contract=off (see src/core/CMakeLists.txt): the group
// statistics are single-precision sums whose rounding must not change with
// fused multiply-adds.
#include "core/common/FileRefusal.h"
#include "core/summary/SleepSummary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "core/common/FileUtil.h"
#include "core/summary/ShortFiles.h"

namespace morvane::sleep {

namespace {

// Indexed by state number; Validate uses the names of states 1 to 4 in its messages.
const char* const kStateNames[kStateCount] = {"Unscored", "Wake", "NREMS", "REMS", "Undefined"};

// Kind-major index into TRBlock's arrays, the same layout TRBlock::Result reads: kind 2 with state
// 3 gives 2 * 5 + 3 = 13.
std::size_t At(int kind, int state) { return static_cast<std::size_t>(kind * kStateCount + state); }

}  // namespace

// ---------------------------------------------------------------------------
// One block

TRBlock ComputeBlock(std::span<const std::uint8_t> states, std::uint32_t segmentLength,
                     const std::array<int, kStateCount>& clusterInterval, TEpisodes* episodesOut) {
  TRBlock out;
  const int n = static_cast<int>(states.size());
  out.SegmentCount = n;
  // With a zero segment length no result is marked valid, and only SegmentCount is set.
  if (segmentLength == 0) return out;
  // The number of segments that make up 30 s, the shortest run that starts an episode: 10 s
  // segments give 3 and 4 s segments give 7. Segments longer than 30 s give 0, and since a run is
  // at least 1, no episode then starts.
  const int minRun = static_cast<int>(30u / segmentLength);

  TEpisodes local;
  // The episode lists go to the caller's table when one is given, so Run can reuse one table
  // across blocks. They are cleared first because the passes below append to them.
  TEpisodes& ep = episodesOut ? *episodesOut : local;
  for (int s = 0; s < kStateCount; ++s) {
    ep.Start[static_cast<std::size_t>(s)].clear();
    ep.End[static_cast<std::size_t>(s)].clear();
  }
  // Segments per state in the block, unscored ones included; each segment adds to exactly one
  // state.
  std::array<std::int64_t, kStateCount> time{};

  // First pass: episodes.
  int current = 0, interruption = 0, last = 0, run = 0;
  auto endCurrent = [&](int at) {
    auto& ends = ep.End[static_cast<std::size_t>(current)];
    ends.push_back(at);
  };
  // current is the state of the open episode (0 before any starts). interruption counts segments
  // of other states since the open state last held. last and run track the run of identical states
  // that ends at i.
  for (int i = 0; i < n; ++i) {
    const int s = StateOf(states[static_cast<std::size_t>(i)]);
    time[static_cast<std::size_t>(s)] += 1;
    if (s == current) {
      // An interruption shorter than minRun is forgiven once the open state returns; a longer one
      // is kept, so the state's next full run opens a new episode.
      if (interruption < minRun) interruption = 0;
    } else {
      interruption += 1;
    }
    if (s == last) run += 1;
    else run = 1;
    last = s;
    // A run that reaches minRun opens an episode when it is of another state, or of the same state
    // after an interruption of at least minRun segments. With minRun 3, Wake followed by NREMS,
    // REMS, NREMS and then Wake, Wake, Wake opens a second Wake episode at the third Wake.
    if (run == minRun && (s != current || interruption >= minRun)) {
      // i - 2 is the first segment of the run only when minRun is 3, and it is negative for a run
      // completed at i below 2. The old episode ends where the new one starts; unscored episodes
      // get no end.
      if (current != 0) endCurrent(i - 2);
      ep.Start[static_cast<std::size_t>(s)].push_back(i - 2);
      current = s;
      interruption = 0;
    }
  }
  // The open episode runs to the end of the block, so each of states 1 to 4 has as many ends as
  // starts.
  if (current != 0) endCurrent(n);

  // Second and third passes: clusters and results, states 1 to 4.
  const double f = static_cast<double>(segmentLength) / 60.0;
  for (int s = 1; s < kStateCount; ++s) {
    const auto& st = ep.Start[static_cast<std::size_t>(s)];
    const auto& en = ep.End[static_cast<std::size_t>(s)];
    const int e = static_cast<int>(st.size());
    auto duration = [&](int k) { return static_cast<std::int64_t>(en[static_cast<std::size_t>(k)]) - st[static_cast<std::size_t>(k)]; };
    std::int64_t links = 0, chainTime = 0, clusterTime = 0, clusters = 0, inEpisodes = 0;
    bool inCluster = false;
    // Consecutive episodes are chained when their gap (next start minus this end, in segments) is
    // at most the state's interval. The first link adds both episodes' durations and each later
    // link adds only the new one.
    for (int k = 0; k + 1 < e; ++k) {
      const std::int64_t gap = static_cast<std::int64_t>(st[static_cast<std::size_t>(k + 1)]) - en[static_cast<std::size_t>(k)];
      if (gap <= clusterInterval[static_cast<std::size_t>(s)]) {
        links += 1;
        if (links == 1) chainTime += duration(k);
        chainTime += duration(k + 1);
        // A chain counts as a cluster once it has two links, that is three episodes; a chain of
        // one link is dropped when it breaks.
        if (links == 2) inCluster = true;
      } else {
        // Chain totals, in segments, are added when a gap beyond the interval closes the chain,
        // and inEpisodes takes the chain's link count.
        if (inCluster) {
          clusterTime += chainTime;
          clusters += 1;
          inEpisodes += links;
          inCluster = false;
        }
        links = 0;
        chainTime = 0;
      }
    }
    const double episodes = e;
    // f turns segments into minutes: 10 s segments give 1/6 min each, so 30 segments make 5 min.
    const double t = static_cast<double>(time[static_cast<std::size_t>(s)]) * f;
    const double ct = static_cast<double>(clusterTime) * f;
    const double ot = static_cast<double>(time[static_cast<std::size_t>(s)] - clusterTime) * f;
    const double oe = episodes - static_cast<double>(inEpisodes);
    out.Results[At(kTime, s)] = t;
    out.Results[At(kEpisodes, s)] = episodes;
    out.Results[At(kOutTime, s)] = ot;
    out.Results[At(kOutEpisodes, s)] = oe;
    out.Results[At(kClusterTime, s)] = ct;
    out.Results[At(kClusters, s)] = static_cast<double>(clusters);
    // In-cluster time is the same cluster time; the in-cluster and cluster kinds differ only in
    // their counts.
    out.Results[At(kInTime, s)] = ct;
    out.Results[At(kInEpisodes, s)] = static_cast<double>(inEpisodes);
    // These eight totals are valid even when they are zero; only the four mean durations below
    // depend on a count.
    for (int k : {kTime, kEpisodes, kOutTime, kOutEpisodes, kClusterTime, kClusters, kInTime, kInEpisodes})
      out.Valid[At(k, s)] = 1;
    // Mean duration in seconds, left invalid when the count is 0: 5 min of Wake in 3 episodes
    // gives 5 / 3 * 60 = 100 s.
    auto dur = [&](int kind, double minutes, double count) {
      if (count != 0) {
        out.Results[At(kind, s)] = minutes / count * 60.0;
        out.Valid[At(kind, s)] = 1;
      }
    };
    dur(kDuration, t, episodes);
    dur(kOutDuration, ot, oe);
    dur(kClusterDuration, ct, static_cast<double>(clusters));
    dur(kInDuration, ct, static_cast<double>(inEpisodes));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Tree

void TSubject::TakeResults(const TRBlock& block, int state, int blockMinutes) {
  for (int v = 0; v < kKindCount; ++v) {
    // The twelve block kinds are copied as floats together with their validity; Run calls this
    // only for states 1 to 4.
    Values[static_cast<std::size_t>(v)] = static_cast<float>(block.Result(v, state));
    Valid[static_cast<std::size_t>(v)] = block.IsValid(v, state);
  }
  // Share of the block spent in the state: 15 min of a 60-min block gives 25. A zero block length
  // gives 0, and validity follows the time value.
  Values[kPercent] = blockMinutes != 0 ? Values[kTime] / static_cast<float>(blockMinutes) * 100.0f : 0.0f;
  Valid[kPercent] = Valid[kTime];
}

void TBlock::ComputeMean(int v) {
  const std::size_t i = static_cast<std::size_t>(v);
  float sum = 0.0f;
  int n = 0;
  for (const TSubject& s : Subjects) {
    // Subjects that were left out keep the default all-invalid values, so they never enter sum or
    // n.
    if (!s.Valid[i]) continue;
    sum += s.Values[i];
    ++n;
  }
  // ComputeSE reads N later, so ComputeMean must run first for each value.
  N[i] = n;
  Mean.Values[i] = n > 0 ? sum / static_cast<float>(n) : 0.0f;
  Mean.Valid[i] = n > 0;
}

void TBlock::ComputeSD(int v) {
  const std::size_t i = static_cast<std::size_t>(v);
  float sum = 0.0f, squares = 0.0f;
  int n = 0;
  for (const TSubject& s : Subjects) {
    if (!s.Valid[i]) continue;
    const float x = s.Values[i];
    sum += x;
    squares += x * x;
    ++n;
  }
  float sd = 0.0f;
  if (n >= 2) {
    const float r = sum * sum;
    // Sum-of-squares form with an n - 1 divisor: values 1, 2 and 3 give (14 - 36 / 3) / 2 = 1, an
    // SD of 1.
    const float variance = (squares - r / static_cast<float>(n)) / static_cast<float>(n - 1);
    sd = variance > 0.0f ? std::sqrt(variance) : 0.0f;  // rounding may leave a tiny negative
  }
  SD.Values[i] = sd;
  // A single valid subject leaves SD at 0 and invalid.
  SD.Valid[i] = n >= 2;
}

void TBlock::ComputeSE(int v) {
  const std::size_t i = static_cast<std::size_t>(v);
  const int n = N[i];
  // Uses SD.Values from ComputeSD and N from ComputeMean, dividing in double before narrowing. SE
  // is valid whenever n > 0, so a single subject gets an SE of 0 marked valid.
  SE.Values[i] = n > 0 ? static_cast<float>(static_cast<double>(SD.Values[i]) / std::sqrt(static_cast<double>(n))) : 0.0f;
  SE.Valid[i] = n > 0;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

TResult<TScoreRead> ScoreStatesOf(const std::string& path, int delayMinutes, int blockCount, int blockMinutes) {
  std::error_code ec;
  // Passing the error code keeps is_directory from throwing; a path that cannot be checked falls
  // through to the open below.
  if (std::filesystem::is_directory(path, ec))
    return TError(path + " is a directory, not a score file", kErrorCaption).At(path);
  File f(path, "rb");
  if (!f) return TError("Cannot open file " + path, kErrorCaption).At(path).Because(TFileFault::CannotOpen);
  const std::int64_t size = f.Size();
  // The header is followed by one byte per segment; a file shorter than the header cannot hold a
  // segment length.
  if (size < static_cast<std::int64_t>(kHeaderSize))
    return TError(path + ": the score file header is cut short (" + std::to_string(std::max<std::int64_t>(size, 0)) +
                      " bytes, 520 expected)",
                  kErrorCaption)
        .At(path, "header", 0)
        .Because(TFileFault::CutShort);
  unsigned char header[kHeaderSize];
  if (!f.ReadExact(header, kHeaderSize))
    return TError("Cannot read the header of " + path, kErrorCaption).At(path, "header", 0).Because(TFileFault::CutShort);
  std::uint32_t segLen = 0;
  std::memcpy(&segLen, header + kSegmentLengthOffset, 4);  // little-endian host
  // A zero length would divide by zero in the segment counts below.
  if (segLen == 0)
    return TError(path + ": SegmentLength at offset 472 is 0", kErrorCaption)
        .At(path, "SegmentLength", static_cast<std::int64_t>(kSegmentLengthOffset));

  TScoreRead out;
  out.SegmentLength = segLen;
  // Whole segments per block, truncated: a 60-min block of 7 s segments gives 3600 / 7 = 514.
  out.SegmentsPerBlock = static_cast<int>(static_cast<std::uint64_t>(std::max(blockMinutes, 0)) * 60u / segLen);
  const std::int64_t wanted = static_cast<std::int64_t>(out.SegmentsPerBlock) * std::max(blockCount, 0);
  // File offset of the first analysed segment, the header plus the delay in segments: a 10-min
  // delay with 10 s segments starts at 520 + 60 = 580.
  const std::int64_t start = static_cast<std::int64_t>(kHeaderSize) +
                             static_cast<std::int64_t>(static_cast<std::uint64_t>(std::max(delayMinutes, 0)) * 60u / segLen);
  // Checked before States is allocated, which bounds the allocation to kMaxSegments bytes.
  if (wanted > kMaxSegments)
    return TError(path + ": an analysis of " + std::to_string(wanted) + " segments is too long (at most " +
                      std::to_string(kMaxSegments) + ")",
                  kErrorCaption)
        .At(path, "SegmentLength", static_cast<std::int64_t>(kSegmentLengthOffset));
  // Bytes the file holds from start, capped at wanted and 0 when the delay passes the end. A
  // 1520-byte file read from 580 with 1080 wanted gives 940, leaving 140 missing.
  const std::int64_t available = std::clamp<std::int64_t>(size - start, 0, wanted);
  // Zero-filled, so segments past the end read as unscored without a separate pass.
  out.States.assign(static_cast<std::size_t>(wanted), 0);
  if (available > 0) {
    if (!f.Seek(start) || !f.ReadExact(out.States.data(), static_cast<std::size_t>(available)))
      return TError("Cannot read the score bytes of " + path, kErrorCaption)
          .At(path, "scores", start)
          .Because(TFileFault::CutShort);
  }
  // Only the bytes actually read need mapping, since StateOf(0) is already 0.
  for (std::int64_t i = 0; i < available; ++i)
    out.States[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(StateOf(out.States[static_cast<std::size_t>(i)]));
  out.Missing = wanted - available;
  // With one byte per segment, the bytes after the header are the file's segment count.
  out.FileSegments = std::max<std::int64_t>(size - static_cast<std::int64_t>(kHeaderSize), 0);
  out.StartSegment = start - static_cast<std::int64_t>(kHeaderSize);
  return out;
}

}  // namespace

TResult<TScoreRead> ReadScoreStates(const std::string& path, int delayMinutes, int blockCount, int blockMinutes) {
  TResult<TScoreRead> read = ScoreStatesOf(path, delayMinutes, blockCount, blockMinutes);
  if (read) return read;
  TError refusal = read.Error();
  // Only the text is rewritten, through FileRefusalText from the path, the text and the fault; the
  // rest of the error, such as the location set by At, is kept.
  refusal.Text = FileRefusalText(path, refusal.Text, refusal.Fault);
  return refusal;
}

// ---------------------------------------------------------------------------
// The run

TStatus TSummary::Validate(const TSleepSummaryInput& in) {
  // The checks run in this order and the first failure is returned; no file is opened here.
  if (in.Groups.empty() || in.Groups.size() > static_cast<std::size_t>(kMaxGroups))
    return TError("Total number of treatment should be from 1 to 8 (it is " + std::to_string(in.Groups.size()) + ")");
  if (in.BlockMinutes <= 0) return TError("Block length should be greater than 0 minutes");
  if (in.AnalysisMinutes <= 0) return TError("Analysis length should be greater than 0 minutes");
  if (in.AnalysisMinutes < in.BlockMinutes)
    return TError("Analysis length (" + std::to_string(in.AnalysisMinutes) +
                  " minutes) is shorter than one block (" + std::to_string(in.BlockMinutes) + " minutes)");
  // Integer division: 150 analysis minutes in 60-min blocks make 2 blocks and leave the last 30
  // min unused, the same count Run uses.
  if (in.AnalysisMinutes / in.BlockMinutes > kMaxBlocks)
    return TError("Too many blocks: " + std::to_string(in.AnalysisMinutes / in.BlockMinutes) + " (at most " +
                  std::to_string(kMaxBlocks) + "); choose longer blocks");
  // State 0 is unscored and has no interval to check.
  for (int s = 1; s < kStateCount; ++s) {
    if (in.ClusterInterval[static_cast<std::size_t>(s)] < 0)
      return TError(std::string("Cluster interval of ") + kStateNames[s] + " should not be negative (it is " +
                    std::to_string(in.ClusterInterval[static_cast<std::size_t>(s)]) + ")");
  }
  // A single group may be empty; only a run with no file at all is refused.
  if (std::all_of(in.Groups.begin(), in.Groups.end(), [](const TSleepGroupInput& g) { return g.Subjects.empty(); }))
    return TError("No score files to summarise: add them on the \"File\" page (\"Add\") and give each its group "
                  "in \"Index\"");
  return {};
}

namespace {

// The segment length a score file's header gives; 0 when it cannot be read
// (the run names such a file when it reads it).
std::uint32_t StoredSegmentLength(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return 0;
  File f(path, "rb");
  // The same header-size check as in ScoreStatesOf, so a file that passes here has a complete
  // header.
  if (!f || f.Size() < static_cast<std::int64_t>(kHeaderSize)) return 0;
  unsigned char b[4];
  if (!f.Seek(static_cast<std::int64_t>(kSegmentLengthOffset)) || !f.ReadExact(b, 4)) return 0;
  std::uint32_t length = 0;
  std::memcpy(&length, b, 4);  // little-endian host
  return length;
}

// The segment length of the run: the one most of its score files hold (the
// first of them in table order on a tie); 0 when none can be read. `files`
// gets how many hold it.
std::uint32_t RunSegmentLength(const TSleepSummaryInput& in, std::size_t* files) {
  std::vector<std::pair<std::uint32_t, std::size_t>> counts;  // in order of first appearance
  for (const TSleepGroupInput& g : in.Groups)
    for (const TSleepSubjectInput& s : g.Subjects) {
      const std::uint32_t L = StoredSegmentLength(s.Path);
      if (L == 0) continue;
      auto at = std::find_if(counts.begin(), counts.end(), [L](const auto& c) { return c.first == L; });
      if (at == counts.end()) counts.emplace_back(L, 1);
      else ++at->second;
    }
  // Strictly greater keeps the first-seen length on a tie: lengths 10, 4, 10, 4 give 10, held by 2
  // files. files receives 0 when no header could be read.
  std::pair<std::uint32_t, std::size_t> best{0, 0};
  for (const auto& c : counts)
    if (c.second > best.second) best = c;
  *files = best.second;
  return best.first;
}

}  // namespace

TResult<TSleepRunReport> TSummary::Run(const TSleepSummaryInput& in, TProgress* progress) {
  // Validation comes before any field of the summary changes, so a refused input leaves the
  // previous tree in place.
  if (TStatus st = Validate(in); !st.Ok()) return st.Error();
  TSleepRunReport report;

  GroupCount = static_cast<int>(in.Groups.size());
  StateCount = kStateCount;
  BlockMinutes = in.BlockMinutes;
  AnalysisMinutes = in.AnalysisMinutes;
  // The same truncation that Validate checks against kMaxBlocks.
  BlockCount = in.AnalysisMinutes / in.BlockMinutes;
  ClusterInterval = in.ClusterInterval;
  FileCount = 0;
  for (const auto& g : in.Groups) FileCount += static_cast<int>(g.Subjects.size());
  if (progress) {
    // Progress counts files and advances once per file, whatever the file's outcome.
    progress->SetTotal(FileCount);
    progress->SetDone(0);
  }

  // The tree is rebuilt from scratch. Each block holds a slot for every subject of the group,
  // including those later left out, so slot i always matches Records[i].
  Groups.assign(in.Groups.size(), TGroup{});
  for (std::size_t g = 0; g < in.Groups.size(); ++g) {
    TGroup& group = Groups[g];
    const TSleepGroupInput& gi = in.Groups[g];
    group.Treatment = gi.Treatment;
    group.SubjectCount = static_cast<int>(gi.Subjects.size());
    // State 0 gets blocks too, but nothing fills them and its statistics are never computed.
    group.States.assign(kStateCount, TState{});
    for (TState& st : group.States) {
      st.Blocks.assign(static_cast<std::size_t>(BlockCount), TBlock{});
      for (TBlock& b : st.Blocks) b.Subjects.assign(gi.Subjects.size(), TSubject{});
    }
    group.Records.clear();
    for (const TSleepSubjectInput& si : gi.Subjects) {
      TSubjectRecord r;
      r.AnalysisMinutes = AnalysisMinutes;
      r.DelayMinutes = si.DelayMinutes;
      r.BlockCount = BlockCount;
      r.BlockMinutes = BlockMinutes;
      r.SubjectNumber = si.SubjectNumber;
      r.GroupIndex = static_cast<int>(g);
      r.Path = si.Path;
      r.FileName = si.FileName;
      r.Treatment = si.Treatment;
      group.Records.push_back(std::move(r));
    }
  }

  // Episode lengths and cluster intervals count segments: the files of
  // another segment length than the run's are left out.
  std::size_t runFiles = 0;
  // Every header is read once here, ahead of the main loop, because the majority length must be
  // known before the first file is judged.
  const std::uint32_t runLength = RunSegmentLength(in, &runFiles);

  // ComputeBlock clears the lists on each call, so no episodes carry over between blocks or
  // subjects.
  TEpisodes episodes;  // reused working tables
  for (TGroup& group : Groups) {
    for (std::size_t i = 0; i < group.Records.size(); ++i) {
      // A stop returns at the start of the next file; the tree keeps what was filled so far and no
      // statistics are computed.
      if (progress && progress->StopRequested()) return TError("The run was cancelled");
      TSubjectRecord& rec = group.Records[i];
      if (progress) progress->SetText("Please wait. Reading " + rec.FileName);
      auto read = ReadScoreStates(rec.Path, rec.DelayMinutes, BlockCount, BlockMinutes);
      // The branches are tried in order: a failed read, then a segment length other than the run's
      // (not checked when no header was readable), then a short file. Only a complete read at the
      // run's length is included.
      if (!read.Ok()) {
        TError w = read.Error();
        w.Text += " - subject left out";
        report.Warnings.push_back(std::move(w));
      } else if (runLength != 0 && read.Value().SegmentLength != runLength) {
        report.Warnings.push_back(
            TError("Score file " + rec.Path + " has segments of " + std::to_string(read.Value().SegmentLength) +
                       " s, but " + std::to_string(runFiles) + " of the " + std::to_string(FileCount) +
                       " score files have segments of " + std::to_string(runLength) +
                       " s; episodes and clusters count segments, so the subject is left out.",
                   kErrorCaption)
                .At(rec.Path, "SegmentLength", static_cast<std::int64_t>(kSegmentLengthOffset)));
      } else if (read.Value().Missing > 0) {
        // The needed length counts from the start of the file, the delay in segments plus the
        // analysed segments, and is set against all the segments the file holds.
        const TScoreRead& r = read.Value();
        report.Warnings.push_back(
            TError(ShortFileMessage("Score file", rec.Path, r.FileSegments,
                                    r.StartSegment + static_cast<std::int64_t>(r.States.size()), r.SegmentLength),
                   kErrorCaption)
                .At(rec.Path, "scores", static_cast<std::int64_t>(kHeaderSize)));
      } else {
        rec.Included = true;
        const TScoreRead& r = read.Value();
        for (int b = 0; b < BlockCount; ++b) {
          // Blocks are consecutive slices of SegmentsPerBlock states, and States holds exactly
          // BlockCount of them, so the subspan stays in range.
          const auto first = static_cast<std::size_t>(b) * static_cast<std::size_t>(r.SegmentsPerBlock);
          const TRBlock rb = ComputeBlock(std::span<const std::uint8_t>(r.States).subspan(first, static_cast<std::size_t>(r.SegmentsPerBlock)),
                                          r.SegmentLength, ClusterInterval, &episodes);
          // State 0 results are never taken, so its subjects stay invalid.
          for (int s = 1; s < kStateCount; ++s)
            group.States[static_cast<std::size_t>(s)].Blocks[static_cast<std::size_t>(b)].Subjects[i].TakeResults(rb, s, BlockMinutes);
        }
      }
      if (progress) progress->Advance();
    }
  }

  // SubjectCount becomes n, the included subjects, in place of the file count set while building.
  // Statistics follow once every file is read, for each state 1 to 4, block and value, the percent
  // included.
  for (TGroup& group : Groups) {
    // "n": the subjects the statistics use.
    group.SubjectCount = static_cast<int>(
        std::count_if(group.Records.begin(), group.Records.end(), [](const TSubjectRecord& r) { return r.Included; }));
    for (int s = 1; s < kStateCount; ++s) {
      for (TBlock& b : group.States[static_cast<std::size_t>(s)].Blocks) {
        for (int v = 0; v < kValueCount; ++v) {
          // The order matters: ComputeSE reads N from ComputeMean and SD from ComputeSD.
          b.ComputeMean(v);
          b.ComputeSD(v);
          b.ComputeSE(v);
        }
      }
    }
  }
  return report;
}

}  // namespace morvane::sleep
