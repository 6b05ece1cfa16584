#include "core/scoring/AutoScore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "core/common/FileUtil.h"
#include "core/common/Processors.h"
#include "core/common/WorkerCrew.h"
#include "core/recording/ChOperation.h"
#include "core/scoring/OpenRecording.h"

namespace morvane {

namespace {

// Bytes of data records read at a time in pass 1 (whole records, at least one).
constexpr std::int64_t kAutoScoreBlockBytes = std::int64_t{1} << 20;
// Pass 1 measures on up to kAutoScoreMaxThreads threads, each taking at least
// kMinPartSegments consecutive segments.
constexpr std::int64_t kAutoScoreMaxThreads = 16;
constexpr std::int64_t kMinPartSegments = 720;
// Pass 2 calls a segment Wake when more than five sub-window maxima lie above
// 1.5 x the NREMS maximum level.
constexpr std::int64_t kPassTwoMaxima = 6;
// Samples of one segment beyond which a channel takes no part (its work
// buffer would exceed 256 MB).
constexpr std::int64_t kMaxSegmentSamples = std::int64_t{1} << 27;

inline int Low16(int v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

// The measuring loops are compiled for AVX2 and for the base instruction set,
// picked when the program loads (integer arithmetic: the same results).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define MEASURE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MEASURE_CLONES
#endif

// One envelope sample from the raw samples x[j-4] .. x[j] (see AutoScoreEnvelope).
inline std::int16_t EnvelopeAt(int x4, int x3, int x2, int x1, int x0) {
  const int sum = Low16(x0 - x1) + Low16(x1 - x2) + Low16(x2 - x3) + Low16(x3 - x4);
  const int y = Low16(sum >= 0 ? sum : sum + 1);  // +0.5, truncated toward zero
  return static_cast<std::int16_t>(Low16(y < 0 ? -y : y));
}

// Samples per block of the envelope's main loop.
constexpr std::int64_t kEnvelopeBlock = 1024;

// Samples within -16384 .. 16383 are "quiet": no first difference of two of
// them wraps and the sum of four differences, x[j] - x[j - 4], fits 16 bits,
// so the envelope of quiet samples can be formed in 16-bit arithmetic.
constexpr std::int16_t kQuietLow = -16384;
constexpr std::int16_t kQuietHigh = 16383;

// The envelope of one sample from quiet samples a = x[j] and b = x[j - 4].
inline std::int16_t QuietEnvelopeAt(std::int16_t a, std::int16_t b) {
  const auto t = static_cast<std::int16_t>(a - b);
  const auto y = static_cast<std::int16_t>(t + (t < 0 ? 1 : 0));
  return static_cast<std::int16_t>(y < 0 ? -y : y);
}

// True when every sample of x[0, n) is quiet.
MEASURE_CLONES bool Quiet(const std::int16_t* x, std::int64_t n) {
  std::int16_t lo = 0, hi = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    lo = std::min(lo, x[i]);
    hi = std::max(hi, x[i]);
  }
  return lo >= kQuietLow && hi <= kQuietHigh;
}

// EnvelopeAt for j in [from, to) over quiet samples.
void QuietEnvelope(const std::int16_t* x, std::int64_t from, std::int64_t to, std::int16_t* out) {
  for (std::int64_t j = from; j < to; ++j) out[j] = QuietEnvelopeAt(x[j], x[j - 4]);
}

// Maximum, minimum and sum of x[0, n) folded into mx, mn and sum (n at most
// one sub-window, 50001 samples, so a 32-bit sum holds).
inline void WindowStats(const std::int16_t* x, std::int64_t n, std::int16_t& mx, std::int16_t& mn,
                        std::int32_t& sum) {
  std::int16_t rmx = mx, rmn = mn;
  std::int32_t rsum = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    rmx = std::max(rmx, x[i]);
    rmn = std::min(rmn, x[i]);
    rsum += x[i];
  }
  mx = rmx;
  mn = rmn;
  sum += rsum;
}

// True when `samples` hold a segment at `rate` and `L` and the tables have
// room for its sub-windows.
bool MeasureFits(std::int64_t samples, std::int32_t rate, std::int32_t L, std::span<float> subMeans,
                 std::span<float> subMaxima) {
  if (rate < 2 || L < 1) return false;
  const std::int64_t windows = 2 * std::int64_t{L};
  return samples >= std::int64_t{rate} * L && static_cast<std::int64_t>(subMeans.size()) >= windows &&
         static_cast<std::int64_t>(subMaxima.size()) >= windows;
}

// The sub-window tables and segment measures of one segment; stats(from, n,
// mx, mn, sum) folds the envelope samples [from, from + n) of the segment
// into mx, mn and sum.
template <typename Stats>
inline void MeasureWindows(std::int32_t rate, std::int32_t L, Stats stats, std::span<float> subMeans,
                           std::span<float> subMaxima, TSegmentMeasure& out) {
  const std::int64_t m = std::int64_t{rate} * L;
  const std::int64_t windows = 2 * std::int64_t{L};
  const std::int64_t h = rate / 2;
  std::int16_t segMax = std::numeric_limits<std::int16_t>::min();
  std::int16_t segMin = std::numeric_limits<std::int16_t>::max();
  std::int64_t total = 0;
  for (std::int64_t d = 0; d < windows; ++d) {
    // Sub-window d: maximum over [a, a + h), mean over [a, e); the mean
    // windows tile the segment exactly.
    const std::int64_t a = d * rate / 2;
    const std::int64_t e = (d + 1) * rate / 2;
    std::int16_t mx = std::numeric_limits<std::int16_t>::min();
    std::int16_t mn = std::numeric_limits<std::int16_t>::max();
    std::int32_t sum = 0;
    stats(a, h, mx, mn, sum);
    std::int16_t rest = mx;
    stats(a + h, e - a - h, rest, mn, sum);  // empty for even rates
    subMaxima[static_cast<std::size_t>(d)] = static_cast<float>(mx);
    subMeans[static_cast<std::size_t>(d)] =
        static_cast<float>(std::trunc(static_cast<double>(sum) / static_cast<double>(e - a)));
    segMax = std::max(segMax, rest);
    segMin = std::min(segMin, mn);
    total += sum;
  }
  out.SegmentMean = static_cast<float>(static_cast<double>(total) / static_cast<double>(m));
  out.SegmentMax = static_cast<float>(segMax);
  out.SegmentMin = static_cast<float>(segMin);
  JudgeSegment(subMeans.first(static_cast<std::size_t>(windows)), subMaxima.first(static_cast<std::size_t>(windows)),
               out);
}

void SetState(TOpenRecording& rec, std::int64_t s, int state) {
  rec.MutableScore().Segments[static_cast<std::size_t>(s)].SetState(state);
}

int StateOf(const TOpenRecording& rec, std::int64_t s) {
  return rec.Score().Segments[static_cast<std::size_t>(s)].State();
}

// Pass 1 for one channel: raw samples in, segment statistics and verdicts
// out, segment after segment in recording order.
struct ChannelRun {
  TADChannelConfig* Channel = nullptr;
  TChannelResults* Results = nullptr;  // the channel's AutoScoreSegments
  TAutoScoreState::TChannel* Out = nullptr;
  std::int32_t Rate = 0;
  std::int32_t SegmentLength = 0;
  std::int64_t SegmentSamples = 0;  // m = rate x L
  // The raw samples of the segment being filled after the 4 before it
  // (zeros before the recording's start).
  std::vector<std::int16_t> Raw;
  std::vector<std::int16_t> Envelope;  // work buffer for loud segments
  std::vector<float> SubMeans;         // the segment's sub-window tables, 2 x L each
  std::vector<float> SubMaxima;
  std::vector<float> Ranked;           // work copy of SubMaxima
  std::int64_t Skip = 0;               // samples before the first segment: history only
  std::int64_t Fill = 0;
  std::int64_t Done = 0;               // next segment to measure
};

void FinishSegment(ChannelRun& run) {
  const auto s = static_cast<std::size_t>(run.Done);
  const auto windows = static_cast<std::int64_t>(run.SubMaxima.size());
  const TSegmentMeasure m =
      MeasureRawSegment(run.Raw, run.Rate, run.SegmentLength, run.SubMeans, run.SubMaxima, run.Envelope);
  run.Out->Pass1Wake[s] = m.Wake ? 1 : 0;
  float sixth = -std::numeric_limits<float>::infinity();
  if (windows >= kPassTwoMaxima) {
    run.Ranked = run.SubMaxima;
    std::nth_element(run.Ranked.begin(), run.Ranked.begin() + (kPassTwoMaxima - 1), run.Ranked.end(),
                     std::greater<float>());
    sixth = run.Ranked[kPassTwoMaxima - 1];
  }
  run.Out->SixthLargestSubMax[s] = sixth;

  using R = TADChannelConfig::TChAutoScore;
  auto& v = run.Results->AutoScoreSegments[s].Values;
  const std::int64_t kept = std::min<std::int64_t>(windows, R::SubWindowCount);
  for (std::int64_t d = 0; d < kept; ++d) {
    v[static_cast<std::size_t>(R::SubMeans + d)] = run.SubMeans[static_cast<std::size_t>(d)];
    v[static_cast<std::size_t>(R::SubMaxima + d)] = run.SubMaxima[static_cast<std::size_t>(d)];
  }
  v[R::SegmentMean] = m.SegmentMean;
  v[R::SegmentMax] = m.SegmentMax;
  v[R::SegmentMin] = m.SegmentMin;
  ++run.Done;
  // The last 4 raw samples lead the next segment.
  std::copy(run.Raw.end() - 4, run.Raw.end(), run.Raw.begin());
}

// Feeds n raw samples to the channel's run; stops after segment `limit` - 1.
void Feed(ChannelRun& run, const std::int16_t* x, std::int64_t n, std::int64_t limit) {
  std::int64_t pos = 0;
  if (run.Skip > 0) {
    // Samples before the first segment only lead it: the last 4 are kept.
    const std::int64_t k = std::min(n, run.Skip);
    for (std::int64_t i = std::max<std::int64_t>(0, k - 4); i < k; ++i) {
      std::copy(run.Raw.begin() + 1, run.Raw.begin() + 4, run.Raw.begin());
      run.Raw[3] = x[i];
    }
    run.Skip -= k;
    pos = k;
  }
  while (pos < n && run.Done < limit) {
    const std::int64_t k = std::min(n - pos, run.SegmentSamples - run.Fill);
    std::copy(x + pos, x + pos + k, run.Raw.begin() + 4 + run.Fill);
    run.Fill += k;
    pos += k;
    if (run.Fill == run.SegmentSamples) {
      FinishSegment(run);
      run.Fill = 0;
    }
  }
}

std::string ChannelName(const TADChannelConfig& ch, std::size_t index) {
  std::string name = "channel " + IntToText(static_cast<long long>(index) + 1);
  const std::string label = ch.LabelText();
  if (!label.empty()) name += " (" + label + ")";
  return name;
}

// Pages of P segments holding `segments` segments.
std::int32_t PagesFor(std::int64_t segments, std::int64_t P) {
  if (segments <= 0 || P <= 0) return 0;
  return static_cast<std::int32_t>((segments + P - 1) / P);
}

void ApplyPage(TOpenRecording& rec, TAutoScoreState& st, std::int32_t page) {
  rec.GoToSegment(static_cast<std::int32_t>(std::int64_t{page} * rec.PageSegments()));
  AutoScorePage(rec, st);
}

// Where each analog input's samples lie in a data record. Records hold the
// analog inputs' samples, then the digital inputs' and outputs' bytes, the
// analog outputs' samples and a closing byte when the file has one; the
// layout is used only when these parts add up to the model's record size.
struct RecordLayout {
  bool Valid = false;
  std::vector<std::int64_t> AdOffset;  // bytes from the record's start
};

RecordLayout LayoutOf(const TFileConfig& fc) {
  RecordLayout layout;
  const std::int64_t d = fc.Info.RecordDuration;
  const std::size_t ad = std::min(fc.ADChannels.size(), static_cast<std::size_t>(std::max(fc.Info.ADCount, 0)));
  std::int64_t off = 0;
  for (std::size_t i = 0; i < ad; ++i) {
    const TADChannelConfig& c = fc.ADChannels[i];
    layout.AdOffset.push_back(off);
    if (c.HasSamples()) off += std::int64_t{c.SampleRate} * d * c.SampleBytes();
  }
  for (const TDIChannelConfig& c : fc.DIChannels) off += std::int64_t{c.SampleRate} * d;
  for (const TDOChannelConfig& c : fc.DOChannels) off += std::int64_t{c.SampleRate} * d;
  for (const TDAChannelConfig& c : fc.DAChannels) off += std::int64_t{c.SampleRate} * d * 2;
  if (fc.Info.HasMarkerByte || fc.Info.ExtraByteFlag) off += 1;
  layout.Valid = d > 0 && fc.RecordSize64 > 0 && off == fc.RecordSize64;
  return layout;
}

// What the parts of pass 1 share (read only while they run).
struct PassOneInput {
  File* Stream = nullptr;
  RecordLayout Layout;
  std::int64_t DataStart = 0;    // offset of the first data record
  std::int64_t RecordBytes = 0;
  std::int64_t Records = 0;      // records in the file
  std::int64_t RecordSeconds = 0;
  std::int32_t SegmentLength = 0;
  std::int32_t SubWindows = 0;
  TProgress* Progress = nullptr;  // advanced by the segments measured; polled for a stop
  std::vector<TChannelResults*> Results;  // per channel of st.Channels
};

// One part of pass 1: the segments [First, End).
struct PassOnePart {
  std::int64_t First = 0, End = 0;
  std::int64_t Measured = 0;      // segments measured from First on
  std::int64_t FailedRecord = -1; // the record that could not be read (-1: none)
  std::string Error;              // why the part stopped otherwise
  bool Stopped = false;           // a stop was asked
};

// Measures the segments of `part` for every channel of st.Channels: reads the
// records that hold them (and the 4 seconds before, for the envelope's first
// samples) in blocks of about kAutoScoreBlockBytes, in order. Writes only the
// elements of the segments of the part.
void MeasurePart(const PassOneInput& in, TAutoScoreState& st, std::vector<TADChannelConfig>& channels,
                 PassOnePart& part) {
  const std::int64_t d = in.RecordSeconds;
  const std::int64_t L = in.SegmentLength;
  const std::int64_t startSecond = part.First * L;
  const std::int64_t startRecord = startSecond >= 4 ? (startSecond - 4) / d : 0;
  const std::int64_t endRecord = std::min(in.Records, (part.End * L + d - 1) / d);

  std::int64_t longestRun = 0;
  std::vector<ChannelRun> runs(st.Channels.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    ChannelRun& run = runs[i];
    run.Out = &st.Channels[i];
    run.Channel = &channels[static_cast<std::size_t>(run.Out->Index)];
    run.Results = in.Results[i];
    run.Rate = run.Channel->SampleRate;
    run.SegmentLength = in.SegmentLength;
    run.SegmentSamples = std::int64_t{run.Rate} * L;
    run.Raw.assign(static_cast<std::size_t>(run.SegmentSamples + 4), 0);
    run.Envelope.assign(static_cast<std::size_t>(run.SegmentSamples), 0);
    run.SubMeans.assign(static_cast<std::size_t>(in.SubWindows), 0.0f);
    run.SubMaxima.assign(static_cast<std::size_t>(in.SubWindows), 0.0f);
    run.Done = part.First;
    run.Skip = (startSecond - startRecord * d) * run.Rate;
    longestRun = std::max(longestRun, std::int64_t{run.Rate} * d);
  }

  // int16 storage keeps every run that starts at an even offset aligned; the
  // others are copied out first. A record is never larger than the file.
  const std::int64_t perBlock = std::max<std::int64_t>(1, kAutoScoreBlockBytes / in.RecordBytes);
  const auto blockSamples =
      static_cast<std::size_t>((std::min(perBlock, std::max<std::int64_t>(endRecord - startRecord, 1)) * in.RecordBytes + 1) / 2);
  const auto block = std::make_unique_for_overwrite<std::int16_t[]>(blockSamples);
  const auto* bytes = reinterpret_cast<const unsigned char*>(block.get());
  std::vector<std::int16_t> aligned(static_cast<std::size_t>(longestRun));
  std::int64_t reported = part.First;

  for (std::int64_t first = startRecord; first < endRecord;) {
    const std::int64_t want = std::min(perBlock, endRecord - first);
    // Whole records only; a short read ends the part after them.
    const std::int64_t n = static_cast<std::int64_t>(ReadAt(in.Stream->get(), in.DataStart + first * in.RecordBytes,
                                                            block.get(), static_cast<std::size_t>(want * in.RecordBytes))) /
                           in.RecordBytes;
    if (n < want) part.FailedRecord = first + n;
    for (std::int64_t r = 0; r < n; ++r) {
      for (ChannelRun& run : runs) {
        const std::int64_t off = r * in.RecordBytes + in.Layout.AdOffset[static_cast<std::size_t>(run.Out->Index)];
        const std::int64_t count = std::int64_t{run.Rate} * d;
        const std::int16_t* x = block.get() + off / 2;
        if (off % 2 != 0) {
          std::memcpy(aligned.data(), bytes + off, static_cast<std::size_t>(count) * sizeof(std::int16_t));
          x = aligned.data();
        }
        Feed(run, x, count, part.End);
      }
    }
    if (in.Progress) {
      std::int64_t now = part.End;
      for (const ChannelRun& run : runs) now = std::min(now, run.Done);
      in.Progress->Advance(now - reported);
      reported = now;
      if (in.Progress->StopRequested()) {
        part.Stopped = true;
        break;
      }
    }
    if (n < want) break;
    first += n;
  }
  std::int64_t done = part.End;
  for (const ChannelRun& run : runs) done = std::min(done, run.Done);
  part.Measured = done - part.First;
}

// MeasurePart that never throws (it runs on the crew's threads): a failure ends
// the part where it happened.
void MeasurePartSafely(const PassOneInput& in, TAutoScoreState& st, std::vector<TADChannelConfig>& channels,
                       PassOnePart& part) noexcept {
  try {
    MeasurePart(in, st, channels, part);
  } catch (const std::exception& e) {
    part.Measured = 0;
    part.Error = e.what();
  }
}

// Pass 1: every segment of [0, planned) is measured, then the verdicts are
// applied page by page with a progress line for each. The measuring is split
// into parts of consecutive segments, each reading its own records, run side
// by side on up to `threads` threads (the caller's included). Sets
// st.ScoredEnd to the segments measured without a gap (fewer than planned
// when some records could not be read).
void RunPass1(TOpenRecording& rec, TAutoScoreState& st, MessageSink& sink, std::int64_t planned, int threads,
              TProgress* progress) {
  st.AutoScorePass = 1;
  st.NremsCount = 0;
  st.NremsMeanSum = st.NremsMaxSum = 0.0;
  st.ScoredEnd = 0;
  st.Pages = 0;
  TFileConfig& fc = rec.MutableFileConfig();
  const std::int64_t P = rec.PageSegments();
  PassOneInput in;
  in.Stream = &fc.File;
  in.Layout = LayoutOf(fc);
  in.DataStart = fc.DataStart64 + fc.HeaderSize64;
  in.RecordBytes = fc.RecordSize64;
  in.Records = fc.RecordCount64;
  in.RecordSeconds = fc.Info.RecordDuration;
  in.SegmentLength = st.SegmentLength;
  in.SubWindows = st.SubWindows;
  in.Progress = progress;
  if (st.Channels.empty() || planned <= 0 || in.RecordSeconds <= 0 || P <= 0) return;
  if (!in.Layout.Valid || !fc.File.IsOpen()) {
    st.Error = TError("Auto Scoring: the data records of " + rec.RecordingPath() + " cannot be read", kErrorCaption)
                   .At(rec.RecordingPath());
    return;
  }
  for (TAutoScoreState::TChannel& out : st.Channels) {
    out.Pass1Wake.assign(static_cast<std::size_t>(planned), 0);
    out.SixthLargestSubMax.assign(static_cast<std::size_t>(planned), 0.0f);
    // Sized here, before the parts start: they write only their own segments.
    TChannelResults& r = rec.MutableResults().Channel(out.Index);
    if (static_cast<std::int64_t>(r.AutoScoreSegments.size()) < planned)
      r.AutoScoreSegments.resize(static_cast<std::size_t>(planned));
    in.Results.push_back(nullptr);
  }

  for (std::size_t i = 0; i < st.Channels.size(); ++i) in.Results[i] = &rec.MutableResults().Channel(st.Channels[i].Index);

  // The parts: equal runs of segments, none shorter than kMinPartSegments
  // unless the caller asked for a number of threads.
  std::int64_t count = 1;
#if MORVANE_POSITIONAL_READS
  if (threads > 0) {
    count = threads;
  } else {
    const std::int64_t cores = UsableProcessors();
    count = std::min<std::int64_t>({kAutoScoreMaxThreads, cores, planned / kMinPartSegments});
  }
#endif
  count = std::clamp<std::int64_t>(count, 1, planned);
  std::vector<PassOnePart> parts(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    parts[static_cast<std::size_t>(i)].First = planned * i / count;
    parts[static_cast<std::size_t>(i)].End = planned * (i + 1) / count;
  }
  {
    // The parts never throw (MeasurePartSafely); each writes only its own segments.
    const std::unique_ptr<TWorkerCrew> crew = TWorkerCrew::Make(static_cast<int>(parts.size()) - 1);
    crew->Run([&](int, std::int64_t i) { MeasurePartSafely(in, st, fc.ADChannels, parts[static_cast<std::size_t>(i)]); },
              static_cast<std::int64_t>(parts.size()));
  }

  for (const PassOnePart& part : parts)
    if (part.Stopped) {
      st.Stopped = true;
      return;
    }
  std::int64_t measured = 0;
  for (const PassOnePart& part : parts) {
    measured = part.First + part.Measured;
    if (part.Measured < part.End - part.First) {
      // A read that failed ends the run: nothing of it is kept or written.
      const std::string second = IntToText(measured * in.SegmentLength);
      const std::string& path = rec.RecordingPath();
      if (!part.Error.empty())
        st.Error = TError("Auto Scoring stopped at second " + second + " of " + path + ": " + part.Error, kErrorCaption);
      else
        st.Error = TError("Auto Scoring stopped: data record " +
                              IntToText((part.FailedRecord >= 0 ? part.FailedRecord
                                                                : measured * in.SegmentLength / in.RecordSeconds) +
                                        1) +
                              " of " + path + " could not be read (second " + second + ")",
                          kErrorCaption);
      st.Error.At(path);
      return;
    }
  }
  st.ScoredEnd = static_cast<std::int32_t>(measured);
  st.Pages = PagesFor(measured, P);
  for (std::int32_t page = 0; page < st.Pages; ++page) {
    ApplyPage(rec, st, page);
    sink.Status(AutoScoreProgressText(page));
  }
}

}  // namespace

void InstallAutoScoreOperations(TADChannelConfig& channel) {
  channel.Operations.assign(2, TChOperation{});
  channel.Operations[0].Code = ChOp::Derivative;
  channel.Operations[0].Parameter = 1.0;
  channel.Operations[0].SetDescription("dV/dt");
  channel.Operations[1].Code = ChOp::Integral;
  channel.Operations[1].Parameter = 4.0;
  channel.Operations[1].SetDescription("Integral by 4 samples");
  channel.OperationCount = 2;
}

void AutoScoreEnvelope(const std::int16_t* x, std::int64_t n, std::array<std::int16_t, 4>& history,
                       std::int16_t* out) {
  if (n <= 0) return;
  // The first four outputs reach back into the history.
  std::int16_t head[8] = {history[0], history[1], history[2], history[3], 0, 0, 0, 0};
  const std::int64_t lead = std::min<std::int64_t>(n, 4);
  for (std::int64_t j = 0; j < lead; ++j) head[4 + j] = x[j];
  for (std::int64_t j = 0; j < lead; ++j)
    out[j] = EnvelopeAt(head[j], head[j + 1], head[j + 2], head[j + 3], head[j + 4]);
  for (std::int64_t b = 4; b < n; b += kEnvelopeBlock) {
    const std::int64_t e = std::min(n, b + kEnvelopeBlock);
    if (Quiet(x + b - 4, e - b + 4))
      QuietEnvelope(x, b, e, out);
    else
      for (std::int64_t j = b; j < e; ++j) out[j] = EnvelopeAt(x[j - 4], x[j - 3], x[j - 2], x[j - 1], x[j]);
  }
  // The last four raw samples seen.
  if (n >= 4) {
    for (int k = 0; k < 4; ++k) history[static_cast<std::size_t>(k)] = x[n - 4 + k];
  } else {
    for (int k = 0; k < 4; ++k) history[static_cast<std::size_t>(k)] = head[n + k];
  }
}

TSegmentMeasure MeasureSegment(std::span<const std::int16_t> env, std::int32_t rate, std::int32_t L,
                               std::span<float> subMeans, std::span<float> subMaxima) {
  TSegmentMeasure out;
  if (!MeasureFits(static_cast<std::int64_t>(env.size()), rate, L, subMeans, subMaxima)) return out;
  const std::int16_t* p = env.data();
  MeasureWindows(
      rate, L,
      [p](std::int64_t from, std::int64_t n, std::int16_t& mx, std::int16_t& mn, std::int32_t& sum) {
        WindowStats(p + from, n, mx, mn, sum);
      },
      subMeans, subMaxima, out);
  return out;
}

MEASURE_CLONES TSegmentMeasure MeasureRawSegment(std::span<const std::int16_t> raw, std::int32_t rate, std::int32_t L,
                                  std::span<float> subMeans, std::span<float> subMaxima,
                                  std::span<std::int16_t> envelope) {
  TSegmentMeasure out;
  if (!MeasureFits(static_cast<std::int64_t>(raw.size()) - 4, rate, L, subMeans, subMaxima)) return out;
  const std::int64_t m = std::int64_t{rate} * L;
  if (Quiet(raw.data(), m + 4)) {
    // The envelope of quiet samples, formed as it is read.
    const std::int16_t* x = raw.data() + 4;
    MeasureWindows(
        rate, L,
        [x](std::int64_t from, std::int64_t n, std::int16_t& mx, std::int16_t& mn, std::int32_t& sum) {
          std::int16_t rmx = mx, rmn = mn;
          std::int32_t rsum = 0;
          for (std::int64_t j = from; j < from + n; ++j) {
            const std::int16_t r = QuietEnvelopeAt(x[j], x[j - 4]);
            rmx = std::max(rmx, r);
            rmn = std::min(rmn, r);
            rsum += r;
          }
          mx = rmx;
          mn = rmn;
          sum += rsum;
        },
        subMeans, subMaxima, out);
    return out;
  }
  if (static_cast<std::int64_t>(envelope.size()) < m) return out;
  std::array<std::int16_t, 4> history = {raw[0], raw[1], raw[2], raw[3]};
  AutoScoreEnvelope(raw.data() + 4, m, history, envelope.data());
  return MeasureSegment(envelope.first(static_cast<std::size_t>(m)), rate, L, subMeans, subMaxima);
}

void JudgeSegment(std::span<const float> subMeans, std::span<const float> subMaxima, TSegmentMeasure& out) {
  out.A5 = out.A4 = out.A3 = out.B5 = out.B4 = out.B3 = 0;
  out.Wake = false;
  const std::size_t windows = std::min(subMeans.size(), subMaxima.size());
  if (windows == 0) return;
  float q = subMaxima[0];
  for (std::size_t d = 1; d < windows; ++d) q = std::min(q, subMaxima[d]);
  out.SmallestSubMax = q;
  const double mean = out.SegmentMean;
  for (std::size_t d = 0; d < windows; ++d) {
    const double sm = subMaxima[d];
    const double mu = subMeans[d];
    out.A5 += sm > 5.0 * q ? 1 : 0;
    out.A4 += sm > 4.0 * q ? 1 : 0;
    out.A3 += sm > 3.0 * q ? 1 : 0;
    out.B5 += mu > 5.0 * mean ? 1 : 0;
    out.B4 += mu > 4.0 * mean ? 1 : 0;
    out.B3 += mu > 3.0 * mean ? 1 : 0;
  }
  out.Wake = out.A5 > 1 || out.A4 > 2 || out.A3 > 3 || out.B5 > 1 || out.B4 > 2 || out.B3 > 3;
}

std::string AutoScoreProgressText(std::int32_t page) {
  return "Please wait. Auto Scoring: working on hour " + IntToText(page / 3 + 1);
}

void AutoScorePage(TOpenRecording& rec, TAutoScoreState& st) {
  const std::int64_t P = rec.PageSegments();
  const std::int64_t start = rec.CurrentSegment();
  if (P <= 0 || start < 0) return;
  const std::int64_t end = std::min<std::int64_t>(start + P, st.ScoredEnd);
  if (start >= end) return;
  // The neighbour rule reads segment end (one past the last scored).
  if (static_cast<std::int64_t>(rec.Score().Segments.size()) < end + 1)
    rec.MutableScore().Segments.resize(static_cast<std::size_t>(end + 1));
  const double maxLevel = 1.5 * st.NremsMaxLevel;
  const double meanLevel = 1.2 * st.NremsMeanLevel;

  auto neighbourRule = [&](std::int64_t s) {
    if (s > 0 && StateOf(rec, s - 1) == StateWake && StateOf(rec, s + 1) == StateWake) SetState(rec, s, StateWake);
  };

  using R = TADChannelConfig::TChAutoScore;
  for (TAutoScoreState::TChannel& c : st.Channels) {
    if (c.Index < 0 || static_cast<std::size_t>(c.Index) >= rec.FileConfig().ADChannels.size()) continue;
    const TChannelResults* ch = rec.Results().FindChannel(c.Index);
    if (!ch) continue;
    // Statistics exist for the segments pass 1 measured.
    const std::int64_t stop =
        std::min<std::int64_t>({end, static_cast<std::int64_t>(ch->AutoScoreSegments.size()),
                                static_cast<std::int64_t>(c.Pass1Wake.size()),
                                static_cast<std::int64_t>(c.SixthLargestSubMax.size())});
    for (std::int64_t s = start; s < stop; ++s) {
      const auto& v = ch->AutoScoreSegments[static_cast<std::size_t>(s)].Values;
      switch (st.AutoScorePass) {
        case 1:
          if (c.Pass1Wake[static_cast<std::size_t>(s)] != 0) {
            SetState(rec, s, StateWake);
          } else {
            SetState(rec, s, StateNREMS);
            ++st.NremsCount;
            st.NremsMaxSum += v[R::SegmentMax];
            st.NremsMeanSum += v[R::SegmentMean];
          }
          break;
        case 2:
          // More than five sub-window maxima above the level.
          if (static_cast<double>(c.SixthLargestSubMax[static_cast<std::size_t>(s)]) > maxLevel)
            SetState(rec, s, StateWake);
          if (static_cast<double>(v[R::SegmentMean]) > meanLevel) SetState(rec, s, StateWake);
          neighbourRule(s);
          break;
        case 3:
          neighbourRule(s);
          break;
        default:
          break;
      }
    }
  }
  // The automatic state (bits 4-7) mirrors the state of every segment scored.
  if (!st.Channels.empty()) {
    for (std::int64_t s = start; s < end; ++s) {
      TScoreSegment& seg = rec.MutableScore().Segments[static_cast<std::size_t>(s)];
      seg.Byte = static_cast<std::uint8_t>((seg.Byte & 0x0F) | ((seg.Byte & 0x0F) << 4));
    }
  }
}

std::string AutoScoreChannelRefusal(const TFileConfig& fc, int kind, const std::string& what) {
  const std::size_t adTotal = std::min(
      fc.ADChannels.size(), static_cast<std::size_t>(std::max({fc.Info.ADTotal, fc.Info.ADCount, 0})));
  for (std::size_t i = 0; i < adTotal; ++i)
    if (fc.ADChannels[i].ChannelType == kind) return {};
  const std::string kindName = kind == ChannelTypeId::PZA   ? "piezo (PZA)"
                               : kind == ChannelTypeId::EMG ? "EMG"
                                                            : "type " + std::to_string(kind);
  return "This recording has no " + kindName + " channel: " + what + " cannot score it.";
}

TAutoScoreState AutoScore(TOpenRecording& rec, int kind, MessageSink& sink, const TAutoScorePassHook& afterPass,
                          const TAutoScoreOptions& options) {
  TAutoScoreState st;
  if (!rec.IsOpen()) return st;
  // Nothing is scored while the scores cannot be stored (the keys' refusal).
  if (TStatus may = rec.MayWriteScores(); !may) {
    st.Error = may.Error();
    return st;
  }
  TFileConfig& fc = rec.MutableFileConfig();
  const std::int64_t L = rec.ScoreHeader().SegmentLength;
  const std::int64_t P = rec.PageSegments();
  const std::int64_t W = std::max<std::int32_t>(rec.ScoreHeader().SegmentCount, 0);

  if (L > 0 && P > 0) {
    st.SegmentLength = static_cast<std::int32_t>(L);
    st.SubWindows = static_cast<std::int32_t>(2 * L);

    // The score vector holds the whole window (and the byte after it, which
    // the neighbour rule reads), however long.
    const std::int64_t need = std::max(TOpenRecording::kMinScoreSegments, W + P);
    if (static_cast<std::int64_t>(rec.Score().Segments.size()) < need)
      rec.MutableScore().Segments.resize(static_cast<std::size_t>(need));

    // The operation list of every channel of the kind; the recorded ones with
    // 16-bit samples take part.
    const std::size_t adCount =
        std::min(fc.ADChannels.size(), static_cast<std::size_t>(std::max(fc.Info.ADCount, 0)));
    const std::size_t adTotal =
        std::max(adCount, std::min(fc.ADChannels.size(), static_cast<std::size_t>(std::max(fc.Info.ADTotal, 0))));
    // What a stop puts back.
    const std::vector<TScoreSegment> savedScore(rec.Score().Segments.begin(), rec.Score().Segments.end());
    std::vector<std::pair<std::size_t, std::pair<std::vector<TChOperation>, std::int32_t>>> savedOperations;
    for (std::size_t i = 0; i < adTotal; ++i) {
      TADChannelConfig& ch = fc.ADChannels[i];
      if (ch.ChannelType != kind) continue;
      savedOperations.push_back({i, {ch.Operations, ch.OperationCount}});
      const bool recorded = i < adCount;
      if (recorded && ch.DataType == SampleTypeId::Float32) {
        sink.Status("Auto Scoring: " + ChannelName(ch, i) + " holds 32-bit float samples and is left out");
        continue;
      }
      if (recorded && ch.DataType != SampleTypeId::Int16) {
        sink.Status("Auto Scoring: " + ChannelName(ch, i) + " has no samples and is left out");
        continue;
      }
      InstallAutoScoreOperations(ch);
      if (!recorded) continue;  // derived channels show the result but do not score
      if (ch.SampleRate < 2) {
        sink.Status("Auto Scoring: " + ChannelName(ch, i) +
                    " has fewer than 2 samples a second and is left out");
        continue;
      }
      if (std::int64_t{ch.SampleRate} * L > kMaxSegmentSamples) {
        sink.Status("Auto Scoring: " + ChannelName(ch, i) + " has too many samples per segment and is left out");
        continue;
      }
      TAutoScoreState::TChannel c;
      c.Index = static_cast<int>(i);
      st.Channels.push_back(std::move(c));
    }

    // Pass 1 over the segments that lie wholly inside the recording.
    const std::int64_t dataSegments = std::max<std::int64_t>(fc.LengthSeconds64, 0) / L;
    const std::int64_t planned = st.Channels.empty() ? 0 : std::min(W, dataSegments);
    if (options.Progress) options.Progress->SetTotal(planned);
    RunPass1(rec, st, sink, planned, options.Threads, options.Progress);
    if (st.Stopped || st.Failed()) {
      // Nothing of the run stays: score bytes and operation lists as before.
      std::copy(savedScore.begin(), savedScore.end(), rec.MutableScore().Segments.begin());
      for (auto& [index, ops] : savedOperations) {
        TADChannelConfig& ch = fc.ADChannels[index];
        ch.Operations = std::move(ops.first);
        ch.OperationCount = ops.second;
      }
      if (st.Stopped) sink.Status("Auto Scoring stopped; the score file was not changed");
      return st;
    }
    if (afterPass) afterPass(st);

    // Pass 2 from the NREMS levels.
    if (st.NremsCount > 0) {
      st.AutoScorePass = 2;
      st.NremsMeanLevel = st.NremsMeanSum / st.NremsCount;
      st.NremsMaxLevel = st.NremsMaxSum / st.NremsCount;
      st.NremsCount = 0;
      for (std::int32_t page = 0; page < st.Pages; ++page) ApplyPage(rec, st, page);
      if (afterPass) afterPass(st);
    }

    // Pass 3: the neighbour rule.
    st.AutoScorePass = 3;
    for (std::int32_t page = 0; page < st.Pages; ++page) ApplyPage(rec, st, page);
    if (afterPass) afterPass(st);
  }

  st.Notices = rec.FinishWindowScoring();
  return st;
}

}  // namespace morvane
