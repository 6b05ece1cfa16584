/*
 * Searches a recording's respiration (RSP) channel for apneas and hypopneas and turns the results
 * into tables. PrepareRespirationSearch checks the channel and captures the record layout and page
 * model. ReadRespirationSamples reads the score window's whole segments, either straight from the
 * records or through rebuilt pages, and detects breaths. CaptureRespirationStates adds each
 * segment's sleep state. SearchRespiration then takes a baseline and a mean rectified amplitude
 * from the NREMS samples and marks runs where sliding sums of the rectified signal fall below
 * fractions of that amplitude. DetectRespiratoryEvents runs these steps around automatic scoring,
 * reading samples on a worker meanwhile.
 */
#include "core/common/TextFormat.h"
#include "core/scoring/Respiration.h"

#include <algorithm>
#include <array>
#include <span>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>

#include "core/common/FileUtil.h"
#include "core/common/WorkerCrew.h"
#include "core/recording/ChannelConfig.h"
#include "core/scoring/AutoScore.h"
#include "core/scoring/OpenRecording.h"
#include "core/scoring/PageChannels.h"

namespace morvane {

namespace {

// Largest respiration channel (the samples of the score window) held in memory.
constexpr std::int64_t kMaxChannelBytes = std::int64_t{1} << 30;
// Largest table of per-segment breath statistics.
constexpr std::int64_t kMaxStatisticsBytes = std::int64_t{1} << 30;
// Bytes of data records read at a time.
constexpr std::int64_t kRespirationBlockBytes = std::int64_t{1} << 20;

// Byte offset of AD channel `channel`'s samples inside a data record, -1 when
// the record layout does not add up to the model's record size.
std::int64_t ChannelOffset(const TFileConfig& fc, int channel) {
  // Walks the record layout in file order and adds up each channel's bytes per record. The offset
  // of `channel` is taken before its own bytes are added. For example, two 16-bit AD channels at
  // 100 Hz with 1-second records put channel 1 at byte 200. A channel at or past the AD count
  // keeps -1.
  const std::int64_t d = fc.Info.RecordDuration;
  const std::size_t ad = std::min(fc.ADChannels.size(), static_cast<std::size_t>(std::max(fc.Info.ADCount, 0)));
  std::int64_t off = 0, at = -1;
  for (std::size_t i = 0; i < ad; ++i) {
    const TADChannelConfig& c = fc.ADChannels[i];
    if (static_cast<int>(i) == channel) at = off;
    if (c.HasSamples()) off += std::int64_t{c.SampleRate} * d * c.SampleBytes();
  }
  // Digital in and out channels take one byte per sample; DA channels take two.
  for (const TDIChannelConfig& c : fc.DIChannels) off += std::int64_t{c.SampleRate} * d;
  for (const TDOChannelConfig& c : fc.DOChannels) off += std::int64_t{c.SampleRate} * d;
  for (const TDAChannelConfig& c : fc.DAChannels) off += std::int64_t{c.SampleRate} * d * 2;
  if (fc.Info.HasMarkerByte || fc.Info.ExtraByteFlag) off += 1;
  // The offset is trusted only when the summed layout matches the stated record size exactly; any
  // mismatch gives -1, and readers then skip the channel.
  if (d <= 0 || fc.RecordSize64 <= 0 || off != fc.RecordSize64) return -1;
  return at;
}

// Where one 16-bit AD channel's samples lie in the data records.
struct ChannelSource {
  std::FILE* Stream = nullptr;
  std::int64_t Offset = -1;       // bytes from a record's start
  std::int64_t PerRecord = 0;     // samples per record
  std::int64_t RecordBytes = 0;
  std::int64_t Records = 0;       // whole records in the file
  std::int64_t DataStart = 0;     // offset of the first record
};

ChannelSource SourceOf(const TFileConfig& fc, int channel) {
  ChannelSource src;
  src.Stream = fc.File.get();
  src.Offset = ChannelOffset(fc, channel);
  // Samples of this channel in one record, which is rate × record duration: 25 Hz with 1-second
  // records gives 25.
  src.PerRecord = std::int64_t{fc.ADChannels[static_cast<std::size_t>(channel)].SampleRate} * fc.Info.RecordDuration;
  src.RecordBytes = fc.RecordSize64;
  src.Records = fc.RecordCount64;
  // The first record starts after both the data start and the header size.
  src.DataStart = fc.DataStart64 + fc.HeaderSize64;
  return src;
}

// Reads the first `samples` samples of the channel (from the recording's
// start) into `out`, whole records in blocks. Returns the number of samples
// read (fewer when a record could not be read); the rest are 0.
std::int64_t ReadChannel(const ChannelSource& src, std::int64_t samples, std::vector<std::int16_t>& out) {
  // The output is zero-filled first, so anything not read stays 0 and the vector always holds
  // `samples` values.
  out.assign(static_cast<std::size_t>(std::max<std::int64_t>(samples, 0)), 0);
  if (src.Offset < 0 || src.Stream == nullptr || samples <= 0 || src.PerRecord <= 0 || src.RecordBytes <= 0) return 0;
  // Records needed, rounded up and capped by the file's record count. For example, 2500 samples at
  // 1000 per record need 3 records.
  const std::int64_t records = std::min(src.Records, (samples + src.PerRecord - 1) / src.PerRecord);
  // Records per read so that a block stays near 1 MiB, with at least one record. For example,
  // 4000-byte records give 262 records per block.
  const std::int64_t perBlock = std::max<std::int64_t>(1, kRespirationBlockBytes / src.RecordBytes);
  std::vector<unsigned char> block(
      static_cast<std::size_t>(std::min(perBlock, std::max<std::int64_t>(records, 1)) * src.RecordBytes));
  std::int64_t done = 0;
  for (std::int64_t r0 = 0; r0 < records; r0 += perBlock) {
    const std::int64_t n = std::min(perBlock, records - r0);
    const auto want = static_cast<std::size_t>(n * src.RecordBytes);
    // A short read (a file cut short meanwhile) keeps the whole records it got.
    const auto got = static_cast<std::int64_t>(ReadAt(src.Stream, src.DataStart + r0 * src.RecordBytes, block.data(), want));
    const std::int64_t whole = got / src.RecordBytes;
    for (std::int64_t r = 0; r < whole; ++r) {
      const std::int64_t first = (r0 + r) * src.PerRecord;
      // The last record may be cut. With 2500 samples and 1000 per record, record 2 copies only
      // 500 samples.
      const std::int64_t k = std::min(src.PerRecord, samples - first);
      // The channel's samples of one record are copied as one contiguous run from its offset.
      std::memcpy(out.data() + first, block.data() + r * src.RecordBytes + src.Offset,
                  static_cast<std::size_t>(k) * sizeof(std::int16_t));
      done = first + k;
    }
    // The first block that comes back short ends the read; later records are not tried.
    if (whole < n) return done;
  }
  return done;
}

// The pages of the score window as a page load builds them, for the
// respiration channel of `in`.
TPageChannels ShownPages(const TRespirationInput& in) {
  // A page set whose only target is the respiration channel. The recording length in seconds is
  // records × record seconds, with at least 1 second per record.
  const std::array<int, 1> target{in.Channel};
  return TPageChannels(in.PageModel, in.ADCount, in.ADTotal, target, in.PageSegments, in.SegmentLength,
                       in.WindowSegments, in.RecordCount * std::max<std::int64_t>(in.RecordSeconds, 1));
}

// Seconds of the recording the rebuilt pages read: the pages holding the
// whole segments and the page after the last of them.
std::int64_t ShownSeconds(const TRespirationInput& in) {
  const std::int64_t P = in.PageSegments, S = P * in.SegmentLength;
  // Pages that hold the whole segments, rounded up, plus one more page, capped at the recording
  // length. For example, 400 segments with P = 180 and L = 10 give 3 pages, so (3 + 1) × 1800 =
  // 7200 s.
  const std::int64_t pages = P > 0 ? (in.WholeSegments + P - 1) / P : 0;
  return std::min((pages + 1) * S, in.RecordCount * std::max<std::int64_t>(in.RecordSeconds, 1));
}

// Reads the channels the respiration channel's pages are built from and
// rebuilds the pages one after the other into `samples` (the whole segments'
// samples). Returns the samples of them that rest on records read.
std::int64_t ReadShownPages(const TRespirationInput& in, std::FILE* stream, TPageChannels& shown,
                            std::vector<std::int16_t>& samples) {
  const std::int64_t L = in.SegmentLength, P = in.PageSegments, S = P * L;
  const std::int64_t r = in.SampleRate, M = r * L, T = in.WholeSegments;
  const std::int64_t d = std::max<std::int64_t>(in.RecordSeconds, 1);
  const std::int64_t cover = ShownSeconds(in);
  // One raw buffer per page-model channel; only the recorded inputs of the pages are filled.
  std::vector<std::vector<std::int16_t>> raw(in.PageModel.size());
  // Seconds covered by every input. Each channel lowers it to what its own read reached, so the
  // shortest channel bounds the result.
  std::int64_t secondsRead = cover;
  for (int i : shown.RecordedInputs()) {
    const std::int64_t rate = in.PageModel[static_cast<std::size_t>(i)].SampleRate;
    ChannelSource src;
    src.Stream = stream;
    // A channel with no known offset reads as zeros, because ReadChannel returns at once on a
    // negative offset.
    src.Offset = static_cast<std::size_t>(i) < in.ChannelOffsets.size() ? in.ChannelOffsets[static_cast<std::size_t>(i)] : -1;
    src.PerRecord = rate * d;
    src.RecordBytes = in.RecordBytes;
    src.Records = in.RecordCount;
    src.DataStart = in.DataStart;
    // The respiration channel is read straight into `samples`: each page is
    // handed to the pages before its processed samples replace it there.
    std::vector<std::int16_t>& into = i == in.Channel ? samples : raw[static_cast<std::size_t>(i)];
    const std::int64_t got = ReadChannel(src, cover * rate, into);
    secondsRead = std::min(secondsRead, rate > 0 ? got / rate : 0);
  }
  // The buffer is grown to the window's T × M samples when the covered seconds hold fewer; the
  // extra samples are 0.
  if (static_cast<std::int64_t>(samples.size()) < T * M)
    samples.resize(static_cast<std::size_t>(std::max<std::int64_t>(T * M, 0)), 0);
  // Recording page q handed to the pages from the channels read.
  const auto hand = [&](std::int64_t q) {
    shown.BeginPage(q);
    for (int i : shown.RecordedInputs()) {
      const std::span<std::int16_t> dst = shown.Raw(i, q);
      const std::vector<std::int16_t>& v = i == in.Channel ? samples : raw[static_cast<std::size_t>(i)];
      const std::int64_t from = q * static_cast<std::int64_t>(dst.size());
      const std::int64_t n = std::min(static_cast<std::int64_t>(dst.size()), static_cast<std::int64_t>(v.size()) - from);
      if (n > 0) std::memcpy(dst.data(), v.data() + from, static_cast<std::size_t>(n) * sizeof(std::int16_t));
      if (n < static_cast<std::int64_t>(dst.size()))
        std::fill(dst.begin() + std::max<std::int64_t>(n, 0), dst.end(), std::int16_t{0});
    }
  };
  // Page 0 is handed in before the loop, and inside the loop the next page is handed in before the
  // current one is loaded. This is why the covered seconds run one page past the last whole
  // segment.
  hand(0);
  for (std::int64_t g = 0; g * P < T; ++g) {
    hand(g + 1);
    shown.Load(g);
    const std::span<const std::int16_t> page = shown.Page(in.Channel);
    const std::int64_t at = g * S * r;
    const std::int64_t n = std::min(static_cast<std::int64_t>(page.size()), T * M - at);
    // The processed page overwrites its own raw samples in `samples`. This is safe because that
    // page and the next one were already handed to the pages.
    if (n > 0) std::memcpy(samples.data() + at, page.data(), static_cast<std::size_t>(n) * sizeof(std::int16_t));
  }
  // The extra page read for look-ahead is dropped, leaving exactly T × M samples.
  samples.resize(static_cast<std::size_t>(std::max<std::int64_t>(T * M, 0)));
  // Only samples backed by records read on every input count as read.
  return std::min(T * M, secondsRead * r);
}

// The channel model and record layout the pages are built from.
void CapturePageModel(const TFileConfig& fc, TRespirationInput& in) {
  // The model covers all AD channels up to the total, including those past the recorded count.
  // Offsets are taken only for recorded channels that have samples; the rest stay -1.
  const std::size_t total = std::min(fc.ADChannels.size(), static_cast<std::size_t>(std::max(fc.Info.ADTotal, 0)));
  in.PageModel.clear();
  in.ChannelOffsets.assign(total, -1);
  for (std::size_t i = 0; i < total; ++i) {
    in.PageModel.push_back(ChannelSettings(fc.ADChannels[i]));
    if (static_cast<std::int32_t>(i) < fc.Info.ADCount && fc.ADChannels[i].HasSamples())
      in.ChannelOffsets[i] = ChannelOffset(fc, static_cast<int>(i));
  }
  in.ADCount = fc.Info.ADCount;
  in.ADTotal = fc.Info.ADTotal;
  in.RecordSeconds = fc.Info.RecordDuration;
}

// True when the page model of `in` holds the lists and derived channels of `fc`.
bool SamePageModel(const TFileConfig& fc, const TRespirationInput& in) {
  const std::size_t total = std::min(fc.ADChannels.size(), static_cast<std::size_t>(std::max(fc.Info.ADTotal, 0)));
  // The models match only when they have the same channel count, the same recorded and total
  // counts, the same derivation per channel and the same operation list.
  if (total != in.PageModel.size() || in.ADCount != fc.Info.ADCount || in.ADTotal != fc.Info.ADTotal) return false;
  for (std::size_t i = 0; i < total; ++i) {
    const TADChannelConfig& a = fc.ADChannels[i];
    const TADChannelConfig& b = in.PageModel[i];
    if (a.OperationCount != b.OperationCount || a.Derived != b.Derived || a.SourceChannel != b.SourceChannel)
      return false;
    const std::size_t n = std::min(a.Operations.size(), static_cast<std::size_t>(std::max(a.OperationCount, 0)));
    // A stored list shorter than the recording's declared operations counts as different.
    if (b.Operations.size() < n) return false;
    for (std::size_t k = 0; k < n; ++k) {
      const TChOperation& x = a.Operations[k];
      const TChOperation& y = b.Operations[k];
      if (x.Code != y.Code || x.Operand1 != y.Operand1 || x.Operand2 != y.Operand2 ||
          x.IntegerParameter() != y.IntegerParameter())
        return false;
    }
  }
  return true;
}

// Mean and sample standard deviation (n - 1) of v[0, n): 0 without values,
// deviation 0 for fewer than two.
void MeanAndSD(const double* v, int n, double& mean, double& sd) {
  mean = sd = 0.0;
  if (n <= 0) return;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += v[i];
  mean = sum / n;
  if (n < 2) return;
  double ss = 0.0;
  for (int i = 0; i < n; ++i) ss += (v[i] - mean) * (v[i] - mean);
  sd = std::sqrt(ss / (n - 1));
}

std::string Printf(const char* format, double v) {
  return FormatText(format, v);
}
std::string Printf(const char* format, int v) {
  return FormatText(format, v);
}

// |trunc(x - B)| of every 16-bit value x for a baseline B.
class Rectifier {
 public:
  // Builds a 65536-entry lookup of every 16-bit value. For baseline 99.5, value 100 maps to
  // trunc(0.5) = 0, 101 to 1, 99 to 0 and 98 to 1.
  explicit Rectifier(double baseline) : table_(65536) {
    for (int v = -32768; v <= 32767; ++v)
      table_[static_cast<std::size_t>(v + 32768)] = static_cast<std::int32_t>(std::abs(std::trunc(v - baseline)));
  }
  std::int32_t operator()(std::int16_t v) const { return table_[static_cast<std::size_t>(v + 32768)]; }

 private:
  std::vector<std::int32_t> table_;
};

// The sum of the rectified samples over the event window ending at each
// sample: At(i) = D[i - W + 1] + ... + D[i] with D = the rectified x. Cheap
// when read forward; a step back or a long jump starts the sum afresh.
class WindowSums {
 public:
  WindowSums(const std::int16_t* x, const Rectifier& rect, std::int64_t w) : x_(x), rect_(rect), w_(w) {}
  // Three cases. The next sample slides the window by one. A step back, the first call or a jump
  // of more than w samples sums w values afresh. A shorter jump forward slides sample by sample.
  // Callers must keep i ≥ w, since x[i - w] is read.
  std::int64_t At(std::int64_t i) {
    if (i == pos_ + 1 && pos_ >= 0) {
      sum_ += rect_(x_[i]) - rect_(x_[i - w_]);
    } else if (i < pos_ || pos_ < 0 || i - pos_ > w_) {
      sum_ = 0;
      for (std::int64_t k = i - w_ + 1; k <= i; ++k) sum_ += rect_(x_[k]);
    } else {
      for (std::int64_t k = pos_ + 1; k <= i; ++k) sum_ += rect_(x_[k]) - rect_(x_[k - w_]);
    }
    pos_ = i;
    return sum_;
  }

 private:
  const std::int16_t* x_;
  const Rectifier& rect_;
  std::int64_t w_;
  std::int64_t pos_ = -1;
  std::int64_t sum_ = 0;
};

}  // namespace

std::string TApnea::Note() const { return FixedText(Notes, sizeof Notes); }

void TApnea::SetNote(const std::string& text) { SetFixedText(Notes, sizeof Notes, text); }

// One length control sets both event lengths, and percentages become fractions: 30 gives 0.3.
TRespirationParameters TRespirationParameters::FromControls(int lengthMs, int apneaPercent, int hypopneaPercent) {
  TRespirationParameters p;
  p.ApneaLength = static_cast<float>(lengthMs);
  p.HypopneaLength = static_cast<float>(lengthMs);
  p.ApneaFraction = apneaPercent * 0.01;
  p.HypopneaFraction = hypopneaPercent * 0.01;
  return p;
}

// Fewest samples between two taken crossings: 8 in Wake, 16 in any other state.
int BreathSpacing(int state) { return state == StateWake ? 8 : 16; }

bool TRespirationAnalysis::BreathPeaks(int segment, std::vector<double>& values,
                                       std::vector<std::int32_t>& positions) const {
  // Values are appended to what the vectors already hold, and only up to kMaxPeaks. The result is
  // false when breaths were not detected or the segment is out of range.
  if (!Result.BreathsReady || segment < 0 || segment >= static_cast<int>(Result.SegmentStats.size())) return false;
  const TSegmentRSP& s = Result.SegmentStats[static_cast<std::size_t>(segment)];
  const int n = std::clamp(s.PeakCount, 0, TSegmentRSP::kMaxPeaks);
  for (int q = 0; q < n; ++q) {
    values.push_back(s.PeakValues[static_cast<std::size_t>(q)]);
    positions.push_back(s.PeakPositions[static_cast<std::size_t>(q)]);
  }
  return true;
}

int RespirationChannel(const TOpenRecording& rec) {
  const TFileConfig& fc = rec.FileConfig();
  // When several recorded AD channels are of type RSP, the last one wins; the result is -1 when
  // there is none.
  const int ad = static_cast<int>(std::min(fc.ADChannels.size(), static_cast<std::size_t>(std::max(fc.Info.ADCount, 0))));
  int found = -1;
  for (int i = 0; i < ad; ++i)
    if (fc.ADChannels[static_cast<std::size_t>(i)].ChannelType == ChannelTypeId::RSP) found = i;
  return found;
}

TSegmentRSP DetectBreaths(const std::int16_t* x, std::int32_t m, std::int32_t rate, std::int32_t state,
                          std::array<TRSP, 100>& cycles, bool* spacingMatters) {
  TSegmentRSP out;
  out.State = state;
  cycles.fill(TRSP{});
  if (spacingMatters != nullptr) *spacingMatters = false;
  if (x == nullptr || m < 2 || rate <= 0) return out;
  const int T = BreathSpacing(state);
  // c and b count the samples since the last rising or falling crossing taken. They start above
  // 16, so the first crossing of each kind is always taken.
  int c = 64, b = 32, j = 0, f = 0;
  bool near = false;  // a crossing came 9 to 16 samples after the last one taken
  constexpr int kMax = static_cast<int>(std::tuple_size_v<std::array<TRSP, 100>>);
  for (std::int32_t k = 1; k < m; ++k) {
    if (x[k] >= 0 && x[k - 1] < 0) {
      // A crossing that comes 9 to 16 samples after the last one is taken with spacing 8 but not
      // with 16. The flag therefore tells whether detecting in Wake would give another result.
      near |= c > 8 && c <= 16;
      if (c > T) {
        if (j < kMax) cycles[static_cast<std::size_t>(j++)].Rise = k;
        c = 0;
      }
    }
    ++c;
    if (x[k - 1] >= 0 && x[k] < 0) {
      near |= b > 8 && b <= 16;
      // A fall is taken only while rises outnumber falls, so each fall pairs with a rise before
      // it.
      if (b > T && j > f) {
        if (f < kMax) cycles[static_cast<std::size_t>(f++)].Fall = k;
        b = 0;
      }
    }
    ++b;
  }
  if (spacingMatters != nullptr) *spacingMatters = near;
  // A cycle runs from one rise to the next: 5 rises give 4 cycles, and a trailing rise closes the
  // last one.
  const int C = std::max(j - 1, 0);
  for (int q = 0; q < C; ++q) cycles[static_cast<std::size_t>(q)].NextRise = cycles[static_cast<std::size_t>(q + 1)].Rise;

  std::array<double, kMax> durations{}, rates{}, peaks{}, valleys{};
  for (int q = 0; q < C; ++q) {
    const TRSP& cy = cycles[static_cast<std::size_t>(q)];
    // Cycle length in seconds from the sample spacing. With rises 400 samples apart at 100 Hz,
    // this gives 4 s and a rate of 0.25 per second.
    const double d = static_cast<double>(cy.NextRise - cy.Rise) / rate;
    durations[static_cast<std::size_t>(q)] = d;
    rates[static_cast<std::size_t>(q)] = 1.0 / d;
    std::int32_t at = cy.Rise;
    // The first maximum in [Rise, NextRise) is kept, because the comparison is strict.
    for (std::int32_t k = cy.Rise + 1; k < cy.NextRise; ++k)
      if (x[k] > x[at]) at = k;
    peaks[static_cast<std::size_t>(q)] = x[at];
    out.PeakValues[static_cast<std::size_t>(q)] = x[at];
    // Positions past 32767 are clamped to fit the 16-bit field.
    out.PeakPositions[static_cast<std::size_t>(q)] = static_cast<std::int16_t>(std::min<std::int32_t>(at, 32767));
    // The valley lies between this cycle's falling crossing and the next
    // rise; a fall that was not recorded inside the cycle leaves the whole
    // cycle.
    const std::int32_t from = q < f && cy.Fall > cy.Rise && cy.Fall < cy.NextRise ? cy.Fall : cy.Rise;
    std::int16_t low = x[from];
    for (std::int32_t k = from + 1; k < cy.NextRise; ++k) low = std::min(low, x[k]);
    valleys[static_cast<std::size_t>(q)] = low;
  }
  out.CycleCount = C;
  // PeakCount is one fewer than the cycles, although peak values and positions are stored for all
  // C cycles.
  out.PeakCount = C > 0 ? C - 1 : 0;
  MeanAndSD(durations.data(), C, out.MeanDuration, out.DurationSD);
  MeanAndSD(rates.data(), C, out.MeanRate, out.RateSD);
  MeanAndSD(peaks.data(), C, out.MeanPeak, out.PeakSD);
  MeanAndSD(valleys.data(), C, out.MeanValley, out.ValleySD);
  return out;
}

TResult<TRespirationInput> PrepareRespirationSearch(const TOpenRecording& rec,
                                                    const TRespirationParameters& parameters) {
  if (!rec.IsOpen()) return TError("No recording is open.");
  const TFileConfig& fc = rec.FileConfig();
  const int channel = RespirationChannel(rec);
  if (channel < 0) return TError("This recording has no respiration (RSP) channel: there is nothing to search.");
  const TADChannelConfig& rsp = fc.ADChannels[static_cast<std::size_t>(channel)];
  const std::string name = "The respiration channel " + IntToText(channel + 1);
  if (rsp.DataType != SampleTypeId::Int16)
    return TError(name +
                  (rsp.DataType == SampleTypeId::Float32 ? " holds 32-bit float samples" : " holds no samples") +
                  "; the search needs 16-bit samples.");
  TRespirationInput in;
  in.Path = rec.RecordingPath();
  in.Channel = channel;
  in.Parameters = parameters;
  in.SegmentLength = rec.ScoreHeader().SegmentLength;
  in.PageSegments = rec.PageSegments();
  in.WindowSegments = std::max<std::int32_t>(rec.ScoreHeader().SegmentCount, 0);
  in.SampleRate = rsp.SampleRate;
  const std::int64_t r = in.SampleRate;
  const std::int64_t M = r * in.SegmentLength;
  // Event window in samples, truncated: 10000 ms at 25 Hz gives 250.
  in.WindowSamples =
      static_cast<std::int64_t>(std::trunc(static_cast<double>(parameters.ApneaLength) * 0.001 * static_cast<double>(r)));
  if (in.SegmentLength <= 0 || in.PageSegments <= 0 || r <= 0) return TError("The score window has no segments to search.");
  // The window must hold at least one sample and be shorter than a segment. At 25 Hz with
  // 10-second segments (M = 250), a 10000 ms window is refused.
  if (in.WindowSamples < 1 || in.WindowSamples >= M)
    return TError("The event window of " + IntToText(static_cast<long long>(parameters.ApneaLength)) +
                  " ms must hold at least one sample and be shorter than a segment at " + IntToText(r) +
                  " samples a second.");
  // Segments that lie wholly inside the recording.
  in.WholeSegments = std::min(in.WindowSegments, std::max<std::int64_t>(fc.LengthSeconds64, 0) / in.SegmentLength);
  // 16-bit samples are capped at 1 GiB, which is 536870912 samples, in one buffer.
  if (in.WholeSegments * M * static_cast<std::int64_t>(sizeof(std::int16_t)) > kMaxChannelBytes)
    return TError(name + " holds too many samples in the score window to search at once (" +
                  IntToText(in.WholeSegments * M) + " samples).");
  if (in.WindowSegments * static_cast<std::int64_t>(sizeof(TSegmentRSP)) > kMaxStatisticsBytes)
    return TError("The score window holds too many segments (" + IntToText(in.WindowSegments) +
                  ") to keep the breath statistics of each.");
  const ChannelSource src = SourceOf(fc, channel);
  // -1 means the record layout does not add up to the record size, so no record could be located.
  if (src.Offset < 0) return TError("The data records of this recording cannot be read.");
  in.RecordOffset = src.Offset;
  in.RecordSamples = src.PerRecord;
  in.RecordBytes = src.RecordBytes;
  in.RecordCount = src.Records;
  in.DataStart = src.DataStart;
  CapturePageModel(fc, in);
  // The channels the pages are built from, read whole, with the pages' buffers.
  TPageChannels shown = ShownPages(in);
  // When the channel's pages are processed, the estimate adds the pages' own buffers and 2 bytes
  // per second × rate for each recorded input over the covered seconds. The samples figure in the
  // message is bytes / 2.
  if (shown.Active()) {
    std::int64_t bytes = shown.BufferBytes();
    for (int i : shown.RecordedInputs())
      bytes += 2 * ShownSeconds(in) * std::int64_t{in.PageModel[static_cast<std::size_t>(i)].SampleRate};
    if (bytes > kMaxChannelBytes)
      return TError(name + " is built from channels that hold too many samples in the score window to search at once (" +
                    IntToText(bytes / 2) + " samples).");
  }
  return in;
}

void CaptureRespirationStates(const TOpenRecording& rec, TRespirationInput& input) {
  // One state per whole segment; segments the score does not reach stay 0.
  input.States.assign(static_cast<std::size_t>(std::max<std::int64_t>(input.WholeSegments, 0)), 0);
  const std::int64_t n = std::min<std::int64_t>(input.WholeSegments, static_cast<std::int64_t>(rec.Score().Segments.size()));
  for (std::int64_t t = 0; t < n; ++t)
    input.States[static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(rec.Score().Segments[static_cast<std::size_t>(t)].State());
}

TRespirationSamples ReadRespirationSamples(const TRespirationInput& in) {
  TRespirationSamples out;
  const std::int64_t M = std::int64_t{in.SampleRate} * in.SegmentLength;
  const std::int64_t T = in.WholeSegments;
  // Opens a stream of its own, so this read does not share a file position with the recording and
  // can run on another thread.
  File stream(in.Path, "rb");
  TPageChannels shown = ShownPages(in);
  if (shown.Active()) {
    out.Read = ReadShownPages(in, stream.get(), shown, out.Samples);
  } else {
    ChannelSource src;
    src.Stream = stream.get();
    src.Offset = in.RecordOffset;
    src.PerRecord = in.RecordSamples;
    src.RecordBytes = in.RecordBytes;
    src.Records = in.RecordCount;
    src.DataStart = in.DataStart;
    out.Read = ReadChannel(src, T * M, out.Samples);
  }
  // Segments read completely. With 2600 samples read and M = 250, that is 10, capped at the whole
  // segments.
  out.Segments = M > 0 ? std::min(T, out.Read / M) : 0;
  // The breaths of every segment read, with the spacing of the sleep states;
  // Wake segments whose crossings lie close enough for the spacing to matter
  // are detected again once their state is known.
  out.Breaths.assign(static_cast<std::size_t>(std::max<std::int64_t>(in.WindowSegments, 0)), TSegmentRSP{});
  out.SpacingMatters.assign(static_cast<std::size_t>(out.Segments), 0);
  std::array<TRSP, 100> work{};
  for (std::int64_t t = 0; t < out.Segments && t < static_cast<std::int64_t>(out.Breaths.size()); ++t) {
    bool near = false;
    out.Breaths[static_cast<std::size_t>(t)] = DetectBreaths(out.Samples.data() + t * M, static_cast<std::int32_t>(M),
                                                             in.SampleRate, StateNREMS, work, &near);
    out.SpacingMatters[static_cast<std::size_t>(t)] = near ? 1 : 0;
  }
  return out;
}

TRespirationResult SearchRespiration(const TRespirationInput& in, TRespirationSamples samples, TProgress& progress,
                                     const TRespirationReport& report) {
  TRespirationResult res;
  res.Channel = in.Channel;
  res.SampleRate = in.SampleRate;
  res.WindowSamples = static_cast<std::int32_t>(in.WindowSamples);
  res.SegmentLength = static_cast<std::int32_t>(in.SegmentLength);
  const TRespirationParameters& parameters = in.Parameters;
  const std::int64_t L = in.SegmentLength;
  const std::int64_t P = in.PageSegments;
  const std::int64_t N = in.WindowSegments;
  const std::int64_t r = in.SampleRate;
  const std::int64_t M = r * L;
  const std::int64_t W = in.WindowSamples;
  const std::int64_t T = in.WholeSegments;
  const std::string name = "The respiration channel " + IntToText(in.Channel + 1);
  std::vector<std::int16_t>& x = samples.Samples;
  const std::int64_t read = samples.Read;
  // Segments searched: those that are whole, read, and have a captured state.
  const std::int64_t usable = std::min<std::int64_t>({T, samples.Segments, static_cast<std::int64_t>(in.States.size())});
  if (read < T * M) {
    // A search over part of the window would pass for the whole: none.
    res.Outcome = TRespirationResult::TOutcome::Failed;
    // The first unread record is numbered from 1. With 2500 samples read at 1000 per record, that
    // is record 3.
    res.Message = name + " of " + in.Path + ": data record " +
                  IntToText(read / std::max<std::int64_t>(in.RecordSamples, 1) + 1) +
                  " could not be read (the file is shorter than its header says or cannot be read): no events "
                  "were searched.";
    return res;
  }
  auto stopped = [&] {
    res.Outcome = TRespirationResult::TOutcome::Stopped;
    res.Message.clear();
    return res;
  };
  res.SegmentCount = static_cast<std::int32_t>(N);
  res.SegmentStats = std::move(samples.Breaths);
  // The statistics from the read are kept and padded with defaults up to the window's N segments.
  res.SegmentStats.resize(static_cast<std::size_t>(std::max<std::int64_t>(N, 0)));
  const std::vector<std::uint8_t>& spacingMatters = samples.SpacingMatters;
  progress.SetTotal(100);
  progress.SetDone(0);

  auto state = [&](std::int64_t t) { return static_cast<int>(in.States[static_cast<std::size_t>(t)]); };
  std::int64_t nrems = 0;
  // With no NREMS segment there is no sample to take a baseline from, and the division by count
  // below would be by zero.
  for (std::int64_t t = 0; t < usable; ++t) nrems += state(t) == StateNREMS ? 1 : 0;
  if (nrems == 0) {
    res.Outcome = TRespirationResult::TOutcome::NoNrems;
    res.Message = "No segment of the score window is NREMS: the respiration baseline and amplitude cannot be taken.";
    return res;
  }

  // Pages of the window, rounded up. Each walk reports once per page, even for pages past the
  // usable segments.
  const std::int64_t pages = (N + P - 1) / P;
  // After page m of the phase starting at `offset`.
  auto afterPage = [&](const char* text, int offset, std::int64_t m) {
    const std::string line = text + IntToText(m / 3 + 1);
    // Each phase moves the percentage through 25 points from its offset, and the number in the
    // text rises every third page.
    const int percent = static_cast<int>(offset + (m + 1) * 25 / pages);
    progress.SetText(line);
    progress.SetDone(percent);
    if (report) report(line, percent);
    return !progress.StopRequested();
  };
  // Visits the segments t < usable of every page; false when stopped.
  auto walk = [&](const char* text, int offset, auto&& segment) {
    for (std::int64_t m = 0; m < pages; ++m) {
      const std::int64_t end = std::min((m + 1) * P, usable);
      for (std::int64_t t = m * P; t < end; ++t) segment(t);
      if (!afterPage(text, offset, m)) return false;
    }
    return true;
  };

  // Phase 1: baseline and breaths. The NREMS samples are also counted by
  // value, which gives phase 2's amplitude for any baseline.
  std::int64_t sum = 0, count = 0;
  std::vector<std::int64_t> histogram(65536, 0);
  std::array<TRSP, 100> cycles{};
  if (!walk(kBaselineProgress, 0, [&](std::int64_t t) {
        const std::int16_t* s = x.data() + t * M;
        const int st = state(t);
        if (st == StateNREMS) {
          for (std::int64_t k = 0; k < M; ++k) {
            sum += s[k];
            ++histogram[static_cast<std::size_t>(s[k] + 32768)];
          }
          count += M;
        }
        TSegmentRSP& stats = res.SegmentStats[static_cast<std::size_t>(t)];
        // Only Wake segments whose NREMS-spaced detection found a crossing 9 to 16 samples apart
        // are detected again. For the others, spacing 8 would give the same result.
        if (BreathSpacing(st) != BreathSpacing(StateNREMS) && spacingMatters[static_cast<std::size_t>(t)] != 0)
          stats = DetectBreaths(s, static_cast<std::int32_t>(M), static_cast<std::int32_t>(r), st, cycles);
        stats.State = st;
      }))
    return stopped();
  // The mean of the NREMS samples less 0.5; a mean of 100 gives B = 99.5. The count is nonzero
  // here because at least one NREMS segment exists.
  const double B = static_cast<double>(sum) / static_cast<double>(count) - 0.5;
  const Rectifier rect(B);

  // Phase 2: the mean rectified amplitude of the NREMS samples.
  std::int64_t A = 0;
  // Sums count × rectified value over all 65536 values. This equals the rectified sum of every
  // NREMS sample without a second pass over them.
  for (int v = -32768; v <= 32767; ++v)
    A += histogram[static_cast<std::size_t>(v + 32768)] * rect(static_cast<std::int16_t>(v));
  const std::int64_t c = count;
  // This walk only reports progress from 25 to 50 percent and lets a stop request end the search.
  if (!walk(kAmplitudeProgress, 25, [](std::int64_t) {})) return stopped();

  TREvent& ev = res.DetectedEvents;
  ev.Baseline = B;
  // The mean rectified amplitude per sample times W gives the sum expected from one window. For
  // example, 40 × 250 = 10000, and an apnea fraction of 0.2 sets the threshold at 2000.
  ev.ApneaWindowAmplitude = static_cast<double>(A) / static_cast<double>(c) * static_cast<double>(W);
  ev.HypopneaWindowAmplitude = ev.ApneaWindowAmplitude;
  // NREMS sample count divided back into segments: count / (r × L).
  ev.NremsSegments = static_cast<std::int32_t>(c / r / L);
  res.ApneaThreshold = ev.ApneaWindowAmplitude * parameters.ApneaFraction;
  res.HypopneaThreshold = ev.HypopneaWindowAmplitude * parameters.HypopneaFraction;
  ev.Apneas.reserve(500);
  ev.Hypopneas.reserve(1000);

  // Window sums of the rectified signal over the search range [0, E): those
  // of the segment being searched in `sums`, later ones (runs that go on past
  // the segment's end) from `later`.
  const std::int64_t E = usable * M;
  std::vector<std::int32_t> rectified(static_cast<std::size_t>(M));
  std::vector<std::int64_t> sums(static_cast<std::size_t>(M));
  WindowSums later(x.data(), rect, W);
  std::int64_t segmentStart = 0;
  // Sums inside the current segment come from the table. Sums past its end, reached when a run
  // goes on into later segments, come from the forward-reading `later`.
  auto sumAt = [&](std::int64_t i) {
    const std::int64_t k = i - segmentStart;
    return k < M ? sums[static_cast<std::size_t>(k)] : later.At(i);
  };
  // Samples from i on whose window sum stays below `level` (up to E);
  // `dips` tells whether one after the first falls below `floor`.
  auto runBelow = [&](std::int64_t i, double level, double floor, bool* dips) {
    std::int64_t k = i;
    while (k < E) {
      const auto v = static_cast<double>(sumAt(k));
      if (v >= level) break;
      if (dips != nullptr && k > i && v < floor) *dips = true;
      ++k;
    }
    return k - i;
  };
  auto event = [&](std::int64_t t, std::int64_t i0, std::int64_t K, double windowAmplitude, float length) {
    TApnea a;
    // The event starts one window before the first low sum and ends K samples after that window's
    // end. At 25 Hz with W = 250, i0 = 300 in segment 0 and K = 50, it runs from sample 50 to 350,
    // which is 2000 ms to 14000 ms.
    const std::int64_t s = i0 - t * M - W;
    const std::int64_t e = s + W + K;
    a.Segment = static_cast<std::int32_t>(t);
    a.StartMs = static_cast<std::int32_t>(s * 1000 / r);
    a.EndMs = static_cast<std::int32_t>(e * 1000 / r);
    a.LengthMs = static_cast<std::int32_t>((e - s) * 1000 / r);
    std::int64_t S = 0;
    for (std::int64_t k = i0 - W; k < i0 + K; ++k) S += rect(x[static_cast<std::size_t>(k)]);
    if (a.LengthMs > 0 && windowAmplitude > 0.0)
      a.AmplitudePercent = static_cast<float>(static_cast<double>(S) * length / a.LengthMs / windowAmplitude * 100.0);
    return a;
  };

  // Phases 3 and 4 look at the same NREMS segments: both lists are found in
  // phase 3's walk (each in segment order); phase 4's walk reports.
  if (!walk(kApneaProgress, 50, [&](std::int64_t t) {
        // Only NREMS segments are searched.
        if (state(t) != StateNREMS) return;
        segmentStart = t * M;
        const std::int16_t* seg = x.data() + segmentStart;
        for (std::int64_t k = 0; k < M; ++k) rectified[static_cast<std::size_t>(k)] = rect(seg[k]);
        std::int64_t acc = 0;
        // The first window ends at sample W and covers samples 1 to W. Sums below W are never
        // read, because the search starts at W.
        for (std::int64_t k = 1; k <= W; ++k) acc += rectified[static_cast<std::size_t>(k)];
        sums[static_cast<std::size_t>(W)] = acc;
        for (std::int64_t k = W + 1; k < M; ++k) {
          acc += rectified[static_cast<std::size_t>(k)] - rectified[static_cast<std::size_t>(k - W)];
          sums[static_cast<std::size_t>(k)] = acc;
        }
        const std::int64_t end = segmentStart + M;
        // Apneas: runs below the apnea level.
        for (std::int64_t i = segmentStart + W; i < end;) {
          if (static_cast<double>(sumAt(i)) < res.ApneaThreshold) {
            const std::int64_t K = runBelow(i, res.ApneaThreshold, 0.0, nullptr);
            ev.Apneas.push_back(event(t, i, K, ev.ApneaWindowAmplitude, parameters.ApneaLength));
            // After an event, the next sum looked at lies 2K + W + 1 samples on from the run's
            // first low sum. With K = 50 and W = 250, that is 351 samples later.
            i += 2 * K + W + 1;
          } else {
            ++i;
          }
        }
        // Hypopneas: runs below the hypopnea level that start at or above the
        // apnea level and never fall below it.
        for (std::int64_t i = segmentStart + W; i < end;) {
          const auto v = static_cast<double>(sumAt(i));
          // A hypopnea starts only at a sum between the two thresholds. When the hypopnea fraction
          // is not above the apnea fraction, no sum qualifies.
          if (v >= res.ApneaThreshold && v < res.HypopneaThreshold) {
            bool dips = false;
            const std::int64_t K = runBelow(i, res.HypopneaThreshold, res.ApneaThreshold, &dips);
            // Runs that fall below the apnea level after their first sample are dropped, but the
            // search still skips past them.
            if (!dips) ev.Hypopneas.push_back(event(t, i, K, ev.HypopneaWindowAmplitude, parameters.HypopneaLength));
            i += 2 * K + W + 1;
          } else {
            ++i;
          }
        }
      }))
    return stopped();
  // Phase 4 only reports progress from 75 to 100 percent.
  if (!walk(kHypopneaProgress, 75, [](std::int64_t) {})) return stopped();

  progress.SetText(kParametersProgress);
  if (report) report(kParametersProgress, 100);
  ev.ApneaCount = static_cast<std::int32_t>(ev.Apneas.size());
  ev.HypopneaCount = static_cast<std::int32_t>(ev.Hypopneas.size());
  ev.EventCount = ev.ApneaCount + ev.HypopneaCount;
  // The combined list holds all apneas first, then all hypopneas, each in segment order, not
  // merged by time.
  ev.AllEvents = ev.Apneas;
  ev.AllEvents.insert(ev.AllEvents.end(), ev.Hypopneas.begin(), ev.Hypopneas.end());
  res.BreathsReady = true;
  res.Outcome = TRespirationResult::TOutcome::Completed;
  return res;
}

TRespirationResult DetectRespiratoryEvents(TOpenRecording& rec, int kind, const TRespirationParameters& parameters,
                                           MessageSink& sink, TProgress& progress, const TRespirationReport& report) {
  TResult<TRespirationInput> prepared = PrepareRespirationSearch(rec, parameters);
  if (!prepared) {
    TRespirationResult res;
    // A preparation error yields a result that carries only the message, with the outcome left at
    // its default.
    res.Message = prepared.Error().Text;
    return res;
  }
  TRespirationInput in = std::move(prepared).Value();
  // The lists automatic scoring is about to give the channels of the kind
  // (checked against the recording afterwards).
  for (std::size_t i = 0; i < in.PageModel.size(); ++i) {
    TADChannelConfig& ch = in.PageModel[i];
    if (ch.ChannelType != kind) continue;
    if (static_cast<std::int32_t>(i) < in.ADCount && ch.DataType != SampleTypeId::Int16) continue;
    InstallAutoScoreOperations(ch);
  }
  // Automatic scoring of the kind first: every segment below the window's end
  // is Wake or NREMS. The respiration channel is read beside it from a stream
  // of its own.
  TRespirationSamples samples;
  TNotices scored;
  // The channel's samples do not fit in memory: scoring has run, no search.
  const auto outOfMemory = [&] {
    TRespirationResult res;
    res.Outcome = TRespirationResult::TOutcome::Failed;
    res.Message = "Not enough memory to read the respiration channel of " + in.Path;
    res.Notices = std::move(scored);
    return res;
  };
  {
    bool failed = false;
    // A single worker reads the samples with the captured layout while this thread scores.
    // `samples` and `failed` are read only after Finish.
    const std::unique_ptr<TWorkerCrew> crew = TWorkerCrew::Make(1);
    crew->Start(
        [&](int, std::int64_t) {
          try {
            samples = ReadRespirationSamples(in);
          } catch (const std::bad_alloc&) {
            failed = true;
          }
        },
        1);
    scored = AutoScore(rec, kind, sink).Notices;
    crew->Finish();  // without a thread the samples are read here, after scoring
    if (failed) return outOfMemory();
  }
  // If the recording's lists after scoring differ from those foreseen, the model is captured again
  // and the samples are read a second time with it.
  if (!SamePageModel(rec.FileConfig(), in)) {
    // Scoring left other lists than foreseen: the pages are built again.
    CapturePageModel(rec.FileConfig(), in);
    try {
      samples = ReadRespirationSamples(in);
    } catch (const std::bad_alloc&) {
      return outOfMemory();
    }
  }
  // States are captured only after scoring, which sets them.
  CaptureRespirationStates(rec, in);
  TRespirationResult res = SearchRespiration(in, std::move(samples), progress, report);
  rec.GoToSegment(0);
  res.Notices = std::move(scored);
  // The pages are loaded again only when the loaded page does not start at 0, and their notices
  // follow those of scoring.
  if (rec.LoadedPageStart() != 0) {
    const TNotices loaded = rec.LoadPages().Notices;
    res.Notices.insert(res.Notices.end(), loaded.begin(), loaded.end());
  }
  return res;
}

void ListEvents(const TREvent& detected, TREvent& listed) {
  listed.ApneaCount = detected.ApneaCount;
  listed.HypopneaCount = detected.HypopneaCount;
  // Resizing keeps the notes already at indices that are still present; new entries are defaults.
  listed.Apneas.resize(static_cast<std::size_t>(std::max(detected.ApneaCount, 0)));
  listed.Hypopneas.resize(static_cast<std::size_t>(std::max(detected.HypopneaCount, 0)));
  listed.EventCount = detected.ApneaCount + detected.HypopneaCount;
  listed.AllEvents.resize(static_cast<std::size_t>(std::max(listed.EventCount, 0)));
}

ListTable RespirationEventTable(const TREvent& detected, const TREvent& listed, bool hypopneas,
                                const TRespirationParameters& p) {
  const std::vector<TApnea>& events = hypopneas ? detected.Hypopneas : detected.Apneas;
  const std::vector<TApnea>& notes = hypopneas ? listed.Hypopneas : listed.Apneas;
  // Rows are limited to the stated count and to the events actually stored.
  const std::int64_t n =
      std::clamp<std::int64_t>(hypopneas ? detected.HypopneaCount : detected.ApneaCount, 0,
                               static_cast<std::int64_t>(events.size()));
  ListTable table(n + 2, 6);
  table.SetCell(0, 0, hypopneas ? "Hypopnea" : "Apnea");
  table.SetCell(0, 1, "n = " + IntToText(n));
  table.SetCell(0, 2, "ATh = " + FloatText(p.ApneaFraction));
  table.SetCell(0, 3, "HTh = " + FloatText(p.HypopneaFraction));
  table.SetCell(0, 4, "MS = " + FloatText(p.ApneaLength));
  const char* titles[] = {"No.", "Segment", "Start (ms)", "End (ms)", "Length (ms)", "Notes"};
  for (int col = 0; col < 6; ++col) table.SetCell(1, col, titles[col]);
  for (std::int64_t i = 0; i < n; ++i) {
    const TApnea& a = events[static_cast<std::size_t>(i)];
    table.SetCell(i + 2, 0, IntToText(i + 1));
    table.SetCell(i + 2, 1, IntToText(std::int64_t{a.Segment} + 1));
    table.SetCell(i + 2, 2, IntToText(a.StartMs));
    table.SetCell(i + 2, 3, IntToText(a.EndMs));
    table.SetCell(i + 2, 4, IntToText(a.LengthMs));
    // A note is shown only when the listed copy has an entry at this index.
    if (i < static_cast<std::int64_t>(notes.size())) table.SetCell(i + 2, 5, notes[static_cast<std::size_t>(i)].Note());
  }
  return table;
}

bool SetEventNote(TREvent& listed, bool hypopneas, std::int64_t index, const std::string& text) {
  std::vector<TApnea>& list = hypopneas ? listed.Hypopneas : listed.Apneas;
  // An index outside the listed events is refused with false, and nothing changes.
  if (index < 0 || index >= static_cast<std::int64_t>(list.size())) return false;
  list[static_cast<std::size_t>(index)].SetNote(text);
  return true;
}

ListTable RespirationDataTable(const std::vector<TSegmentRSP>& stats, std::int32_t segmentCount,
                               std::int32_t segmentLength, int state) {
  // Only segments with stored statistics are listed.
  const std::int64_t N = std::clamp<std::int64_t>(segmentCount, 0, static_cast<std::int64_t>(stats.size()));
  const char* titles[] = {"State",     "HH:MM:SS",  "Mean Rate",   "Rate SD", "Duration",    "Duration SD",
                          "Peak Num",  "Mean Peak", "Peak SD",     "Mean Valley", "Valley SD"};
  // The cells of segment k from column `col` on.
  auto row = [&](ListTable& table, std::int64_t at, std::int64_t k, int col) {
    const TSegmentRSP& s = stats[static_cast<std::size_t>(k)];
    const std::int64_t secs = k * std::int64_t{segmentLength};
    char hms[64];
    // The clock wraps every 24 hours and pads with spaces. For example, k = 400 with 10-second
    // segments gives 4000 s, printed as " 1: 6:40".
    std::snprintf(hms, sizeof hms, "%2d:%2d:%2d", static_cast<int>(secs / 3600 % 24), static_cast<int>(secs / 60 % 60),
                  static_cast<int>(secs % 60));
    table.SetCell(at, col++, IntToText(k + 1));
    table.SetCell(at, col++, IntToText(s.State));
    table.SetCell(at, col++, hms);
    table.SetCell(at, col++, Printf("%5.2f", s.MeanRate));
    table.SetCell(at, col++, Printf("%5.2f", s.RateSD));
    table.SetCell(at, col++, Printf("%5.2f", s.MeanDuration));
    table.SetCell(at, col++, Printf("%5.2f", s.DurationSD));
    table.SetCell(at, col++, Printf("%3d", s.PeakCount));
    table.SetCell(at, col++, Printf("%7.2f", s.MeanPeak));
    table.SetCell(at, col++, Printf("%7.2f", s.PeakSD));
    table.SetCell(at, col++, Printf("%7.2f", s.MeanValley));
    table.SetCell(at, col++, Printf("%7.2f", s.ValleySD));
  };
  ListTable table;
  // State 0 lists every segment. The row fills columns 0 to 11, with the segment number under the
  // count header and the state under "State".
  if (state == 0) {
    table.Reset(N + 1, 13);
    table.SetCell(0, 0, Printf("Segment=%4d", static_cast<int>(N)));
    for (int col = 0; col < 11; ++col) table.SetCell(0, col + 1, titles[col]);
    for (std::int64_t k = 0; k < N; ++k) row(table, k + 1, k, 0);
    return table;
  }
  // For any other state, only its segments are listed. Each row shows the segment number in column
  // 0 and again in column 1, under "Segment".
  std::int64_t n = 0;
  for (std::int64_t k = 0; k < N; ++k) n += stats[static_cast<std::size_t>(k)].State == state ? 1 : 0;
  table.Reset(n + 1, 13);
  table.SetCell(0, 0, Printf("n=%4d", static_cast<int>(n)));
  table.SetCell(0, 1, "Segment");
  for (int col = 0; col < 11; ++col) table.SetCell(0, col + 2, titles[col]);
  std::int64_t at = 1;
  for (std::int64_t k = 0; k < N; ++k) {
    if (stats[static_cast<std::size_t>(k)].State != state) continue;
    table.SetCell(at, 0, IntToText(k + 1));
    row(table, at++, k, 1);
  }
  return table;
}

}  // namespace morvane
