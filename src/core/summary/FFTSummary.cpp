/*
 * Builds per-group summaries of spectral band power from spectrum files and score files, plus the
 * labels and the noise line that report them. ComputeFFTSummary checks the input, then sizes a
 * nested model (summary, groups, subjects, states, blocks, bands) whose Set*Count methods push
 * each size down to every level. It reads each subject's selected channel on worker threads,
 * sorting segments by scored state and time block and dropping noisy ones. It can normalize each
 * subject by a baseline subject's factors. It ends by filling each group's Mean, SD and SE
 * records.
 */
#include "core/common/FileRefusal.h"
#include "core/summary/FFTSummary.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <memory>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/common/Errors.h"
#include "core/common/FileUtil.h"
#include "core/common/Processors.h"
#include "core/common/WorkerCrew.h"
#include "core/lists/ScoreFiles.h"
#include "core/lists/SpectrumLists.h"
#include "core/recording/SpectrumFile.h"
#include "core/recording/FileConfig.h"
#include "core/summary/ShortFiles.h"

namespace morvane {

static_assert(std::endian::native == std::endian::little, "spectrum floats are read as stored (little-endian)");

const char* FFTStateName(int state) {
  // Slot 0 is the all-states entry. Slots 1 to 3 are the score codes that ReadSpectra keeps (it
  // turns any code above 3 into 0). Any other index yields an empty name.
  static const char* const kNames[kFFTStateCount] = {"ALL", "Wake", "NREMS", "REMS"};
  return state >= 0 && state < kFFTStateCount ? kNames[state] : "";
}

// Limits is read in groups of five indexed by state 1 to 3, and slots 0 and 4 of each group are
// left untouched. [s] is the bin-0 (DC) power, [5+s] its percent of the total, [10+s] the bin-1
// power, [15+s] its percent, and [20] the bin width. The noise check in ReadSpectra reads these
// same slots.
void TFFTParameter::SetLimits(float dc, float dcPercent, float halfHz, float halfHzPercent) {
  for (int s = 1; s <= 3; ++s) {
    Limits[s] = dc;
    Limits[5 + s] = dcPercent;
    Limits[10 + s] = halfHz;
    Limits[15 + s] = halfHzPercent;
  }
  Limits[20] = kFFTBinWidth;
}

// ---- model sizing ------------------------------------------------------------

void TFFTBlock::SetBandCount(std::int32_t n) {
  // Negative counts become 0. resize keeps existing values and adds new ones as 0.
  BandCount = std::max(0, n);
  Values.resize(static_cast<std::size_t>(BandCount), 0.0f);
}

void TFFTState::SetBlockCount(std::int32_t n) {
  BlockCount = std::max(0, n);
  // Blocks added here are default-built, so the loop below gives every block the state's current
  // band count.
  Blocks.resize(static_cast<std::size_t>(BlockCount));
  for (auto& b : Blocks) b.SetBandCount(BandCount);
}

void TFFTState::SetBandCount(std::int32_t n) {
  BandCount = std::max(0, n);
  Factors.resize(static_cast<std::size_t>(BandCount), 0.0f);
  for (auto& b : Blocks) b.SetBandCount(BandCount);
}

void TFFTSubject::SetStateCount(std::int32_t n) {
  StateCount = std::max(0, n);
  States.resize(static_cast<std::size_t>(StateCount));
  for (auto& s : States) {
    // The band count is set first, so the blocks that SetBlockCount adds next already get the
    // right width.
    s.SetBandCount(BandCount);
    s.SetBlockCount(BlockCount);
  }
}

void TFFTSubject::SetBlockCount(std::int32_t n) {
  BlockCount = std::max(0, n);
  for (auto& s : States) s.SetBlockCount(BlockCount);
}

void TFFTSubject::SetBandCount(std::int32_t n) {
  BandCount = std::max(0, n);
  for (auto& s : States) s.SetBandCount(BandCount);
}

float TFFTSubject::Value(int state, int block, int band) const {
  // Any index out of range reads as 0. This lets ComputeStatistics read each subject without
  // checking its sizes.
  if (state < 0 || state >= static_cast<int>(States.size())) return 0.0f;
  const auto& st = States[static_cast<std::size_t>(state)];
  if (block < 0 || block >= static_cast<int>(st.Blocks.size())) return 0.0f;
  const auto& v = st.Blocks[static_cast<std::size_t>(block)].Values;
  return band >= 0 && band < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(band)] : 0.0f;
}

void TFFTGroup::SetSubjectCount(std::int32_t n) {
  SubjectCount = std::max(0, n);
  Subjects.resize(static_cast<std::size_t>(SubjectCount));
  // Work is a scratch row with one value per subject. ComputeStatistics re-sizes it to the number
  // of subjects that were read.
  Work.resize(static_cast<std::size_t>(SubjectCount), 0.0f);
  for (auto& s : Subjects) {
    s.SetBandCount(BandCount);
    s.SetStateCount(StateCount);
    s.SetBlockCount(BlockCount);
  }
}

// Applies f to every subject and then to Mean, SD and SE, so the statistic records always take the
// same shape as the subjects that ComputeStatistics writes from.
template <typename F>
static void ForRecords(TFFTGroup& g, F f) {
  for (auto& s : g.Subjects) f(s);
  f(g.Mean);
  f(g.SD);
  f(g.SE);
}

void TFFTGroup::SetStateCount(std::int32_t n) {
  StateCount = n;
  ForRecords(*this, [n](TFFTSubject& s) { s.SetStateCount(n); });
}

void TFFTGroup::SetBlockMinutes(std::int32_t n) {
  // Only the subjects take the block length. ReadSpectra uses it to work out the segments per
  // block.
  for (auto& s : Subjects) s.SetBlockMinutes(n);
}

void TFFTGroup::SetBlockCount(std::int32_t n) {
  BlockCount = n;
  ForRecords(*this, [n](TFFTSubject& s) { s.SetBlockCount(n); });
}

void TFFTGroup::SetBandCount(std::int32_t n) {
  BandCount = n;
  ForRecords(*this, [n](TFFTSubject& s) { s.SetBandCount(n); });
}

void TFFTSummary::SetGroupCount(std::int32_t n) {
  GroupCount = std::max(0, n);
  Groups.resize(static_cast<std::size_t>(GroupCount));
  // Bands are set before states and blocks, in the same order as in the subject, so the blocks
  // added are sized to the current band count.
  for (auto& g : Groups) {
    g.SetBandCount(BandCount);
    g.SetStateCount(StateCount);
    g.SetBlockCount(BlockCount);
  }
}

void TFFTSummary::SetStateCount(std::int32_t n) {
  StateCount = n;
  for (auto& g : Groups) g.SetStateCount(n);
}

void TFFTSummary::SetBlockMinutes(std::int32_t n) {
  BlockMinutes = n;
  for (auto& g : Groups) g.SetBlockMinutes(n);
}

void TFFTSummary::SetBlockCount(std::int32_t n) {
  BlockCount = n;
  for (auto& g : Groups) g.SetBlockCount(n);
}

void TFFTSummary::SetBandCount(std::int32_t n) {
  BandCount = n;
  for (auto& g : Groups) g.SetBandCount(n);
}

// ---- array statistics ----------------------------------------------------------

float SumOfFloats(const float* x, int n) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += x[i];
  return sum;
}

float MeanOfFloats(const float* x, int n) {
  if (n <= 0) return 0.0f;
  return SumOfFloats(x, n) / static_cast<float>(n);
}

float SDOfFloats(const float* x, int n) {
  // This is the sample SD (n - 1), worked out in one pass. For the values 2 and 4: sum 6, squares
  // 20, variance (20 - 36/2) / 1 = 2, SD about 1.414.
  if (n < 2) return 0.0f;
  float sum = 0.0f, squares = 0.0f;
  for (int i = 0; i < n; ++i) {
    sum += x[i];
    squares += x[i] * x[i];
  }
  const float variance = (squares - sum * sum / static_cast<float>(n)) / static_cast<float>(n - 1);
  // Rounding can take the one-pass variance of equal values just below 0.
  if (!(variance > 0.0f)) return 0.0f;
  return std::sqrt(variance);
}

float SEOfFloats(const float* x, int n) {
  if (n < 2) return 0.0f;
  // SD / sqrt(n). For the values 2 and 4 this gives 1.414 / 1.414 = 1.
  return SDOfFloats(x, n) / std::sqrt(static_cast<float>(n));
}

void TFFTGroup::ComputeStatistics() {
  // Only subjects with Read set take part. A group with none read gets n = 0, so its Mean, SD and
  // SE are all 0. Work keeps at least one slot, so Work.data() points at storage even then.
  ReadCount = 0;
  for (const auto& s : Subjects) ReadCount += s.Read ? 1 : 0;
  Work.assign(static_cast<std::size_t>(std::max(1, ReadCount)), 0.0f);
  for (int k = 0; k < BandCount; ++k) {
    // State 0 (ALL) is never filled here. The loop covers states 1 to 3 and stops early when there
    // are fewer states.
    for (int s = 1; s <= 3 && s < StateCount; ++s) {
      for (int b = 0; b < BlockCount; ++b) {
        int j = 0;
        for (const auto& subject : Subjects)
          if (subject.Read) Work[static_cast<std::size_t>(j++)] = subject.Value(s, b, k);
        const auto put = [&](TFFTSubject& r, float v) {
          r.States[static_cast<std::size_t>(s)].Blocks[static_cast<std::size_t>(b)].Values[static_cast<std::size_t>(k)] = v;
        };
        put(Mean, MeanOfFloats(Work.data(), ReadCount));
        put(SD, SDOfFloats(Work.data(), ReadCount));
        put(SE, SEOfFloats(Work.data(), ReadCount));
      }
    }
  }
}

std::int32_t FFTBlockCount(std::int32_t totalHours, std::int32_t blockMinutes) {
  // Non-positive inputs give 0 blocks.
  if (totalHours <= 0 || blockMinutes <= 0) return 0;
  const std::int64_t minutes = static_cast<std::int64_t>(totalHours) * 60;
  // This is ceiling division, so a partly filled last block still counts. 25 h in 90-min blocks is
  // 1500 minutes, and (1500 + 89) / 90 = 17 blocks. Minutes are held in 64 bits so that totalHours
  // x 60 cannot overflow.
  return static_cast<std::int32_t>((minutes + blockMinutes - 1) / blockMinutes);
}

// ---- reading one subject ---------------------------------------------------------

namespace {

// The number of segments summed together. It is also the row count of ctx.Padded and the lane size
// of the total and power arrays in ReadSpectra.
constexpr int kBatch = 16;

// out[lane] = the sum of row[from .. to - 1] of each of the first `lanes` rows
// (row = base + lane x stride), each in index order; the rows are walked side
// by side so that the sums do not wait on each other.
void SumBins(const float* base, std::int64_t stride, int lanes, int from, int to, float* out) {
  // Lanes are taken eight at a time, each with its own accumulator, and the remaining lanes one by
  // one. When from >= to, every sum is 0.
  int lane = 0;
  for (; lane + 8 <= lanes; lane += 8) {
    const float* r = base + lane * stride;
    float a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0, a7 = 0;
    for (int i = from; i < to; ++i) {
      a0 += r[i];
      a1 += r[stride + i];
      a2 += r[2 * stride + i];
      a3 += r[3 * stride + i];
      a4 += r[4 * stride + i];
      a5 += r[5 * stride + i];
      a6 += r[6 * stride + i];
      a7 += r[7 * stride + i];
    }
    out[lane] = a0;
    out[lane + 1] = a1;
    out[lane + 2] = a2;
    out[lane + 3] = a3;
    out[lane + 4] = a4;
    out[lane + 5] = a5;
    out[lane + 6] = a6;
    out[lane + 7] = a7;
  }
  for (; lane < lanes; ++lane) {
    const float* r = base + lane * stride;
    float a = 0;
    for (int i = from; i < to; ++i) a += r[i];
    out[lane] = a;
  }
}

// What reading one subject leaves besides its values.
struct SubjectOutcome {
  // Each subject has its own outcome, written only by the task that reads it, so workers share
  // none of it. The outcomes are merged in subject order once all tasks have ended.
  std::vector<std::string> Messages;
  bool HasDiagnostics = false;
  FFTDiagnostics Diagnostics;
};

// One reader's work space; several readers may run at once, each on its own
// subjects.
struct RunContext {
  // The same parameters are read by every task. Messages and Outcome point into the subject's own
  // SubjectOutcome.
  const TFFTParameter& P;
  const std::atomic<bool>& Stop;     // polled between blocks
  std::vector<std::string>* Messages = nullptr;
  SubjectOutcome* Outcome = nullptr;
  std::vector<float> Chunk;          // segment records as read
  std::vector<float> Padded;         // kBatch spectra padded with zeros to the bins used
};


// A spectrum file opened and checked for one subject.
struct SpectrumSource {
  File Stream;
  std::int64_t DataStart = 0;      // first segment record
  std::int64_t RecordBytes = 0;
  std::int64_t ChannelOffset = 0;  // bytes before the selected channel inside a record
  // The bins stored for the channel in each record. Every band, and every sum that is not padded,
  // must end at or below this count.
  std::int64_t ChannelFloats = 0;
  std::int64_t Records = 0;        // whole records in the file
  std::int32_t SegmentLength = 0;  // seconds
};

// Opens and checks the spectrum file of `s`; false with a message when the
// subject cannot be read from it.
bool OpenSpectrum(const TFFTSubject& s, SpectrumSource& src, std::string& why) {
  // Old-format files are recognized by ListFileKindOf and take fixed sizes. Any other file needs a
  // readable head, the selected channel among its AD channels, spectra stored for that channel,
  // and at most kFFTSpectrumBuffer bins.
  const std::string& path = s.SpectrumPath;
  if (!src.Stream.Open(path, "rb")) {
    why = "Can't open FFT file.\n" + path;
    return false;
  }
  const std::int64_t size = src.Stream.Size();
  if (ListFileKindOf(path) == ListFileKind::OldSpectrum) {
    // Old spectrum files hold one channel: 81 floats, bins 0 .. 80, per 10-s segment.
    src.DataStart = 0;
    src.RecordBytes = kOldSpectrumRecordBytes;
    src.ChannelOffset = 0;
    src.ChannelFloats = kOldSpectrumBins;
    // Integer division counts whole records only, so a partial record at the end is not used.
    src.Records = size / kOldSpectrumRecordBytes;
    src.SegmentLength = 10;
    return true;
  }
  TRecordingConfig block;
  TFileConfig config;
  TSpectrumLayout layout;
  std::string reason;
  TFileFault fault = TFileFault::Damaged;
  if (!ReadSpectrumHead(src.Stream, block, config, layout, reason, fault)) {
    why = FileRefusalText(path, "FFT file " + path + ": " + reason + ".", fault);
    return false;
  }
  src.DataStart = layout.DataStart;
  src.RecordBytes = layout.RecordBytes;
  const std::int64_t adCount = static_cast<std::int64_t>(config.ADChannels.size());
  // s.Channel is zero-based (the row's SelectedChannel - 1), hence the +1 in the messages.
  if (s.Channel < 0 || s.Channel >= adCount) {
    why = "FFT file " + path + " has " + IntToText(adCount) + " AD channels; the selected channel " +
          IntToText(s.Channel + 1) + " is not among them.";
    return false;
  }
  const TSpectrumChannelLayout* part = layout.Find(s.Channel);
  if (!part) {
    why = "FFT file " + path + " holds no spectra of the selected channel " + IntToText(s.Channel + 1) +
          " (FFTEnabled at offset " + IntToText(SpectrumChannelFieldOffset(s.Channel, offsetof(TADChannelRecord, FFTEnabled))) +
          " is 0).";
    return false;
  }
  src.ChannelOffset = part->Offset;
  src.ChannelFloats = part->Bins;
  // kFFTSpectrumBuffer is also the limit that CheckInput puts on HighBin and on the ends of bands.
  if (src.ChannelFloats > kFFTSpectrumBuffer) {
    why = "FFT file " + path + ": channel " + IntToText(s.Channel + 1) + " stores " + IntToText(src.ChannelFloats) +
          " bins per segment; at most " + IntToText(kFFTSpectrumBuffer) + " can be summed.";
    return false;
  }
  src.Records = layout.Segments;
  src.SegmentLength = layout.SegmentLength;
  return true;
}

// Reads one subject into its States; false (with a message) when it was not read.
bool ReadSpectra(TFFTSubject& s, RunContext& ctx, bool& stopped) {
  const TFFTParameter& P = ctx.P;
  // Block values are built up with +=, so every value and every factor is zeroed first. Read stays
  // false unless the whole run completes.
  for (auto& st : s.States) {
    std::fill(st.Factors.begin(), st.Factors.end(), 0.0f);
    for (auto& b : st.Blocks) std::fill(b.Values.begin(), b.Values.end(), 0.0f);
  }
  s.Read = false;
  s.ScoredSegments = s.NoisySegments = s.EmptyCells = 0;

  // Score file.
  ScoreFileData score;
  bool scoreOpen = false;
  std::string scoreWhy;
  // Both files are tried before either failure returns, so a row with two bad files reports both.
  if (s.ScoreFile.empty()) {
    // A row with a spectrum file but no score file: say which row it is.
    scoreWhy = "Can't open score file.\nNo score file is given for " + s.SpectrumPath;
  } else if (!File(s.ScorePath, "rb")) {
    scoreWhy = "Can't open score file.\n" + s.ScorePath;
  } else {
    if (ListFileKindOf(s.ScorePath) == ListFileKind::OldScore) {
      // Old score files: 10-s segments, the state in the high nibble of the score word.
      if (const auto old = ReadOldScoreFile(s.ScorePath); old) {
        // Each old record yields its state as the segment code, matching what the new format
        // stores.
        for (const OldScoreRecord& r : old.Value()) score.Segments.push_back(static_cast<std::uint8_t>(r.State()));
        score.SegmentLength = 10;
        scoreOpen = true;
      } else {
        scoreWhy = old.Error().Text;
      }
    } else if (auto read = ReadScoreFile(s.ScorePath); read) {
      score = std::move(read).Value();
      scoreOpen = true;
    } else {
      scoreWhy = read.Error().Text;
    }
  }
  if (!scoreOpen) ctx.Messages->push_back(scoreWhy);

  SpectrumSource src;
  std::string spectrumWhy;
  const bool spectrumOpen = OpenSpectrum(s, src, spectrumWhy);
  if (!spectrumOpen) ctx.Messages->push_back(spectrumWhy);
  if (!scoreOpen || !spectrumOpen) return false;

  // The layout is recorded as soon as both files open, even if a later check leaves the subject
  // out.
  ctx.Outcome->HasDiagnostics = true;
  ctx.Outcome->Diagnostics = {src.DataStart, src.ChannelFloats, src.RecordBytes};

  const std::int32_t L = score.SegmentLength;
  if (src.SegmentLength != L) {
    ctx.Messages->push_back("FFT file " + s.SpectrumPath + " has segments of " + IntToText(src.SegmentLength) +
                           " s (offset " + IntToText(TFileConfig::DataStartOffset + 472) + ") but its score file " +
                           s.ScorePath + " has segments of " + IntToText(L) + " s; the subject is left out.");
    return false;
  }
  const std::int64_t blockSeconds = static_cast<std::int64_t>(s.BlockMinutes) * 60;
  // Only whole segments count: a 30-min block of 10-s segments holds 1800 / 10 = 180 segments, and
  // any leftover seconds are dropped.
  const std::int64_t perBlock = blockSeconds / L;
  if (perBlock <= 0) {
    ctx.Messages->push_back("Score file " + s.ScorePath + " has segments of " + IntToText(L) +
                           " s, longer than a block of " + IntToText(s.BlockMinutes) + " min; the subject is left out.");
    return false;
  }
  // Every band must lie within the bins the file stores, because bands are never padded.
  for (int k = 0; k < P.BandCount; ++k) {
    const TFFTBand& band = P.Bands[static_cast<std::size_t>(k)];
    if (band.EndBin > src.ChannelFloats) {
      ctx.Messages->push_back("Band " + IntToText(k + 1) + " ends at bin " + IntToText(band.EndBin) + " but FFT file " +
                             s.SpectrumPath + " stores " + IntToText(src.ChannelFloats) + " bins of channel " +
                             IntToText(s.Channel + 1) + "; the subject is left out.");
      return false;
    }
  }
  s.SegmentsPerBlock = static_cast<std::int32_t>(perBlock);

  const std::int64_t startSecond = static_cast<std::int64_t>(s.DelayHours) * 3600 + static_cast<std::int64_t>(s.DelayMinutes) * 60;
  // A negative delay starts at segment 0. A delay of 1 h 30 min with 10-s segments starts at 5400
  // / 10 = segment 540.
  const std::int64_t first = startSecond >= 0 ? startSecond / L : 0;
  // The number of segments the analysis length covers: 24 h with 10-s segments is 1440 x 60 / 10 =
  // 8640.
  const std::int64_t budget = static_cast<std::int64_t>(P.TotalMinutes) * 60 / L;
  const std::int64_t scoreCount = static_cast<std::int64_t>(score.Segments.size());
  // Both files must cover the delay and the analysis length.
  if (scoreCount < first + budget) {
    ctx.Messages->push_back(ShortFileMessage("Score file", s.ScorePath, scoreCount, first + budget, L));
    return false;
  }
  if (src.Records < first + budget) {
    ctx.Messages->push_back(ShortFileMessage("FFT file", s.SpectrumPath, src.Records, first + budget, L));
    return false;
  }
  const std::int64_t available = std::max<std::int64_t>(0, budget);

  // Segment records are read in runs of up to about 1 MiB.
  const std::int64_t chunkRecords =
      available > 0 ? std::max<std::int64_t>(1, std::min<std::int64_t>(available, (1 << 20) / src.RecordBytes)) : 0;
  if (chunkRecords > 0) {
    // Chunk holds floats, so its length is the bytes divided by 4.
    ctx.Chunk.resize(static_cast<std::size_t>(chunkRecords * src.RecordBytes / 4));
  }
  std::int64_t chunkStart = 0, chunkCount = 0;  // segments (from `first`) held in the chunk

  // Segments are summed in batches of up to kBatch consecutive records of one
  // chunk and one block; the sums of the batch's segments run side by side,
  // each adding its own bins in index order.
  const int totalStart = P.TotalStart, totalEnd = P.TotalEnd;
  // The highest bin that any sum reads. It is at least 2, so that bins 0 and 1 for the noise check
  // exist. A HighBin of 100 on a file of 81 bins pads each row to 100, and bins 81 to 99 stay 0.
  int used = std::max(totalEnd, 2);
  for (int band = 0; band < P.BandCount; ++band) used = std::max(used, P.Bands[static_cast<std::size_t>(band)].EndBin);
  // Bins beyond the file's are 0: such spectra are copied into zero-padded rows.
  const bool padded = used > src.ChannelFloats;
  // The rows are zeroed once. Each copy below overwrites only the first ChannelFloats of a row, so
  // the padding stays 0 from batch to batch.
  if (padded) ctx.Padded.assign(static_cast<std::size_t>(used) * kBatch, 0.0f);
  const bool relative = P.PowerMode == kFFTRelative;
  // A non-positive bin width falls back to kFFTBinWidth, the same fallback ComputeFFTSummary
  // applies.
  const float binWidth = P.Limits[20] > 0.0f ? P.Limits[20] : kFFTBinWidth;
  // The record size and channel offset in floats, for indexing Chunk.
  const std::int64_t recordFloats = src.RecordBytes / 4, channelFloat = src.ChannelOffset / 4;
  // Both counts run per state within one block and are reset at the start of each block.
  std::int32_t clean[kFFTStateCount] = {};
  std::int32_t noisy[kFFTStateCount] = {};  // left out by the noise tolerance
  int laneState[kBatch] = {};
  // SumBins fills total[lane] and power[band][lane] for the lanes of each batch.
  float total[kBatch], power[kFFTMaxBands][kBatch];
  std::int64_t batchStart = 0;  // segment of lane 0
  int lanes = 0;

  // Adds the clean segments of the batch to block b, in segment order.
  const auto flush = [&](int b) {
    if (lanes == 0) return;
    const float* base;
    std::int64_t stride;
    // base and stride select either the chunk in place (stride is the record length) or the padded
    // copies (stride is used), so the same SumBins calls serve both.
    if (padded) {
      for (int lane = 0; lane < lanes; ++lane)
        std::memcpy(ctx.Padded.data() + static_cast<std::int64_t>(lane) * used,
                    ctx.Chunk.data() + (batchStart + lane - chunkStart) * recordFloats + channelFloat,
                    static_cast<std::size_t>(src.ChannelFloats) * 4);
      base = ctx.Padded.data();
      stride = used;
    } else {
      // batchStart - chunkStart is the index of lane 0 inside the chunk. Because the batch is
      // flushed before the chunk is replaced, every lane lies inside the current chunk.
      base = ctx.Chunk.data() + (batchStart - chunkStart) * recordFloats + channelFloat;
      stride = recordFloats;
    }
    // The block's running sums, in a local copy the loop below can keep close.
    float sums[kFFTStateCount][kFFTMaxBands];
    for (int state = 1; state < kFFTStateCount; ++state) {
      const auto& v = s.States[static_cast<std::size_t>(state)].Blocks[static_cast<std::size_t>(b)].Values;
      std::copy(v.begin(), v.begin() + P.BandCount, sums[state]);
    }
    // Total power covers bins TotalStart to TotalEnd - 1, that is from bin 1 up to below HighBin,
    // leaving out bin 0.
    SumBins(base, stride, lanes, totalStart, totalEnd, total);
    for (int band = 0; band < P.BandCount; ++band) {
      const TFFTBand& range = P.Bands[static_cast<std::size_t>(band)];
      SumBins(base, stride, lanes, range.StartBin, range.EndBin, power[band]);
    }
    for (int lane = 0; lane < lanes; ++lane) {
      const int state = laneState[lane];
      // Lanes of unscored segments only keep the records in sequence. They add nothing and count
      // nowhere.
      if (state == 0) continue;
      const float t = total[lane];
      // A spectrum without positive power cannot be judged: an artefact.
      if (!(t > 0.0f)) {
        ++noisy[state];
        continue;
      }
      // Bins 0 and 1 of the segment are the DC and 0.5-Hz values that are checked against the
      // state's limits.
      const float dc = base[lane * stride], halfHz = base[lane * stride + 1];
      // A segment is noisy when any one of its four values reaches its state's limit. With a
      // DC-percent limit of 20, a DC of 30 in a total of 100 is 30% and is left out.
      if (dc >= P.Limits[state] || halfHz >= P.Limits[10 + state] || dc / t * 100.0f >= P.Limits[5 + state] ||
          halfHz / t * 100.0f >= P.Limits[15 + state]) {
        ++noisy[state];
        continue;
      }
      float* values = sums[state];
      // Relative mode adds each band as a percent of the total (25 of 200 adds 12.5). Absolute
      // mode adds the band's sum times the bin width.
      if (relative)
        for (int band = 0; band < P.BandCount; ++band) values[band] += power[band][lane] * 100.0f / t;
      else
        for (int band = 0; band < P.BandCount; ++band) values[band] += power[band][lane] * binWidth;
      ++clean[state];
    }
    for (int state = 1; state < kFFTStateCount; ++state)
      std::copy(sums[state], sums[state] + P.BandCount,
                s.States[static_cast<std::size_t>(state)].Blocks[static_cast<std::size_t>(b)].Values.begin());
    // Resetting lanes starts a new batch. The next added segment sets batchStart again.
    lanes = 0;
  };

  std::int64_t segment = 0;
  for (int b = 0; b < s.BlockCount; ++b) {
    for (int st = 1; st < kFFTStateCount; ++st) clean[st] = noisy[st] = 0;
    // segment counts from `first` across all blocks. The budget can end partway through a block,
    // and any block that it does not reach stays at 0.
    for (std::int64_t k = 0; k < perBlock && segment < budget; ++k, ++segment) {
      if (segment >= available) continue;
      // The state is the low four bits of the score code.
      int state = score.Segments[static_cast<std::size_t>(first + segment)] & 0x0F;
      if (state > 3) state = 0;  // unscored, Undefined and other codes count nowhere
      // An unscored segment is skipped outright only while the batch is empty. Inside a batch it
      // takes a lane (state 0), so that lane i stays record batchStart + i.
      if (state == 0 && lanes == 0) continue;
      // A batch never spans two chunks: it is flushed before a new chunk is loaded at this
      // segment. A chunk is loaded only when a scored segment needs it, so long unscored stretches
      // are never read.
      if (segment >= chunkStart + chunkCount) {
        flush(b);
        if (state == 0) continue;
        chunkStart = segment;
        // The chunk holds at most the segments that are still left to read.
        chunkCount = std::min(chunkRecords, available - segment);
        if (!src.Stream.Seek(src.DataStart + (first + segment) * src.RecordBytes) ||
            !src.Stream.ReadExact(ctx.Chunk.data(), static_cast<std::size_t>(chunkCount * src.RecordBytes))) {
          ctx.Messages->push_back("Cannot read segment " + IntToText(first + segment) + " of FFT file " +
                                 s.SpectrumPath + " at offset " +
                                 IntToText(src.DataStart + (first + segment) * src.RecordBytes) + ".");
          return false;
        }
      }
      if (lanes == 0) batchStart = segment;
      laneState[lanes++] = state;
      if (lanes == kBatch) flush(b);
    }
    // A batch never spans two blocks either, because its sums all go to block b.
    flush(b);
    for (int st = 1; st < kFFTStateCount; ++st) {
      s.ScoredSegments += clean[st] + noisy[st];
      s.NoisySegments += noisy[st];
      // A state block that had segments, all of them noisy, is counted as empty. Its values stay
      // 0.
      if (clean[st] == 0 && noisy[st] > 0) ++s.EmptyCells;
      if (clean[st] == 0) continue;
      // The sums become means over the clean segments. A state with no clean segment keeps its 0
      // values.
      for (float& v : s.States[static_cast<std::size_t>(st)].Blocks[static_cast<std::size_t>(b)].Values)
        v /= static_cast<float>(clean[st]);
    }
    // Stop is checked once per block. A stopped subject stays unread.
    if (ctx.Stop.load(std::memory_order_relaxed)) {
      stopped = true;
      return false;
    }
  }
  s.Read = true;
  return true;
}

void ComputeNormalization(TFFTSubject& s) {
  // Each state and band gets the factor blocks x 100 / the sum of its block values, so the
  // normalized blocks average 100. Four blocks summing to 50 give a factor of 8, and a block at 20
  // becomes 160. A zero or negative sum gives a factor of 0.
  for (int st = 1; st < kFFTStateCount; ++st) {
    auto& state = s.States[static_cast<std::size_t>(st)];
    for (int k = 0; k < state.BandCount; ++k) {
      float q = 0.0f;
      for (const auto& block : state.Blocks) q += block.Values[static_cast<std::size_t>(k)];
      state.Factors[static_cast<std::size_t>(k)] = q > 0.0f ? static_cast<float>(state.BlockCount) * 100.0f / q : 0.0f;
    }
  }
}

// A factor of 0 sets that band to 0 in every block of the state.
void Normalize(TFFTSubject& s) {
  for (int st = 1; st < kFFTStateCount; ++st) {
    auto& state = s.States[static_cast<std::size_t>(st)];
    for (auto& block : state.Blocks)
      for (int k = 0; k < state.BandCount; ++k)
        block.Values[static_cast<std::size_t>(k)] *= state.Factors[static_cast<std::size_t>(k)];
  }
}

// Returns the first problem found, or an empty string when the input can be run.
std::string CheckInput(const FFTSummaryInput& in) {
  const TFFTParameter& P = in.Parameter;
  if (P.GroupCount < 1 || P.GroupCount > kFFTMaxGroups)
    return "Number of treatments should be between 1 and " + IntToText(kFFTMaxGroups) + ".";
  if (in.TotalHours <= 0) return "Time length should be greater than 0 hours.";
  if (P.BlockMinutes <= 0) return "Block size should be greater than 0 minutes.";
  if (P.PowerMode < kFFTAbsolute || P.PowerMode > kFFTNormalized) return "Choose Absolute, Relative or Normalized power.";
  if (P.HighBin < 2 || P.HighBin > kFFTSpectrumBuffer)
    return "Number of 0.5 Hz bins should be between 2 and " + IntToText(kFFTSpectrumBuffer) + ".";
  if (P.BandCount < 1 || P.BandCount > kFFTMaxBands || static_cast<int>(P.Bands.size()) < P.BandCount)
    return "Number of frequency bands should be between 1 and " + IntToText(kFFTMaxBands) + ".";
  for (int k = 0; k < P.BandCount; ++k) {
    const TFFTBand& b = P.Bands[static_cast<std::size_t>(k)];
    // Bands cover the half-open range [StartBin, EndBin). The message gives them as bins StartBin
    // + 1 to EndBin, counted from 1.
    if (b.StartBin < 0 || b.EndBin <= b.StartBin || b.EndBin > kFFTSpectrumBuffer)
      return "Band " + IntToText(k + 1) + " from bin " + IntToText(b.StartBin + 1) + " to bin " + IntToText(b.EndBin) +
             " is not a band of bins 1 to " + IntToText(kFFTSpectrumBuffer) + ".";
  }
  // A NaN limit would fail every >= comparison in the noise check, so no segment would be judged
  // noisy.
  for (float limit : P.Limits)
    if (!std::isfinite(limit)) return "The noise tolerances must be numbers.";
  const bool anyFile = std::any_of(in.Files.begin(), in.Files.end(),
                                   [&](const FFTFileRow& r) { return r.Group >= 1 && r.Group <= P.GroupCount; });
  if (!anyFile) return "No FFT file is assigned to a treatment: give each file row its group Index.";
  return {};
}

}  // namespace

std::string FFTSummaryRefusal(const FFTSummaryInput& input) { return CheckInput(input); }

TResult<FFTSummaryRun> ComputeFFTSummary(const FFTSummaryInput& input, TProgress& progress) {
  if (const std::string refusal = CheckInput(input); !refusal.empty()) return TError(refusal);
  FFTSummaryRun run;

  TFFTParameter& P = run.Parameter;
  P = input.Parameter;
  // Total power starts at bin 1, leaving out bin 0.
  P.TotalStart = 1;
  P.TotalEnd = P.HighBin;
  P.TotalMinutes = input.TotalHours * 60;
  if (P.Limits[20] <= 0.0f) P.Limits[20] = kFFTBinWidth;

  TFFTSummary& m = run.Summary;
  m.TotalHours = input.TotalHours;
  m.FileCount = static_cast<std::int32_t>(input.Files.size());
  m.SetGroupCount(P.GroupCount);
  // Rows are counted per group first, so each group can be sized to hold its subjects before they
  // are filled.
  std::vector<std::int32_t> counts(static_cast<std::size_t>(P.GroupCount), 0);
  for (const auto& row : input.Files)
    if (row.Group >= 1 && row.Group <= P.GroupCount) ++counts[static_cast<std::size_t>(row.Group - 1)];
  // Subject counts are set first, then each size is pushed down to every subject and to the Mean,
  // SD and SE records.
  for (int g = 0; g < P.GroupCount; ++g) m.Groups[static_cast<std::size_t>(g)].SetSubjectCount(counts[static_cast<std::size_t>(g)]);
  m.SetStateCount(kFFTStateCount);
  m.SetBlockMinutes(P.BlockMinutes);
  m.SetBlockCount(FFTBlockCount(input.TotalHours, P.BlockMinutes));
  m.SetBandCount(P.BandCount);
  for (int g = 0; g < P.GroupCount; ++g) {
    TFFTGroup& group = m.Groups[static_cast<std::size_t>(g)];
    group.Index = g;
    // Filled counts the subjects placed so far. The rows are filtered by the same test as in the
    // count above, so it never passes the group's size.
    group.Filled = 0;
    if (g < static_cast<int>(input.Groups.size())) {
      const FFTGroupInput& gi = input.Groups[static_cast<std::size_t>(g)];
      group.Treatment = gi.Treatment;
      group.Description = gi.Description;
      group.TotalChannels = gi.TotalChannels;
      group.Channel = gi.Channel;
    }
  }
  for (const auto& row : input.Files) {
    if (row.Group < 1 || row.Group > P.GroupCount) continue;
    TFFTGroup& group = m.Groups[static_cast<std::size_t>(row.Group - 1)];
    TFFTSubject& s = group.Subjects[static_cast<std::size_t>(group.Filled++)];
    s.SpectrumFile = row.SpectrumFile;
    s.SpectrumDir = row.SpectrumDir;
    s.SpectrumPath = row.SpectrumDir.empty() ? row.SpectrumFile : row.SpectrumDir + "/" + row.SpectrumFile;
    s.ScoreFile = row.ScoreFile;
    s.ScoreDir = row.ScoreDir;
    s.ScorePath = row.ScoreDir.empty() ? row.ScoreFile : row.ScoreDir + "/" + row.ScoreFile;
    s.SubjectId = row.SubjectId;
    s.Baseline = row.Baseline ? 1 : 0;
    // The selected channel is given from 1 but stored zero-based.
    s.Channel = row.SelectedChannel - 1;
    s.DelayHours = row.DelayHours;
    s.DelayMinutes = row.DelayMinutes;
  }

  // Subjects are read side by side on up to 8 threads; the sink is used on
  // this thread only, after each subject and at the start.
  std::vector<TFFTSubject*> subjects;
  for (auto& group : m.Groups)
    for (auto& s : group.Subjects) subjects.push_back(&s);
  const int total = static_cast<int>(subjects.size());
  // Task i reads subject i and writes only outcomes[i].
  std::vector<SubjectOutcome> outcomes(subjects.size());
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable finished;
  int done = 0;
  bool anyStopped = false;
  std::exception_ptr failure;  // the first reader's exception, thrown once every reader ended

  progress.SetTotal(total);
  progress.SetText("Reading " + IntToText(total) + " subjects");
  // A stop requested before any work returns an empty, stopped run.
  if (progress.StopRequested()) {
    run.Stopped = true;
    return run;
  }
  const auto work = [&](int, std::int64_t task) {
    const std::size_t i = static_cast<std::size_t>(task);
    RunContext ctx{P, stop, nullptr, nullptr, {}, {}};
    SubjectOutcome& outcome = outcomes[i];
    ctx.Messages = &outcome.Messages;
    ctx.Outcome = &outcome;
    bool stopped = false;
    if (progress.StopRequested()) stop = true;
    std::exception_ptr error;
    try {
      // Once stop is set, the remaining tasks skip reading but are still counted as done, so the
      // wait below still ends.
      if (!stop.load()) ReadSpectra(*subjects[i], ctx, stopped);
    } catch (...) {
      error = std::current_exception();  // counted as read, so the progress loop ends
      stop = true;
    }
    progress.Advance();
    // The mutex guards failure, anyStopped and done.
    std::lock_guard<std::mutex> lock(mutex);
    if (error && !failure) failure = error;
    anyStopped |= stopped;
    ++done;
    finished.notify_one();
  };
  // At most 8 threads, and never more than the usable processors or the number of subjects.
  const int threads = std::min<int>({8, UsableProcessors(), std::max(total, 1)});
  const std::unique_ptr<TWorkerCrew> crew = TWorkerCrew::Make(threads - 1);
  if (crew->Members() == 1) {
    crew->Run(work, total);
  } else {
    // The crew reads; the caller reports progress and passes a stop on.
    crew->Start(work, total);
    std::unique_lock<std::mutex> lock(mutex);
    int seen = 0;
    while (done < total) {
      // The wait returns after 50 ms even when no subject has finished, so a stop request is seen
      // promptly.
      finished.wait_for(lock, std::chrono::milliseconds(50), [&] { return done != seen; });
      seen = done;
      lock.unlock();
      progress.SetText("Reading subject " + IntToText(std::min(seen + 1, total)) + " of " + IntToText(total));
      if (progress.StopRequested()) stop = true;
      lock.lock();
    }
    lock.unlock();
    crew->Finish();
  }
  // An exception is rethrown only after every task has ended, so no worker still uses these
  // locals.
  if (failure) std::rethrow_exception(failure);
  for (const SubjectOutcome& o : outcomes) {
    run.Messages.insert(run.Messages.end(), o.Messages.begin(), o.Messages.end());
    if (o.HasDiagnostics) run.Diagnostics = o.Diagnostics;  // the last subject read wins
  }
  // A stopped run returns before normalization and statistics.
  if (stop || anyStopped) {
    run.Stopped = true;
    return run;
  }

  // A baseline subject that was read computes its own factors. Every other subject takes the
  // factors of a read baseline subject with the same SubjectId in any group, and the last match
  // wins.
  if (P.PowerMode == kFFTNormalized) {
    for (auto& group : m.Groups)
      for (auto& s : group.Subjects)
        if (s.Baseline == 1 && s.Read) ComputeNormalization(s);
    for (auto& group : m.Groups) {
      for (auto& a : group.Subjects) {
        if (a.Baseline == 1) continue;
        // Zeroed first, so a subject with no matching baseline ends with every value at 0 after
        // Normalize.
        for (auto& st : a.States) std::fill(st.Factors.begin(), st.Factors.end(), 0.0f);
        for (const auto& other : m.Groups)
          for (const auto& b : other.Subjects)
            if (b.Baseline == 1 && b.Read && b.SubjectId == a.SubjectId)
              for (std::size_t st = 0; st < a.States.size(); ++st) a.States[st].Factors = b.States[st].Factors;
      }
    }
    for (auto& group : m.Groups)
      for (auto& s : group.Subjects) Normalize(s);
  }

  // Statistics use only the subjects that were read.
  for (auto& group : m.Groups) group.ComputeStatistics();
  return run;
}

// ---- band table and labels --------------------------------------------------------

std::vector<FFTBandRow> EqualBandRows(std::int32_t firstBin, std::int32_t width, std::int32_t count) {
  // Rows 1 to count, capped at kFFTMaxBands, each `width` bins wide from firstBin. firstBin 1,
  // width 4 and count 3 give 1-4, 5-8 and 9-12.
  std::vector<FFTBandRow> rows;
  if (count <= 0) return rows;
  rows.reserve(static_cast<std::size_t>(std::min(count, kFFTMaxBands)));
  for (std::int32_t i = 1; i <= count && i <= kFFTMaxBands; ++i)
    rows.push_back({i, firstBin + width * (i - 1), firstBin + width * i - 1});
  return rows;
}

bool FitEqualBands(std::int32_t highBin, std::int32_t firstBin, std::int32_t& count, std::int32_t& width) {
  // Returns false when the bands already fit or there is nothing to fit. Otherwise it cuts count
  // to at most the available bins and sets width to available / count. highBin 40 and firstBin 1
  // give 40 bins: 10 bands of 5 would need 50, so width becomes 4.
  const std::int32_t available = highBin - (firstBin - 1);
  if (available <= 0 || count <= 0) return false;
  if (static_cast<std::int64_t>(available) >= static_cast<std::int64_t>(count) * width) return false;
  if (available < count) count = available;
  width = available / count;
  return true;
}

FFTNoiseCount CountNoise(const FFTSummaryRun& run) {
  // Only subjects that were read are counted. Files lists those that had noisy segments, in group
  // and subject order.
  FFTNoiseCount count;
  for (const TFFTGroup& g : run.Summary.Groups) {
    for (const TFFTSubject& s : g.Subjects) {
      if (!s.Read) continue;
      count.Scored += s.ScoredSegments;
      count.LeftOut += s.NoisySegments;
      count.EmptyCells += s.EmptyCells;
      if (s.NoisySegments > 0) count.Files.push_back({s.SpectrumFile, s.NoisySegments});
    }
  }
  return count;
}

std::string FFTNoiseLine(const FFTSummaryRun& run) {
  const FFTNoiseCount count = CountNoise(run);
  if (count.LeftOut == 0) return {};
  std::string line = "The noise tolerance left out " + IntToText(count.LeftOut) + " of " + IntToText(count.Scored) +
                     " scored segments (";
  // At most eight files are named, and the rest are summed up as "and N more files".
  constexpr std::size_t kNamed = 8;
  for (std::size_t i = 0; i < count.Files.size() && i < kNamed; ++i) {
    if (i > 0) line += ", ";
    line += count.Files[i].first + ": " + IntToText(count.Files[i].second);
  }
  if (count.Files.size() > kNamed) line += ", and " + IntToText(static_cast<std::int64_t>(count.Files.size() - kNamed)) + " more files";
  line += ")";
  if (count.EmptyCells > 0)
    line += "; in " + IntToText(count.EmptyCells) + (count.EmptyCells == 1 ? " state block" : " state blocks") +
            " of a subject it left out every segment, so that block reads 0.00 in every band";
  return line + ".";
}

std::string ShortestDecimal(double value) {
  char buffer[64];
  // to_chars without a format gives the shortest text that reads back the same value: 2.5 gives
  // "2.5" and 4.0 gives "4".
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

std::string FFTBandLabel(const TFFTBand& band) {
  // Bin i is i x 0.5 Hz, and EndBin is exclusive. StartBin 1 with EndBin 9 reads "0.5-4Hz".
  return ShortestDecimal(band.StartBin * 0.5) + "-" + ShortestDecimal((band.EndBin - 1) * 0.5) + "Hz";
}

std::string FFTBlockHoursLabel(std::int32_t block, std::int32_t blockMinutes) {
  // The hours covered by a block, counted from 1. Block 2 of 120 minutes gives first 120/60 + 1 =
  // 3 and last 240/60 = 4, so the label reads "3--4".
  const std::int64_t first = (static_cast<std::int64_t>(block) - 1) * blockMinutes / 60 + 1;
  const std::int64_t last = static_cast<std::int64_t>(block) * blockMinutes / 60;
  return IntToText(first) + "--" + IntToText(last);
}

}  // namespace morvane
