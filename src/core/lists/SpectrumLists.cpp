#include "core/lists/SpectrumLists.h"

#include <array>
#include <cmath>
#include <cstring>

#include "core/common/Errors.h"
#include "core/common/FileUtil.h"
#include "core/dsp/Sef.h"
#include "core/recording/FileConfig.h"

namespace morvane {

namespace {

float FloatAt(const std::uint8_t* p) {
  std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                       (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

void ComputeOldSEF(const float* bins, SEFRow& row) {
  double total = 0.0;
  for (int j = 1; j < kOldSpectrumBins; ++j) total += bins[j];
  if (total == 0.0 || !std::isfinite(total)) return;
  static constexpr double kShares[4] = {0.5, 0.75, 0.9, 0.95};
  float* values[4] = {&row.SEF50, &row.SEF75, &row.SEF90, &row.SEF95};
  bool set[4] = {false, false, false, false};
  double running = 0.0;
  for (int j = 0; j < kOldSpectrumBins; ++j) {
    running += bins[j];  // the running sum starts with bin 0
    const double fraction = running / total;
    for (int h = 0; h < 4; ++h) {
      if (!set[h] && fraction >= kShares[h]) {
        *values[h] = static_cast<float>(j * 0.5);
        set[h] = true;
      }
    }
  }
}

std::vector<SEFRow> ReadOldSpectrumSEF(const std::string& path) {
  File file;
  if (!file.Open(path, "rb")) throw Error("Cannot open old spectrum file " + path);
  const std::int64_t size = file.Size();
  if (size < 0) throw Error("Cannot read the size of old spectrum file " + path);
  const std::int64_t segments = size / kOldSpectrumRecordBytes;
  if (segments > kMaxListSegments)
    throw Error("Old spectrum file " + path + " holds " + IntToText(segments) +
                " segments; a list takes at most " + IntToText(kMaxListSegments));
  std::vector<SEFRow> rows(static_cast<std::size_t>(segments));
  std::uint8_t record[kOldSpectrumRecordBytes];
  float bins[kOldSpectrumBins];
  for (std::int64_t s = 0; s < segments; ++s) {
    if (!file.ReadExact(record, sizeof record))
      throw Error("Cannot read segment " + IntToText(s) + " of old spectrum file " + path + " at offset " +
                  IntToText(s * kOldSpectrumRecordBytes));
    for (int j = 0; j < kOldSpectrumBins; ++j) bins[j] = FloatAt(record + 4 * j);
    ComputeOldSEF(bins, rows[static_cast<std::size_t>(s)]);
  }
  return rows;
}

SpectrumSEFList ReadSpectrumSEF(const std::string& path) {
  File file;
  if (!file.Open(path, "rb")) throw Error("Cannot open spectrum file " + path);
  const std::int64_t size = file.Size();
  if (size < 0) throw Error("Cannot read the size of spectrum file " + path);
  const std::string name = "Spectrum file " + path;
  constexpr std::int64_t kBlock = TFileConfig::RecordingBlockSize;
  constexpr std::int64_t kInfo = TFileConfig::InfoBlockSize;
  if (size < kBlock + kInfo)
    throw Error(name + " is too short: " + IntToText(size) + " bytes, its headers need at least " +
                IntToText(kBlock + kInfo));
  TRecordingConfig block;
  if (!file.ReadExact(&block, sizeof block)) throw Error("Cannot read the recording block of " + path);
  TFileConfig config;
  config.SetVersion(block.Version);
  if (!config.ReadHeaderFrom(file.get())) throw Error(name + ": " + config.LastError);

  const TFileInfor& info = config.Info;
  SpectrumSEFList list;
  list.HeaderBytes = kBlock + kInfo + 512LL * static_cast<std::int64_t>(config.ADChannels.size()) +
                     144LL * static_cast<std::int64_t>(config.DAChannels.size()) +
                     256LL * static_cast<std::int64_t>(config.DIChannels.size()) +
                     128LL * static_cast<std::int64_t>(config.DOChannels.size());
  if (list.HeaderBytes > size)
    throw Error(name + " is too short: " + IntToText(size) + " bytes, its headers take " +
                IntToText(list.HeaderBytes));
  // The segment length only labels the rows; a value no pass could have
  // written falls back to the usual 10 seconds.
  const std::uint32_t duration = info.RecordDuration;
  list.SegmentLength = duration >= 1 && duration <= 3600 ? static_cast<std::int32_t>(duration) : 10;

  for (std::size_t i = 0; i < config.ADChannels.size(); ++i) {
    const TADChannelConfig& ch = config.ADChannels[i];
    if (!ch.FFTEnabled) continue;
    const std::int64_t record = kBlock + kInfo + 512LL * static_cast<std::int64_t>(i);
    if (ch.FFTLowBin < 0)
      throw Error(name + ": channel " + IntToText(static_cast<long long>(i) + 1) + " FFTLowBin at offset " +
                  IntToText(record + 176) + " is " + IntToText(ch.FFTLowBin));
    if (ch.FFTHighBin <= ch.FFTLowBin)
      throw Error(name + ": channel " + IntToText(static_cast<long long>(i) + 1) + " FFTHighBin at offset " +
                  IntToText(record + 180) + " is " + IntToText(ch.FFTHighBin) + ", not above FFTLowBin " +
                  IntToText(ch.FFTLowBin));
    SpectrumChannelSEF c;
    c.Channel = static_cast<std::int32_t>(i);
    c.LowBin = ch.FFTLowBin;
    c.HighBin = ch.FFTHighBin;
    const double width = ch.FFTBinWidth;
    c.BinWidth = std::isfinite(width) && width > 0.0 && width < 1e6 ? static_cast<float>(width) : kOldSpectrumBinWidth;
    list.SegmentBytes += 4LL * (static_cast<std::int64_t>(c.HighBin) - c.LowBin);
    list.Channels.push_back(std::move(c));
  }
  if (list.Channels.empty())
    throw Error(name + " holds no spectra: no channel record has FFTEnabled (byte 100) set");

  list.Segments = (size - list.HeaderBytes) / list.SegmentBytes;
  if (list.Segments > kMaxListSegments)
    throw Error(name + " holds " + IntToText(list.Segments) + " segments; a list takes at most " +
                IntToText(kMaxListSegments));
  if (list.Segments == 0) return list;

  // Only now is a segment record known to lie within the file.
  std::vector<std::uint8_t> record(static_cast<std::size_t>(list.SegmentBytes));
  for (auto& c : list.Channels) c.Values.resize(static_cast<std::size_t>(list.Segments));
  std::array<float, kOldSpectrumBins> spectrum{};
  TSEF sef;
  if (!file.Seek(list.HeaderBytes)) throw Error("Cannot seek to the first segment of " + path);
  for (std::int64_t s = 0; s < list.Segments; ++s) {
    if (!file.ReadExact(record.data(), record.size()))
      throw Error("Cannot read segment " + IntToText(s) + " of " + path + " at offset " +
                  IntToText(list.HeaderBytes + s * list.SegmentBytes));
    std::size_t at = 0;
    for (auto& c : list.Channels) {
      // Every stored bin sits at its own bin number; the rest of the 81 bins is 0.
      spectrum.fill(0.0f);
      const std::int64_t bins = static_cast<std::int64_t>(c.HighBin) - c.LowBin;
      for (std::int64_t j = 0; j < bins && c.LowBin + j < kOldSpectrumBins; ++j)
        spectrum[static_cast<std::size_t>(c.LowBin + j)] = FloatAt(record.data() + at + 4 * j);
      at += static_cast<std::size_t>(4 * bins);
      sef.SetSpectrum(spectrum.data(), c.BinWidth, kOldSpectrumBins);
      sef.ResetValues();
      sef.Calculate();
      c.Values[static_cast<std::size_t>(s)] = {sef.SEF50, sef.SEF75, sef.SEF90, sef.SEF95};
    }
  }
  return list;
}

}  // namespace morvane
