/*
 * Computes, for each hour of an open recording, the mean of the plausible readings (strictly
 * between 32 and 43) of its float temperature channels, stores them in the score summary's hour
 * blocks and returns them as a text column. HourlyTemperature checks the recording, the segment
 * length and the total duration, then sizes the sample buffers through SizeTemperatureBuffers. It
 * reads the file one page (PageSegments × L seconds) at a time and adds to double sums and counts
 * kept per hour and channel. Only after the last page and a final stop check does it take the
 * segment length and rewrite the blocks, so a stop leaves them as they were. TemperatureChannels
 * is the channel filter both passes share.
 */
#include "core/analysis/HourlyTemperature.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/common/FileUtil.h"
#include "core/common/TextFormat.h"
#include "core/scoring/OpenRecording.h"

namespace morvane {

namespace {

// Bounded by the smaller of ADCount (a negative count counts as 0) and the configured channel
// array, so an inconsistent header never indexes past the array; floatOnly also drops channels
// whose samples are not Float32.
std::vector<int> TemperatureChannels(const TOpenRecording& rec, bool floatOnly) {
  std::vector<int> out;
  const TFileConfig& fc = rec.FileConfig();
  const int n = std::min<int>(std::max(fc.Info.ADCount, 0), static_cast<int>(fc.ADChannels.size()));
  for (int i = 0; i < n; ++i) {
    const TADChannelConfig& ch = fc.ADChannels[static_cast<std::size_t>(i)];
    if (ch.ChannelType != ChannelTypeId::TMP) continue;
    if (floatOnly && ch.DataType != SampleTypeId::Float32) continue;
    out.push_back(i);
  }
  return out;
}

}  // namespace

bool HasTemperatureChannel(const TOpenRecording& rec) { return !TemperatureChannels(rec, false).empty(); }

// Width 4 with one decimal, e.g. a mean of 36.84 gives "36.8".
std::string TemperatureCell(float mean) {
  return FormatText("%4.1f", static_cast<double>(mean));
}

TStatus SizeTemperatureBuffers(TOpenRecording& rec, std::int32_t L) {
  if (TStatus may = rec.MayChange(); !may) return may;
  TFileConfig& fc = rec.MutableFileConfig();
  // Page length in seconds, with both factors clamped to at least 1 and widened to 64 bits, e.g.
  // 30 segments of L = 10 give 300 s.
  const std::int64_t pageSeconds = std::int64_t{std::max<std::int32_t>(rec.PageSegments(), 1)} * std::max(L, 1);
  // One page of every channel the reader fills, grown only.
  std::int64_t bytes = 0;
  // A float channel costs 6 bytes per sample (its 16-bit buffer plus its float buffer, both grown
  // below), any other 2; e.g. a 100 Hz float channel over a 300 s page needs 100·300·6 = 180000
  // bytes. The total is checked before any buffer grows, so a refusal changes nothing.
  for (const TADChannelConfig& ch : fc.ADChannels)
    bytes += std::max<std::int64_t>(ch.SampleRate, 0) * pageSeconds * (ch.DataType == SampleTypeId::Float32 ? 6 : 2);
  if (bytes > TOpenRecording::kMaxPageBufferBytes)
    return TError("The pages of this recording are too large to load", kErrorCaption).At(rec.RecordingPath());
  // Buffers only grow: one already larger keeps its size and contents.
  const auto grow = [pageSeconds](auto& buffer, std::int32_t rate) {
    const auto n = static_cast<std::size_t>(std::max<std::int64_t>(rate, 0) * pageSeconds);
    if (buffer.size() < n) buffer.resize(n);
  };
  for (TADChannelConfig& ch : fc.ADChannels) {
    grow(ch.Samples, ch.SampleRate);
    if (ch.DataType == SampleTypeId::Float32) grow(ch.FloatSamples, ch.SampleRate);
  }
  for (TDIChannelConfig& ch : fc.DIChannels) grow(ch.Samples, ch.SampleRate);
  for (TDOChannelConfig& ch : fc.DOChannels) grow(ch.Samples, ch.SampleRate);
  return {};
}

THourlyTemperatureResult HourlyTemperature(TOpenRecording& rec, std::int32_t L, TProgress& progress) {
  THourlyTemperatureResult result;
  if (!rec.IsOpen()) {
    result.Status = TError("No recording is open", kErrorCaption);
    return result;
  }
  // Checked before anything divides by L below.
  if (L < 1 || L > TOpenRecording::kMaxSegmentLength) {
    result.Status = TError("The segment length " + IntToText(L) + " is not valid", kErrorCaption);
    return result;
  }
  if (const std::string refusal = rec.SegmentLengthRefusal(L, "temperatures"); !refusal.empty()) {
    result.Status = TError(refusal, kErrorCaption).At(rec.ScoreFileName());
    return result;
  }
  TFileConfig& fc = rec.MutableFileConfig();
  // Channels are named 1-based, e.g. index 2 is reported as "Temperature channel 3".
  for (int c : TemperatureChannels(rec, false))
    if (fc.ADChannels[static_cast<std::size_t>(c)].DataType != SampleTypeId::Float32)
      result.Skipped.push_back("Temperature channel " + IntToText(c + 1) +
                               " holds 16-bit samples and is skipped");
  const std::vector<int> channels = TemperatureChannels(rec, true);

  const std::int64_t T = std::int64_t{fc.Info.Days} * 86400 + std::int64_t{fc.Info.Hours} * 3600 +
                         std::int64_t{fc.Info.Minutes} * 60 + fc.Info.Seconds;
  if (T < 0) {
    result.Status = TError("The recording's length is not valid", kErrorCaption);
    return result;
  }
  // N counts whole segments only, so a trailing part shorter than L is never read. H rounds up,
  // e.g. T = 7300 gives 2 full hours plus 100 s, so H = 3.
  const std::int64_t N = T / L;
  const std::int64_t H = T / 3600 + (T % 3600 ? 1 : 0);
  const std::int64_t P = std::max<std::int32_t>(rec.PageSegments(), 1);
  const std::int64_t pageSeconds = P * L;
  constexpr std::int64_t kU32 = std::numeric_limits<std::uint32_t>::max();
  // H must fit the int32 given to SetHours, and T the uint32 second offsets that ReadDataAt takes.
  if (H > std::numeric_limits<std::int32_t>::max() || T > kU32) {
    result.Status = TError("The recording is too long for an hourly summary", kErrorCaption);
    return result;
  }

  if (const TStatus sized = SizeTemperatureBuffers(rec, L); !sized) {
    result.Status = sized;
    return result;
  }

  std::vector<double> sums(static_cast<std::size_t>(H) * channels.size(), 0.0);
  std::vector<std::int32_t> counts(sums.size(), 0);
  // Rounded up, e.g. N = 25 and P = 10 give 3 pages, the last holding segments 20 to 24.
  const std::int64_t pages = (N + P - 1) / P;
  for (std::int64_t page = 0; page < pages; ++page) {
    progress.SetTotal(pages);
    progress.SetDone(page);
    progress.SetText("Please wait. Computing temperature of hour " + IntToText(page * P * L / 3600 + 1));
    // Returns before any block or header changes; Completed stays false with an OK status, which
    // Stopped() reports.
    if (progress.StopRequested()) return result;
    const std::int64_t first = page * P;
    const std::int64_t end = std::min(N, first + P);
    const std::int64_t records =
        fc.ReadDataAt(static_cast<std::uint32_t>(first * L), static_cast<std::uint32_t>(pageSeconds), 0);
    // Seconds actually loaded, e.g. 7 records of 30 s in a 300 s page give 210, which caps `to`
    // below for segments past the end of the file.
    const std::int64_t filled =
        std::min(pageSeconds, records * static_cast<std::int64_t>(std::max<std::uint32_t>(fc.Info.RecordDuration, 1)));
    for (std::size_t k = 0; k < channels.size(); ++k) {
      const TADChannelConfig& ch = fc.ADChannels[static_cast<std::size_t>(channels[k])];
      const std::int64_t rate = std::max<std::int64_t>(ch.SampleRate, 0);
      for (std::int64_t p = first; p < end; ++p) {
        // A segment counts wholly in the hour it starts in: with L = 7, segment 514 starts at 3598
        // s and all of it goes to hour 0.
        const std::int64_t h = p * L / 3600;
        const std::int64_t from = (p - first) * L;
        // When the file ended before this segment, to ≤ from and the sample loop below runs zero
        // times.
        const std::int64_t to = std::min(from + L, filled);  // seconds the file held
        double& sum = sums[static_cast<std::size_t>(h) * channels.size() + k];
        std::int32_t& count = counts[static_cast<std::size_t>(h) * channels.size() + k];
        // Sample indices are relative to the page start, since the buffer holds the page from its
        // first second.
        for (std::int64_t i = rate * from; i < rate * to; ++i) {
          const float x = ch.FloatSamples[static_cast<std::size_t>(i)];
          // Both bounds are excluded, and a NaN fails both comparisons, so it is never counted.
          if (x > 32.0f && x < 43.0f) {
            sum += x;
            ++count;
          }
        }
      }
    }
  }
  progress.SetDone(pages);
  if (progress.StopRequested()) return result;

  // Completed: the hour blocks, the header's segment length and the column.
  // PageSeconds follows; the score file says the new length at once.
  if (const TStatus taken = rec.TakeSegmentLength(L); !taken) result.Status = taken;
  rec.MutableScoreSum().SetHours(static_cast<std::int32_t>(H));
  rec.MutableScoreSum().SetChannelCount(fc.Info.ADCount);
  // Every channel entry of every block is cleared, so non-temperature channels also end up zeroed.
  for (TScoreBlock& b : rec.MutableScoreSum().Blocks)
    for (TScoreBlock::TChData& d : b.ChData) d = {};
  // Column and Counts are reset for each channel, so they end up holding the last float
  // temperature channel; with no float channel, Column stays empty.
  for (std::size_t k = 0; k < channels.size(); ++k) {
    result.Column.assign(1, "Temp");
    result.Counts.clear();
    for (std::int64_t h = 0; h < H; ++h) {
      const std::size_t at = static_cast<std::size_t>(h) * channels.size() + k;
      // An hour without plausible samples gets mean 0, shown as " 0.0".
      const float mean = counts[at] ? static_cast<float>(sums[at] / counts[at]) : 0.0f;
      TScoreBlock& b = rec.MutableScoreSum().Blocks[static_cast<std::size_t>(h)];
      if (static_cast<std::size_t>(channels[k]) < b.ChData.size())
        b.ChData[static_cast<std::size_t>(channels[k])] = {counts[at], mean};
      result.Column.push_back(TemperatureCell(mean));
      result.Counts.push_back(counts[at]);
    }
  }
  result.Completed = true;
  return result;
}

}  // namespace morvane
