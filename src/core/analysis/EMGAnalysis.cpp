/*
 * Computes rectified-amplitude statistics of the recording's EMG channel, cut into micro-segments
 * and grouped by scored state. PrepareEMG copies what the pass needs from the open recording into
 * a TEMGInput. ComputeEMG then opens its own reader and reads page by page with margins, replaying
 * derived channels and operation lists before feeding each scored segment to AddSegment. Entries
 * hold the shown segment (0), all scored segments (1) and the three states (2–4). Prepare must run
 * before AddSegment, and Finish summarises; the result reaches the caller only when the pass
 * completes.
 */
#include "core/analysis/EMGAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/common/FileRefusal.h"
#include "core/common/TextFormat.h"
#include "core/dsp/ArrayStatistics.h"
#include "core/scoring/OpenRecording.h"
#include "core/scoring/PageChannels.h"

namespace morvane {

namespace {

std::string Format(const char* format, double v) {
  return FormatText(format, v);
}

std::string FormatInt(std::int64_t v) {
  // A right-aligned count, seven characters wide.
  return FormatText("%7lld", static_cast<long long>(v));
}

// Mean, sample SD and extremes of the first n means of an entry.
void Summarise(TMicroSegment& e, std::int64_t n) {
  // Everything is zeroed first, so a count of zero leaves an all-zero summary.
  e.MeanOfMeans = e.SDOfMeans = e.MaxOfMeans = e.MinOfMeans = 0;
  e.ActivityThreshold = e.ActivePercent = 0;
  e.ActiveCount = 0;
  if (n <= 0) return;
  const int count = static_cast<int>(std::min<std::int64_t>(n, std::numeric_limits<int>::max()));
  e.MeanOfMeans = ArrayMeanDouble(e.Means.data(), count);
  e.SDOfMeans = ArrayStdDevDouble(e.Means.data(), count);
  e.MaxOfMeans = ArrayMaxDouble(e.Means.data(), count);
  e.MinOfMeans = ArrayMinDouble(e.Means.data(), count);
  // Active means above mean + 2 SD. For means 1, 1, 1, 1, 6: mean 2, SD √5 ≈ 2.24, threshold ≈
  // 6.47, so none are active.
  e.ActivityThreshold = 2 * e.SDOfMeans + e.MeanOfMeans;
  std::int64_t active = 0;
  for (int i = 0; i < count; ++i)
    if (e.Means[static_cast<std::size_t>(i)] > e.ActivityThreshold) ++active;
  e.ActiveCount = static_cast<std::int32_t>(active);
  e.ActivePercent = static_cast<double>(active) / count * 100.0;
}

void Store(TMicroSegment& e, std::int64_t i, const TRectifiedStats& s) {
  const auto k = static_cast<std::size_t>(i);
  // An index past the arrays is dropped, while the callers' fill counters still advance.
  if (k >= e.Means.size()) return;
  e.Means[k] = s.Mean;
  e.StdDevs[k] = s.StdDev;
  e.Maxima[k] = s.Max;
  e.Minima[k] = s.Min;
}

}  // namespace

int EMGStateEntry(std::uint8_t scoreByte) {
  // Only the low four bits count: 1 or 7 gives entry 2, 2 or 8 gives 3, and 3 or 9 gives 4. Any
  // other value gives 0 and the segment is not counted.
  switch (scoreByte & 0x0F) {
    case 1: case 7: return 2;
    case 2: case 8: return 3;
    case 3: case 9: return 4;
    default: return 0;
  }
}

TEMGStateCounts CountEMGStates(std::span<const std::uint8_t> score, std::int32_t segmentLength) {
  TEMGStateCounts c;
  for (std::uint8_t b : score) {
    const int e = EMGStateEntry(b);
    if (e) ++c.Segments[e - 2];
  }
  for (int s = 0; s < 3; ++s) {
    // For example, 120 segments of 10 s give 20 minutes. Percentages are set only when the total
    // is positive.
    c.Minutes[s] = static_cast<double>(c.Segments[s]) * segmentLength / 60.0;
    c.TotalMinutes += c.Minutes[s];
  }
  if (c.TotalMinutes > 0)
    for (int s = 0; s < 3; ++s) c.Percent[s] = c.Minutes[s] / c.TotalMinutes * 100.0;
  return c;
}

namespace {

struct TRectifiedSums {
  std::int64_t Sum = 0, Squares = 0;
  // Min starts at the int32 maximum so that the first sample lowers it.
  std::int32_t Max = 0, Min = std::numeric_limits<std::int32_t>::max();
};

// Exact integer sums of |x| and x^2 with the extremes of |x|, in blocks of
// 4096 samples whose 32-bit partial sums cannot overflow (|x| <= 2^15 and
// x^2 <= 2^30 are summed as |x| and, for squares, in 64 bits). Written so
// that the compiler vectorises the block loop.
__attribute__((target_clones("avx2", "default"), optimize("O3")))
TRectifiedSums RectifiedSums(const std::int16_t* x, std::int64_t n) {
  // A 4096-sample block sums to at most 4096 × 32768 = 2^27, well inside 32 bits.
  TRectifiedSums s;
  constexpr std::int64_t kBlock = 4096;
  for (std::int64_t b = 0; b < n; b += kBlock) {
    const std::int64_t e = std::min(n, b + kBlock);
    std::int32_t sum = 0, mx = 0, mn = std::numeric_limits<std::int32_t>::max();
    std::int64_t squares = 0;
    for (std::int64_t i = b; i < e; ++i) {
      // Negated in 32 bits, because -(-32768) does not fit int16.
      const std::int32_t v = x[i] < 0 ? -static_cast<std::int32_t>(x[i]) : static_cast<std::int32_t>(x[i]);
      sum += v;
      // v ≤ 32768, so v × v ≤ 2^30 fits int32 before it is widened.
      squares += static_cast<std::int64_t>(v * v);
      mx = v > mx ? v : mx;
      mn = v < mn ? v : mn;
    }
    s.Sum += sum;
    s.Squares += squares;
    s.Max = std::max(s.Max, mx);
    s.Min = std::min(s.Min, mn);
  }
  return s;
}

}  // namespace

TRectifiedStats RectifiedStats(const std::int16_t* x, std::int64_t n) {
  TRectifiedStats r;
  // Zero or negative n returns the default stats.
  if (n <= 0) return r;
  // Exact integer sums: n x the sum of squares fits 128 bits.
  const TRectifiedSums t = RectifiedSums(x, n);
  const std::int64_t sum = t.Sum, squares = t.Squares;
  const std::int32_t mx = t.Max, mn = t.Min;
  r.Mean = static_cast<double>(sum) / static_cast<double>(n);
  if (n > 1) {
    // n × squares can exceed 64 bits, because squares may reach n × 2^30. Example: samples 1 and
    // -3 give sum 4 and squares 10, so num = 20 − 16 = 4, SD = √(4/2) ≈ 1.41, and the mean is 2.
    const __int128 num = static_cast<__int128>(n) * squares - static_cast<__int128>(sum) * sum;
    r.StdDev = std::sqrt(static_cast<double>(num) / (static_cast<double>(n) * static_cast<double>(n - 1)));
  }
  r.Max = mx;
  r.Min = mn;
  return r;
}

int FindEMGChannel(const std::vector<TADChannelConfig>& channels, int adCount) {
  int found = -1;
  // Only the recording's own channels are searched, and the last matching EMG Int16 channel wins.
  const int n = std::min<int>(std::max(adCount, 0), static_cast<int>(channels.size()));
  for (int i = 0; i < n; ++i) {
    const TADChannelConfig& ch = channels[static_cast<std::size_t>(i)];
    if (ch.ChannelType == ChannelTypeId::EMG && ch.DataType == SampleTypeId::Int16) found = i;
  }
  return found;
}

bool TEMGAnalysis::Prepare(int m, std::span<const std::uint8_t> score, std::int32_t segmentLength,
                           std::int64_t samplesPerSegment) {
  // Refuses m < 1, fewer samples than micro-segments, or a zero segment length. The division
  // truncates: 1000 samples with m = 3 give 333 samples each, and the last sample is unused.
  if (m < 1 || samplesPerSegment < m || segmentLength < 1) return false;
  MicroSegments = m;
  SamplesPerSegment = samplesPerSegment;
  SamplesPerMicroSegment = samplesPerSegment / m;
  Counts = CountEMGStates(score, segmentLength);
  // Sizes are m times the segment count, capped at the int32 maximum.
  const auto len = [m](std::int64_t segments) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(segments * m, std::numeric_limits<std::int32_t>::max()));
  };
  Entries[0].SetSize(m, m);
  Entries[1].SetSize(m, len(Counts.Scored()));
  for (int s = 0; s < 3; ++s) Entries[static_cast<std::size_t>(s + 2)].SetSize(m, len(Counts.Segments[s]));
  filled_.fill(0);
  // Each score byte starts at -1, meaning "not added", which ShowSegment refuses.
  segmentStart_.assign(score.size(), -1);
  return true;
}

void TEMGAnalysis::AddSegment(std::int64_t segment, std::uint8_t scoreByte, const std::int16_t* samples) {
  const int e = EMGStateEntry(scoreByte);
  // An unscored segment leaves no start mark and no statistics.
  if (!e) return;
  if (segment >= 0 && static_cast<std::size_t>(segment) < segmentStart_.size())
    segmentStart_[static_cast<std::size_t>(segment)] = filled_[1];
  for (int c = 0; c < MicroSegments; ++c) {
    // `samples` must hold m × SamplesPerMicroSegment values.
    const TRectifiedStats s = RectifiedStats(samples + c * SamplesPerMicroSegment, SamplesPerMicroSegment);
    Store(Entries[1], filled_[1]++, s);
    Store(Entries[static_cast<std::size_t>(e)], filled_[static_cast<std::size_t>(e)]++, s);
  }
}

void TEMGAnalysis::Finish() {
  // Only the state entries are summarised, each with its count capped at Length. Entry 0 is
  // summarised by ShowSegment.
  for (std::size_t e = 2; e < 5; ++e)
    Summarise(Entries[e], std::min<std::int64_t>(filled_[e], Entries[e].Length));
  Computed = true;
}

bool TEMGAnalysis::ShowSegment(std::int64_t segment) {
  if (segment < 0 || static_cast<std::size_t>(segment) >= segmentStart_.size()) return false;
  const std::int64_t first = segmentStart_[static_cast<std::size_t>(segment)];
  const TMicroSegment& all = Entries[1];
  // Refuses when the segment's m values are not all present in entry 1.
  if (first < 0 || first + MicroSegments > static_cast<std::int64_t>(all.Means.size())) return false;
  TMicroSegment& cur = Entries[0];
  // Entry 0 is regrown if it was sized smaller.
  if (static_cast<int>(cur.Means.size()) < MicroSegments) cur.SetSize(MicroSegments, MicroSegments);
  for (int k = 0; k < MicroSegments; ++k) {
    const auto src = static_cast<std::size_t>(first + k);
    const auto dst = static_cast<std::size_t>(k);
    cur.Means[dst] = all.Means[src];
    cur.Maxima[dst] = all.Maxima[src];
    cur.Minima[dst] = all.Minima[src];
    cur.StdDevs[dst] = all.StdDevs[src];
  }
  Summarise(cur, MicroSegments);
  return true;
}

void TEMGAnalysis::Reset() { *this = TEMGAnalysis{}; }

TSummaryTable TEMGAnalysis::SummaryTable() const {
  static const char* const kRows[] = {"Time (%)",    "Minutes",          "Total MS",
                                      "Active MS",   "Active (%)",       "Mean MS ACT",
                                      "SD of MS Means", "Threshold of ACT", "Max of MS Means",
                                      "Min of MS Means"};
  TSummaryTable t;
  // Eleven rows by five columns. Column s+1 shows entry s+2 under the headers Wake, NREMS and
  // REMS. The Total column gets no values here.
  t.Cells.assign(11, std::vector<std::string>(5));
  t.Cells[0] = {"Parameter", "Wake", "NREMS", "REMS", "Total"};
  for (int r = 0; r < 10; ++r) t.Cells[static_cast<std::size_t>(r + 1)][0] = kRows[r];
  if (!Computed) return t;
  for (int s = 0; s < 3; ++s) {
    auto col = static_cast<std::size_t>(s + 1);
    const TMicroSegment& e = Entries[static_cast<std::size_t>(s + 2)];
    // Time and minutes are filled only when some scored time exists.
    if (Counts.TotalMinutes > 0) {
      t.Cells[1][col] = Format("%7.2f", Counts.Percent[s]);
      t.Cells[2][col] = Format("%7.2f", Counts.Minutes[s]);
    }
    t.Cells[3][col] = FormatInt(e.Length);
    if (e.Length <= 0) continue;  // no micro-segments: no statistics
    t.Cells[4][col] = FormatInt(e.ActiveCount);
    t.Cells[5][col] = Format("%7.2f", e.ActivePercent);
    t.Cells[6][col] = Format("%7.2f", e.MeanOfMeans);
    t.Cells[7][col] = Format("%7.2f", e.SDOfMeans);
    t.Cells[8][col] = Format("%7.2f", e.ActivityThreshold);
    t.Cells[9][col] = Format("%7.2f", e.MaxOfMeans);
    t.Cells[10][col] = Format("%7.2f", e.MinOfMeans);
  }
  return t;
}

TResult<TEMGInput> PrepareEMG(const TOpenRecording& rec, int m) {
  // Snapshots path, channel, timing, score bytes and channel models, so the pass needs nothing
  // more from `rec`.
  if (!rec.IsOpen()) return TError("No recording is open", kErrorCaption);
  const TFileConfig& fc = rec.FileConfig();
  const int channel = FindEMGChannel(fc.ADChannels, fc.Info.ADCount);
  if (channel < 0) return TError(kNoEMGChannelText, kErrorCaption);
  TEMGInput in;
  in.Path = rec.RecordingPath();
  in.MicroSegments = m;
  in.Channel = channel;
  in.SegmentLength = rec.SegmentLength();
  in.PageSegments = rec.PageSegments();
  const std::int64_t rate = fc.ADChannels[static_cast<std::size_t>(channel)].SampleRate;
  if (in.SegmentLength < 1 || in.PageSegments < 1 || rate < 1)
    return TError("The recording's segment length or sample rate is not valid", kErrorCaption);
  const std::int64_t segments =
      std::clamp<std::int64_t>(rec.ScoreHeader().SegmentCount, 0, static_cast<std::int64_t>(rec.Score().Segments.size()));
  in.Score.resize(static_cast<std::size_t>(segments));
  for (std::int64_t s = 0; s < segments; ++s)
    in.Score[static_cast<std::size_t>(s)] = rec.Score().Segments[static_cast<std::size_t>(s)].Byte;
  TEMGAnalysis check;
  // A dry Prepare with an empty score checks m against the samples in one segment before any
  // reading.
  if (!check.Prepare(m, {}, in.SegmentLength, rate * in.SegmentLength))
    return TError("A segment of " + std::to_string(rate * in.SegmentLength) + " samples cannot be cut into " +
                      std::to_string(m) + " micro-segments",
                  kErrorCaption);
  in.ADCount = std::max(fc.Info.ADCount, 0);
  // ADTotal is at least ADCount and at most the vector size.
  in.ADTotal = static_cast<std::int32_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(fc.ADChannels.size()), std::max(fc.Info.ADTotal, in.ADCount)));
  for (std::int32_t i = 0; i < in.ADTotal; ++i) in.Model.push_back(ChannelSettings(fc.ADChannels[static_cast<std::size_t>(i)]));
  return in;
}

TResult<TPassEnd> ComputeEMG(const TOpenRecording& rec, int m, TEMGAnalysis& out, TProgress& progress) {
  TResult<TEMGInput> in = PrepareEMG(rec, m);
  if (!in) return in.Error();
  return ComputeEMG(in.Value(), out, progress);
}

TResult<TPassEnd> ComputeEMG(const TEMGInput& in, TEMGAnalysis& out, TProgress& progress) {
  const int m = in.MicroSegments;
  const int channel = in.Channel;
  const std::int32_t L = in.SegmentLength;
  const std::int32_t P = in.PageSegments;
  if (channel < 0 || channel >= in.ADCount || static_cast<std::size_t>(channel) >= in.Model.size())
    return TError(kNoEMGChannelText, kErrorCaption);
  const std::int64_t rate = in.Model[static_cast<std::size_t>(channel)].SampleRate;
  if (L < 1 || P < 1 || rate < 1)
    return TError("The recording's segment length or sample rate is not valid", kErrorCaption);

  // The pass's own reader over the file: its stream, its model, its buffers.
  TFileConfig fc;
  TRecordingConfig block;
  // The pass opens its own TFileConfig, so its reads do not move the window's buffers.
  if (!fc.Open(in.Path, block, TFileConfig::DurationFrom::RecordingBlock))
    return fc.LastError.empty() ? FileRefusal(in.Path, "Cannot open " + in.Path, TFileFault::CannotOpen)
                                : FileRefusal(in.Path, fc.LastError, fc.LastFault);
  // The reopened file must match the snapshot in count, rates and sample types; otherwise the pass
  // refuses.
  bool same = fc.Info.ADCount == in.ADCount && static_cast<std::int64_t>(fc.ADChannels.size()) >= in.ADCount;
  for (std::int32_t i = 0; same && i < in.ADCount; ++i) {
    const TADChannelConfig& a = fc.ADChannels[static_cast<std::size_t>(i)];
    const TADChannelConfig& b = in.Model[static_cast<std::size_t>(i)];
    same = a.SampleRate == b.SampleRate && a.DataType == b.DataType;
  }
  if (!same)
    return TError("Cannot read " + in.Path + ": its channels changed since it was opened", kErrorCaption).At(in.Path);
  // The operation lists and derived channels as the window's model holds them.
  fc.ADChannels.resize(static_cast<std::size_t>(in.ADTotal));
  for (std::int32_t i = 0; i < in.ADTotal; ++i) {
    TADChannelConfig& ch = fc.ADChannels[static_cast<std::size_t>(i)];
    const TADChannelConfig& model = in.Model[static_cast<std::size_t>(i)];
    if (i < in.ADCount) {
      ch.Operations = model.Operations;
      ch.OperationCount = model.OperationCount;
    } else {
      ch = model;
    }
  }
  fc.Info.ADTotal = in.ADTotal;

  const std::span<const std::uint8_t> score(in.Score.data(), in.Score.size());
  const std::int64_t segments = static_cast<std::int64_t>(in.Score.size());
  TEMGAnalysis next;
  next.Channel = channel;
  if (!next.Prepare(m, score, L, rate * L))
    return TError("A segment of " + std::to_string(rate * L) + " samples cannot be cut into " + std::to_string(m) +
                      " micro-segments",
                  kErrorCaption);

  // Each page is read once with two segments on each side, so that operation
  // lists see the same neighbourhood as page loading gives them.
  constexpr std::int64_t kMargin = 2;
  // Buffer span in seconds: L 10 and P 180 give 10 × 184 = 1840.
  const std::int64_t span = L * (P + 2 * kMargin);
  {
    constexpr std::int64_t kMaxWorkBytes = 1LL << 30;
    std::int64_t bytes = 0;
    // A rate outside (0, MaxSampleRate] gets no buffer.
    const auto samples = [&](std::int64_t r) { return r > 0 && r <= RecordingLimits::MaxSampleRate ? r * span : 0; };
    for (const TADChannelConfig& ch : fc.ADChannels)
      bytes += samples(ch.SampleRate) * (ch.DataType == SampleTypeId::Float32 ? 6 : 2);
    for (const TDIChannelConfig& ch : fc.DIChannels) bytes += samples(ch.SampleRate);
    for (const TDOChannelConfig& ch : fc.DOChannels) bytes += samples(ch.SampleRate);
    if (bytes > kMaxWorkBytes)
      return TError("The pages of " + in.Path + " are too large for the EMG analysis (" + std::to_string(bytes) +
                        " bytes)",
                    kErrorCaption);
    try {
      for (std::size_t i = 0; i < fc.ADChannels.size(); ++i) {
        TADChannelConfig& ch = fc.ADChannels[i];
        ch.Samples.assign(static_cast<std::size_t>(samples(ch.SampleRate)), 0);
        if (ch.DataType == SampleTypeId::Float32) ch.FloatSamples.assign(static_cast<std::size_t>(samples(ch.SampleRate)), 0.0f);
      }
      for (TDIChannelConfig& ch : fc.DIChannels) ch.Samples.assign(static_cast<std::size_t>(samples(ch.SampleRate)), 0);
      for (TDOChannelConfig& ch : fc.DOChannels) ch.Samples.assign(static_cast<std::size_t>(samples(ch.SampleRate)), 0);
    } catch (const std::bad_alloc&) {
      return TError("Not enough memory for the EMG analysis of " + in.Path, kErrorCaption);
    }
  }

  // Rounds up: 1000 segments at 180 per page give 6 pages.
  const std::int64_t pages = (segments + P - 1) / P;
  const std::int64_t adTotal = in.ADTotal;
  constexpr std::int64_t kU32 = std::numeric_limits<std::uint32_t>::max();
  for (std::int64_t p = 0; p < pages; ++p) {
    progress.SetTotal(pages);
    progress.SetDone(p);
    if (progress.StopRequested()) return TPassEnd::Stopped;
    const std::int64_t firstSegment = p * P;
    const std::int64_t endSegment = std::min(segments, firstSegment + P);
    // The first page has no left margin, so a segment's offset is always (s − readFrom) × rate ×
    // L. On page 1 with P 180, readFrom is 178 and segment 180 starts two segments in.
    const std::int64_t readFrom = std::max<std::int64_t>(0, firstSegment - kMargin);
    const std::int64_t readTo = endSegment + kMargin;
    const std::int64_t seconds = (readTo - readFrom) * L;
    // ReadDataAt takes 32-bit seconds, so longer offsets are refused.
    if (readFrom * L > kU32 || seconds > kU32) return TError("The recording is too long to read", kErrorCaption);
    fc.LastError.clear();
    const std::int64_t records = fc.ReadDataAt(static_cast<std::uint32_t>(readFrom * L),
                                               static_cast<std::uint32_t>(seconds), 0);
    if (!fc.LastError.empty())
      return FileRefusal(in.Path, "Cannot read " + in.Path + ": " + fc.LastError, fc.LastFault);
    // Seconds actually read. The rest of each recording channel is zeroed so that samples from the
    // previous page never reach the operations.
    const std::int64_t filled =
        std::min(seconds, records * static_cast<std::int64_t>(std::max<std::uint32_t>(fc.Info.RecordDuration, 1)));
    for (std::int64_t i = 0; i < adTotal; ++i) {
      TADChannelConfig& ch = fc.ADChannels[static_cast<std::size_t>(i)];
      const std::int64_t r = std::max<std::int64_t>(ch.SampleRate, 0);
      const auto from = static_cast<std::size_t>(std::min<std::int64_t>(r * filled, static_cast<std::int64_t>(ch.Samples.size())));
      const auto to = static_cast<std::size_t>(std::min<std::int64_t>(r * seconds, static_cast<std::int64_t>(ch.Samples.size())));
      if (from < to && i < in.ADCount) std::fill(ch.Samples.begin() + static_cast<std::ptrdiff_t>(from),
                                                 ch.Samples.begin() + static_cast<std::ptrdiff_t>(to), 0);
    }
    for (std::int64_t i = in.ADCount; i < adTotal; ++i) {
      TADChannelConfig& ch = fc.ADChannels[static_cast<std::size_t>(i)];
      // Derived channels are recopied from their source on each page, before the operations run; a
      // channel naming itself is skipped.
      if (!ch.Derived || ch.SourceChannel < 0 || ch.SourceChannel >= adTotal || ch.SourceChannel == i) continue;
      const std::int64_t r = std::max<std::int64_t>(ch.SampleRate, 0);
      ch.CopySamples(fc.ADChannels[static_cast<std::size_t>(ch.SourceChannel)], 0, r * seconds);
    }
    for (std::int64_t i = 0; i < adTotal; ++i) {
      const TADChannelConfig& ch = fc.ADChannels[static_cast<std::size_t>(i)];
      if (ch.OperationCount <= 0) continue;
      const std::int64_t r = std::max<std::int64_t>(ch.SampleRate, 0);
      // Operations run in channel order over the whole read span.
      ApplyChannelOperations(fc.ADChannels, static_cast<int>(i), 0, r * seconds);
    }
    const std::int16_t* base = fc.ADChannels[static_cast<std::size_t>(channel)].Samples.data();
    for (std::int64_t s = firstSegment; s < endSegment; ++s)
      next.AddSegment(s, score[static_cast<std::size_t>(s)], base + (s - readFrom) * rate * L);
  }
  progress.SetDone(pages);
  if (progress.StopRequested()) return TPassEnd::Stopped;
  next.Finish();
  // `out` is assigned only here, so a stop or an error leaves it unchanged.
  out = std::move(next);
  return TPassEnd::Completed;
}

}  // namespace morvane
