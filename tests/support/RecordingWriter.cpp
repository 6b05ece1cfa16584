/*
 * Writes synthetic recording files from a fixed byte layout. Head lays out a recording block of
 * kBlock bytes and a file-information block at kBlock. After kBlock + kInfo it adds one fixed-size
 * record per channel: 512 bytes for AD, and unless Old(), 144 for DA, 256 for DI and 128 for DO.
 * AppendRecord produces each data record from the sample callbacks or the defaults. Build
 * assembles the file in memory. Write streams it record by record, extends it over sparse records
 * and trailing bytes, and then applies patches and truncation to the file on disk.
 */
#include "RecordingWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace morvane::test {

namespace {

constexpr std::int64_t kBlock = 1224;
constexpr std::int64_t kInfo = 1496;

void Put(std::vector<std::uint8_t>& b, std::size_t at, const void* v, std::size_t n) {
  std::memcpy(b.data() + at, v, n);  // little-endian host, as the format
}
void PutI32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) { Put(b, at, &v, 4); }
void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { Put(b, at, &v, 4); }
void PutF32(std::vector<std::uint8_t>& b, std::size_t at, float v) { Put(b, at, &v, 4); }
void PutF64(std::vector<std::uint8_t>& b, std::size_t at, double v) { Put(b, at, &v, 8); }
// The field is zero-filled first and at most width bytes are copied, so a string of width bytes or
// more is cut and has no terminating zero.
void PutText(std::vector<std::uint8_t>& b, std::size_t at, const std::string& s, std::size_t width) {
  std::memset(b.data() + at, 0, width);
  std::memcpy(b.data() + at, s.data(), std::min(s.size(), width));
}
// Keeps the low bits through the unsigned type: Low32(0x100000005) is 5 and Low16(70000) is 4464.
std::int32_t Low32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
std::int16_t Low16(std::int64_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

}  // namespace

// Data type 9 is stored as 4-byte floats by RecordSize and AppendRecord.
AdChannel FloatChannel(std::int32_t rate, std::string label) {
  return AdChannel{.channelType = 2, .dataType = 9, .label = std::move(label), .typeName = std::string("TMP"),
                   .unit = std::string("C"), .sampleRate = rate};
}

RecordingWriter::RecordingWriter() = default;

RecordingWriter& RecordingWriter::Version(float v) { version_ = v; return *this; }
// This sets both durations; the two setters below set just one of them, which lets the block and
// the information block disagree.
RecordingWriter& RecordingWriter::RecordDuration(std::int32_t s) {
  blockDuration_ = s;
  infoDuration_ = static_cast<std::uint32_t>(s);
  return *this;
}
RecordingWriter& RecordingWriter::BlockRecordDuration(std::int32_t s) { blockDuration_ = s; return *this; }
RecordingWriter& RecordingWriter::InfoRecordDuration(std::uint32_t s) { infoDuration_ = s; return *this; }
RecordingWriter& RecordingWriter::RecordingName(std::string n) { name_ = std::move(n); return *this; }
RecordingWriter& RecordingWriter::StartDate(double d) { startDate_ = d; return *this; }
RecordingWriter& RecordingWriter::StartTime(double t) { startTime_ = t; return *this; }
RecordingWriter& RecordingWriter::VideoFlag(bool on) { video_ = on; return *this; }
// Marker sets the header flag and the per-record byte together; MarkerBytesWithoutFlag writes the
// bytes while the flag stays 0.
RecordingWriter& RecordingWriter::Marker(bool on, MarkerFn m) {
  markerFlag_ = markerBytes_ = on;
  marker_ = std::move(m);
  return *this;
}
RecordingWriter& RecordingWriter::MarkerBytesWithoutFlag(MarkerFn m) {
  markerFlag_ = false;
  markerBytes_ = true;
  marker_ = std::move(m);
  return *this;
}
RecordingWriter& RecordingWriter::ExtraByte(bool on) { extra_ = on; return *this; }
RecordingWriter& RecordingWriter::AddAd(AdChannel c) { ad_.push_back(std::move(c)); return *this; }
RecordingWriter& RecordingWriter::AddDa(DaChannel c) { da_.push_back(c); return *this; }
RecordingWriter& RecordingWriter::AddDi(DiChannel c) { di_.push_back(c); return *this; }
RecordingWriter& RecordingWriter::AddDo(DoChannel c) { do_.push_back(std::move(c)); return *this; }
RecordingWriter& RecordingWriter::Records(std::int64_t n) { records_ = n; return *this; }
RecordingWriter& RecordingWriter::SparseRecords(std::int64_t n) { sparse_ = n; return *this; }
RecordingWriter& RecordingWriter::AdSamples(AdSampleFn f) { adFn_ = std::move(f); return *this; }
RecordingWriter& RecordingWriter::DaSamples(AdSampleFn f) { daFn_ = std::move(f); return *this; }
RecordingWriter& RecordingWriter::DiSamples(ByteSampleFn f) { diFn_ = std::move(f); return *this; }
RecordingWriter& RecordingWriter::DoSamples(ByteSampleFn f) { doFn_ = std::move(f); return *this; }
RecordingWriter& RecordingWriter::TrailingBytes(std::int64_t n, std::uint8_t fill) {
  trailing_ = n;
  trailingFill_ = fill;
  return *this;
}
// Patches are kept in the order added and applied in that order, so a later patch over the same
// bytes wins.
RecordingWriter& RecordingWriter::SetByte(std::int64_t offset, std::uint8_t v) {
  patches_.push_back({offset, {v}});
  return *this;
}
RecordingWriter& RecordingWriter::SetInt32(std::int64_t offset, std::int32_t v) {
  std::vector<std::uint8_t> b(4);
  std::memcpy(b.data(), &v, 4);
  patches_.push_back({offset, b});
  return *this;
}
RecordingWriter& RecordingWriter::SetFloat(std::int64_t offset, float v) {
  std::vector<std::uint8_t> b(4);
  std::memcpy(b.data(), &v, 4);
  patches_.push_back({offset, b});
  return *this;
}
// Build and Write shorten only when the size is non-negative and below the full size.
RecordingWriter& RecordingWriter::TruncateTo(std::int64_t size) { truncate_ = size; return *this; }

std::int16_t RecordingWriter::DefaultAdSample(int channel, std::int64_t sample) {
  // Channel 1, sample 1000 gives 2 * 1000 + 1000 % 997 = 2003.
  return Low16((channel + 1) * 1000 + sample % 997);
}
float RecordingWriter::DefaultFloatSample(int channel, std::int64_t sample) {
  // Channel 2, sample 8 gives 200 + 2 = 202; the ramp restarts every 100000 samples.
  return static_cast<float>(channel) * 100.0f + static_cast<float>(sample % 100000) * 0.25f;
}
std::uint8_t RecordingWriter::DefaultByteSample(int channel, std::int64_t sample) {
  // Channel 1, sample 300 gives (37 + 300) & 0xFF = 81.
  return static_cast<std::uint8_t>((channel * 37 + sample) & 0xFF);
}
std::uint8_t RecordingWriter::DefaultMarker(std::int64_t record) {
  // Record 40 gives (280 + 3) & 0xFF = 27.
  return static_cast<std::uint8_t>((record * 7 + 3) & 0xFF);
}

std::int64_t RecordingWriter::HeaderSize() const {
  // This counts the information block and the channel records but not the kBlock recording block;
  // it is the value written at I + 460.
  std::int64_t h = kInfo + 512 * static_cast<std::int64_t>(ad_.size());
  if (!Old())
    h += 144 * static_cast<std::int64_t>(da_.size()) + 256 * static_cast<std::int64_t>(di_.size()) +
         128 * static_cast<std::int64_t>(do_.size());
  return h;
}

std::int64_t RecordingWriter::RecordSize() const {
  const std::int64_t d = blockDuration_;
  std::int64_t r = 0;
  // Type 2 takes 2 bytes a sample, type 9 takes 4 and any other type takes none: a 128-Hz type-2
  // channel over 10-s records adds 2560 bytes.
  for (const auto& c : ad_) r += std::int64_t{c.sampleRate} * d * (c.dataType == 2 ? 2 : c.dataType == 9 ? 4 : 0);
  if (!Old()) {
    for (const auto& c : di_) r += std::int64_t{c.sampleRate} * d;
    for (const auto& c : do_) r += std::int64_t{c.sampleRate} * d;
    for (const auto& c : da_) r += std::int64_t{c.sampleRate} * d * 2;
  }
  // A single byte per record covers both cases; AppendRecord writes the marker when there is one
  // and the extra byte otherwise.
  if (markerBytes_ || extra_) r += 1;
  return r;
}

std::int64_t RecordingWriter::FileSize() const {
  // Sparse records and trailing bytes count here, so this is the size Write leaves on disk before
  // any truncation.
  return DataStart() + (records_ + sparse_) * RecordSize() + trailing_;
}

std::vector<std::uint8_t> RecordingWriter::Head() const {
  // The buffer starts zeroed, so every header byte that no line below sets reads as 0, except
  // inside channel records, which take their reservedFill.
  std::vector<std::uint8_t> b(static_cast<std::size_t>(DataStart()), 0);
  // Recording block, with the values a new block holds.
  PutF32(b, 0, version_);
  PutF32(b, 4, version_);
  PutI32(b, 288, 16);
  PutI32(b, 344, blockDuration_);
  PutI32(b, 360, 64);
  PutI32(b, 368, 64);
  PutI32(b, 372, 1024);
  // File-information block.
  const std::size_t I = kBlock;
  const std::int64_t recordSize = RecordSize();
  const std::int64_t count = records_ + sparse_;
  // The duration is split into days, hours, minutes and seconds below: 8640 records of 10 s make
  // 86400 s, written as 1, 0, 0, 0.
  const std::int64_t seconds = count * std::int64_t{infoDuration_};
  const std::int64_t fileSize = FileSize();
  PutText(b, I + 256, name_, 128);
  PutF64(b, I + 384, startDate_);
  PutF64(b, I + 392, startTime_);
  PutI32(b, I + 440, Low32(seconds / 86400));
  PutI32(b, I + 444, static_cast<std::int32_t>((seconds / 3600) % 24));
  PutI32(b, I + 448, static_cast<std::int32_t>((seconds / 60) % 60));
  PutI32(b, I + 452, static_cast<std::int32_t>(seconds % 60));
  PutI32(b, I + 456, Low32(fileSize));
  PutI32(b, I + 460, Low32(HeaderSize()));
  // The data size includes sparse records and trailing bytes, because it is derived from FileSize.
  PutI32(b, I + 464, Low32(fileSize - DataStart()));
  PutU32(b, I + 468, static_cast<std::uint32_t>(recordSize));
  PutU32(b, I + 472, infoDuration_);
  const auto n = [](const auto& v) { return static_cast<std::int32_t>(v.size()); };
  PutI32(b, I + 488, n(ad_));
  PutI32(b, I + 492, n(da_));
  PutI32(b, I + 496, n(di_));
  PutI32(b, I + 500, n(do_));
  PutI32(b, I + 536, 1224);
  b[I + 585] = extra_ ? 1 : 0;
  b[I + 587] = markerFlag_ ? 1 : 0;
  b[I + 588] = video_ ? 1 : 0;
  // When Old() is true, the counts from 592 on leave out DA, DI and DO, while 492 to 500 still
  // report them.
  const std::int32_t total = n(ad_) + (Old() ? 0 : n(da_) + n(di_) + n(do_));
  PutI32(b, I + 592, total);
  PutI32(b, I + 596, n(ad_));
  PutI32(b, I + 600, Old() ? 0 : n(da_));
  PutI32(b, I + 604, Old() ? 0 : n(di_));
  PutI32(b, I + 608, Old() ? 0 : n(do_));
  PutI32(b, I + 616, Low32(count));
  PutI32(b, I + 624, total);
  // Channel records.
  std::size_t at = static_cast<std::size_t>(kBlock + kInfo);
  for (const auto& c : ad_) {
    // Bytes of the 512-byte record that no field sets keep the channel's reservedFill.
    std::memset(b.data() + at, c.reservedFill, 512);
    PutI32(b, at + 8, c.channelType);
    PutI32(b, at + 12, c.dataType);
    PutText(b, at + 16, c.label, 16);
    PutText(b, at + 32, c.typeName, 16);
    PutText(b, at + 48, c.unit, 16);
    PutI32(b, at + 80, c.sampleRate);
    b[at + 100] = c.fftEnabled;
    b[at + 105] = c.visible;
    b[at + 107] = c.derived;
    b[at + 108] = c.showSpectrum;
    PutF64(b, at + 112, c.inputLow);
    PutF64(b, at + 120, c.inputHigh);
    PutF64(b, at + 128, c.outputLow);
    PutF64(b, at + 136, c.outputHigh);
    PutF64(b, at + 144, c.scaleFactor);
    PutI32(b, at + 176, c.fftLowBin);
    PutI32(b, at + 180, c.fftHighBin);
    PutI32(b, at + 184, c.fftWindowSize);
    PutI32(b, at + 188, c.fftWindowType);
    PutI32(b, at + 192, c.fftWindowCount);
    PutI32(b, at + 196, c.fftBinsShown);
    PutI32(b, at + 200, c.fftOverlap);
    PutI32(b, at + 204, c.fftStep);
    PutI32(b, at + 208, c.sourceChannel);
    PutF64(b, at + 240, c.fftBinWidth);
    PutI32(b, at + 340, c.fftBinsDrawn);
    at += 512;
  }
  if (!Old()) {
    for (const auto& c : da_) {
      std::memset(b.data() + at, c.reservedFill, 144);
      PutI32(b, at + 136, c.sampleRate);
      at += 144;
    }
    for (const auto& c : di_) {
      std::memset(b.data() + at, c.reservedFill, 256);
      PutI32(b, at + 16, c.sampleRate);
      b[at + 225] = c.visible;
      at += 256;
    }
    for (const auto& c : do_) {
      std::memset(b.data() + at, c.reservedFill, 128);
      PutI32(b, at + 16, c.sampleRate);
      PutText(b, at + 80, c.label, 17);
      b[at + 97] = c.visible;
      at += 128;
    }
  }
  return b;
}

void RecordingWriter::AppendRecord(std::vector<std::uint8_t>& out, std::int64_t record) const {
  const std::int64_t d = blockDuration_;
  // Within a record, every AD channel writes its whole run in turn. The sample index keeps
  // counting across records: record 2 of a 128-Hz channel with 10-s blocks starts at sample 2560.
  for (std::size_t c = 0; c < ad_.size(); ++c) {
    const std::int64_t per = std::int64_t{ad_[c].sampleRate} * d;
    const int ch = static_cast<int>(c);
    for (std::int64_t k = 0; k < per; ++k) {
      const std::int64_t s = record * per + k;
      if (ad_[c].dataType == 2) {
        // A callback value is cut to its low 16 bits, so 70000 is stored as 4464.
        const std::int16_t v = adFn_ ? Low16(static_cast<std::int64_t>(adFn_(ch, s))) : DefaultAdSample(ch, s);
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        out.insert(out.end(), p, p + 2);
      } else if (ad_[c].dataType == 9) {
        const float v = adFn_ ? static_cast<float>(adFn_(ch, s)) : DefaultFloatSample(ch, s);
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        out.insert(out.end(), p, p + 4);
      }
    }
  }
  if (!Old()) {
    const auto bytes = [&](const auto& channels, const ByteSampleFn& fn) {
      for (std::size_t c = 0; c < channels.size(); ++c) {
        const std::int64_t per = std::int64_t{channels[c].sampleRate} * d;
        for (std::int64_t k = 0; k < per; ++k) {
          const std::int64_t s = record * per + k;
          out.push_back(fn ? fn(static_cast<int>(c), s) : DefaultByteSample(static_cast<int>(c), s));
        }
      }
    };
    // The non-AD channels follow in the order DI, DO, then DA, each channel's run in turn.
    bytes(di_, diFn_);
    bytes(do_, doFn_);
    for (std::size_t c = 0; c < da_.size(); ++c) {
      const std::int64_t per = std::int64_t{da_[c].sampleRate} * d;
      for (std::int64_t k = 0; k < per; ++k) {
        const std::int64_t s = record * per + k;
        const std::int16_t v = daFn_ ? Low16(static_cast<std::int64_t>(daFn_(static_cast<int>(c), s)))
                                     : static_cast<std::int16_t>(0x5A5A);
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        out.insert(out.end(), p, p + 2);
      }
    }
  }
  // A marker byte takes precedence; 0xEB is written only when the extra byte is on without marker
  // bytes.
  if (markerBytes_) out.push_back(marker_ ? marker_(record) : DefaultMarker(record));
  else if (extra_) out.push_back(0xEB);
}

void RecordingWriter::ApplyPatches(std::vector<std::uint8_t>& bytes, std::int64_t base) const {
  for (const Patch& p : patches_) {
    const std::int64_t at = p.offset - base;
    // A patch that lies even partly outside the buffer is skipped whole rather than clipped.
    if (at < 0 || at + static_cast<std::int64_t>(p.bytes.size()) > static_cast<std::int64_t>(bytes.size())) continue;
    std::memcpy(bytes.data() + at, p.bytes.data(), p.bytes.size());
  }
}

std::vector<std::uint8_t> RecordingWriter::Build() const {
  std::vector<std::uint8_t> out = Head();
  // Only records_ records are built; sparse records are not appended here, although the header
  // counts them.
  for (std::int64_t r = 0; r < records_; ++r) AppendRecord(out, r);
  out.insert(out.end(), static_cast<std::size_t>(trailing_), trailingFill_);
  // Patches come after the trailing bytes and before truncation, so truncation can cut off patched
  // bytes.
  ApplyPatches(out, 0);
  if (truncate_ >= 0 && truncate_ < static_cast<std::int64_t>(out.size())) out.resize(static_cast<std::size_t>(truncate_));
  return out;
}

void RecordingWriter::Write(const std::string& path) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("RecordingWriter: cannot create " + path + ": " + std::strerror(errno));
  bool ok = true;
  const auto put = [&](const std::vector<std::uint8_t>& b) {
    // Once a write fails, ok stays false and later calls write nothing.
    ok = ok && (b.empty() || std::fwrite(b.data(), 1, b.size(), f) == b.size());
  };
  put(Head());
  std::vector<std::uint8_t> rec;
  for (std::int64_t r = 0; r < records_ && ok; ++r) {
    rec.clear();
    AppendRecord(rec, r);
    put(rec);
  }
  // The file is closed whether or not the writes succeeded.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) throw std::runtime_error("RecordingWriter: cannot write " + path);
  std::error_code ec;
  if (sparse_ > 0 || trailing_ > 0) {
    // Sparse records are a hole; the trailing bytes follow them.
    const std::int64_t end = DataStart() + (records_ + sparse_) * RecordSize();
    // resize_file extends the file with zero bytes up to the end of the sparse records; the
    // trailing bytes are then appended there with "ab".
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(end), ec);
    if (ec) throw std::runtime_error("RecordingWriter: cannot extend " + path);
    if (trailing_ > 0) {
      std::FILE* t = std::fopen(path.c_str(), "ab");
      const std::vector<std::uint8_t> tail(static_cast<std::size_t>(trailing_), trailingFill_);
      const bool w = t && std::fwrite(tail.data(), 1, tail.size(), t) == tail.size();
      if (!t || std::fclose(t) != 0 || !w) throw std::runtime_error("RecordingWriter: cannot write " + path);
    }
  }
  if (!patches_.empty()) {
    // Patches go anywhere in the finished file, holes included.
    std::FILE* p = std::fopen(path.c_str(), "r+b");
    bool w = p != nullptr;
    for (const Patch& patch : patches_) {
      // A patch reaching past FileSize is skipped; after the first failed seek or write, w is
      // false and every remaining patch is skipped.
      if (!w || patch.offset < 0 || patch.offset + static_cast<std::int64_t>(patch.bytes.size()) > FileSize()) continue;
      w = fseeko(p, static_cast<off_t>(patch.offset), SEEK_SET) == 0 &&
          std::fwrite(patch.bytes.data(), 1, patch.bytes.size(), p) == patch.bytes.size();
    }
    if (!p || std::fclose(p) != 0 || !w) throw std::runtime_error("RecordingWriter: cannot patch " + path);
  }
  // Truncation is compared with FileSize, the size written above, and applied last.
  if (truncate_ >= 0 && truncate_ < FileSize()) {
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(truncate_), ec);
    if (ec) throw std::runtime_error("RecordingWriter: cannot truncate " + path);
  }
}

}  // namespace morvane::test
