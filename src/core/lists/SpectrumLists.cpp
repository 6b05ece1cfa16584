/*
 * Computes the spectral edges (SEF50, SEF75, SEF90, SEF95) of each segment for the two spectrum
 * formats. OldSpectrumRows reads fixed-size old records, decodes little-endian floats and finds
 * the edges itself in ComputeOldSEF. SpectrumList reads the header through ReadSpectrumHead,
 * places each FFT channel's stored bins at their bin numbers in an 81-bin array and lets TSEF find
 * the edges. Both readers keep the text of the first power that is not a finite number and give
 * non-finite edges to any segment holding one. The readers throw Error, which ReadOldSpectrumSEF
 * and ReadSpectrumSEF turn into a TResult through CatchAtEdge.
 */
#include "core/lists/SpectrumLists.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/common/Errors.h"
#include "core/common/FileUtil.h"
#include "core/dsp/Sef.h"
#include "core/recording/FileConfig.h"
#include "core/recording/SpectrumFile.h"

namespace morvane {

namespace {

float FloatAt(const std::uint8_t* p) {
  // The bytes are assembled as little-endian whatever the host order; memcpy then takes the bits
  // as a float.
  std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                       (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

// A NaN, or both infinities, gives NaN edges; only +inf gives +inf, only -inf gives -inf. When
// every bin is finite, it returns false and leaves row untouched.
bool NonFiniteEdges(const float* bins, int n, SEFRow& row) {
  bool nan = false, positive = false, negative = false;
  for (int j = 0; j < n; ++j) {
    const float v = bins[j];
    if (std::isnan(v)) nan = true;
    else if (std::isinf(v)) (v > 0 ? positive : negative) = true;
  }
  if (!nan && !positive && !negative) return false;
  const float edge = nan || (positive && negative) ? std::numeric_limits<float>::quiet_NaN()
                     : positive                    ? std::numeric_limits<float>::infinity()
                                                   : -std::numeric_limits<float>::infinity();
  row = {edge, edge, edge, edge};
  return true;
}

void ComputeOldSEF(const float* bins, SEFRow& row) {
  // The check covers all bins, bin 0 included.
  if (NonFiniteEdges(bins, kOldSpectrumBins, row)) return;
  double total = 0.0;
  // The total leaves out bin 0.
  for (int j = 1; j < kOldSpectrumBins; ++j) total += bins[j];
  // A zero or non-finite total leaves row as it was.
  if (total == 0.0 || !std::isfinite(total)) return;
  static constexpr double kShares[4] = {0.5, 0.75, 0.9, 0.95};
  float* values[4] = {&row.SEF50, &row.SEF75, &row.SEF90, &row.SEF95};
  bool set[4] = {false, false, false, false};
  double running = 0.0;
  for (int j = 0; j < kOldSpectrumBins; ++j) {
    running += bins[j];  // the running sum starts with bin 0
    const double fraction = running / total;
    for (int h = 0; h < 4; ++h) {
      // One bin can set several edges when its power crosses several shares at once.
      if (!set[h] && fraction >= kShares[h]) {
        *values[h] = static_cast<float>(j * 0.5);
        set[h] = true;
      }
    }
  }
}

namespace {

// The readers proper: a fault throws Error, which the public edge returns.
OldSpectrumSEF OldSpectrumRows(const std::string& path) {
  File file;
  if (!file.Open(path, "rb")) throw Error("Cannot open old spectrum file " + path, TFileFault::CannotOpen);
  const std::int64_t size = file.Size();
  if (size < 0) throw Error("Cannot read the size of old spectrum file " + path, TFileFault::CannotOpen);
  // A trailing part shorter than one record is ignored.
  const std::int64_t segments = size / kOldSpectrumRecordBytes;
  // Checked before resize, so an oversized file allocates nothing.
  if (segments > kMaxListSegments)
    throw Error("Old spectrum file " + path + " holds " + IntToText(segments) +
                " segments; a list takes at most " + IntToText(kMaxListSegments));
  OldSpectrumSEF read;
  std::vector<SEFRow>& rows = read.Rows;
  rows.resize(static_cast<std::size_t>(segments));
  std::uint8_t record[kOldSpectrumRecordBytes];
  float bins[kOldSpectrumBins];
  for (std::int64_t s = 0; s < segments; ++s) {
    if (!file.ReadExact(record, sizeof record))
      throw Error("Cannot read segment " + IntToText(s) + " of old spectrum file " + path + " at offset " +
                      IntToText(s * kOldSpectrumRecordBytes),
                  TFileFault::CutShort);
    for (int j = 0; j < kOldSpectrumBins; ++j) {
      bins[j] = FloatAt(record + 4 * j);
      // Only the first non-finite power is kept, with its byte offset in the file.
      if (read.NonFinite.empty() && !std::isfinite(bins[j]))
        read.NonFinite = "the power of bin " + IntToText(j) + " in segment " + IntToText(s + 1) + " (offset " +
                     IntToText(s * kOldSpectrumRecordBytes + 4 * j) + ") is " + NonFiniteText(bins[j]);
    }
    // ComputeOldSEF writes the row only when it finds edges; otherwise the row keeps what resize
    // gave it.
    ComputeOldSEF(bins, rows[static_cast<std::size_t>(s)]);
  }
  return read;
}

SpectrumSEFList SpectrumList(const std::string& path) {
  File file;
  if (!file.Open(path, "rb")) throw Error("Cannot open spectrum file " + path, TFileFault::CannotOpen);
  const std::string name = "Spectrum file " + path;
  TRecordingConfig block;
  TFileConfig config;
  TSpectrumLayout layout;
  std::string why;
  TFileFault fault = TFileFault::Damaged;
  // ReadSpectrumHead fills `why` and `fault` when it refuses the header.
  if (!ReadSpectrumHead(file, block, config, layout, why, fault)) throw Error(name + ": " + why, fault);
  if (layout.Channels.empty())
    throw Error(name + " holds no spectra: no channel record has FFTEnabled (byte 100) set");

  SpectrumSEFList list;
  list.SegmentLength = layout.SegmentLength;
  list.HeaderBytes = layout.DataStart;
  list.SegmentBytes = layout.RecordBytes;
  list.Segments = layout.Segments;
  if (list.Segments > kMaxListSegments)
    throw Error(name + " holds " + IntToText(list.Segments) + " segments; a list takes at most " +
                IntToText(kMaxListSegments));
  for (const TSpectrumChannelLayout& part : layout.Channels) {
    SpectrumChannelSEF c;
    c.Channel = part.Channel;
    c.LowBin = part.LowBin;
    c.HighBin = part.HighBin;
    const double width = config.ADChannels[static_cast<std::size_t>(part.Channel)].FFTBinWidth;
    // A bin width that is not finite, not positive, or 1e6 or more falls back to
    // kOldSpectrumBinWidth.
    c.BinWidth = std::isfinite(width) && width > 0.0 && width < 1e6 ? static_cast<float>(width) : kOldSpectrumBinWidth;
    list.Channels.push_back(std::move(c));
  }
  // A file with no segments still lists its channels, each with no values.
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
                      IntToText(list.HeaderBytes + s * list.SegmentBytes),
                  TFileFault::CutShort);
    bool nonFinite = false;
    for (std::size_t k = 0; k < list.Channels.size(); ++k) {
      SpectrumChannelSEF& c = list.Channels[k];
      const TSpectrumChannelLayout& part = layout.Channels[k];
      // Every stored bin sits at its own bin number; the rest of the 81 bins is 0.
      spectrum.fill(0.0f);
      // Bins beyond the array are dropped: with 81 bins, LowBin 70 and 20 stored bins keep only
      // bins 70 to 80.
      for (std::int64_t j = 0; j < part.Bins && c.LowBin + j < kOldSpectrumBins; ++j) {
        const float v = FloatAt(record.data() + part.Offset + 4 * j);
        spectrum[static_cast<std::size_t>(c.LowBin + j)] = v;
        if (!std::isfinite(v) && list.NonFinite.empty())
          list.NonFinite = NonFiniteValueText(layout, part, s, j, v);
      }
      SEFRow& row = c.Values[static_cast<std::size_t>(s)];
      // The edges rest on bins 1 .. 80; a power there that is no finite
      // number gives edges that are none either.
      if (NonFiniteEdges(spectrum.data() + 1, kOldSpectrumBins - 1, row)) {
        nonFinite = true;
        continue;
      }
      // The same sef is used for every channel and segment; its values are reset before each
      // Calculate.
      sef.SetSpectrum(spectrum.data(), c.BinWidth, kOldSpectrumBins);
      sef.ResetValues();
      sef.Calculate();
      row = {sef.SEF50, sef.SEF75, sef.SEF90, sef.SEF95};
    }
    // A segment counts once, however many of its channels hold a non-finite power.
    if (nonFinite) ++list.NonFiniteSegments;
  }
  return list;
}

}  // namespace

TResult<OldSpectrumSEF> ReadOldSpectrumSEF(const std::string& path) {
  // The text passed here is the error returned when memory runs out during the read.
  return CatchAtEdge([&] { return OldSpectrumRows(path); }, "Not enough memory to read old spectrum file " + path, path);
}

TResult<SpectrumSEFList> ReadSpectrumSEF(const std::string& path) {
  return CatchAtEdge([&] { return SpectrumList(path); }, "Not enough memory to read spectrum file " + path, path);
}

}  // namespace morvane
