#include "OdfExercise.h"

#include <algorithm>
#include <cstdint>

#include "core/recording/FileConfig.h"

namespace morvane::test {

namespace {

// Upper bound of the records walked one by one, to keep each input quick.
constexpr std::int64_t kMaxRecordsWalked = 256;

std::string CheckSizes(const TFileConfig& m) {
  if (m.RecordCount64 < 0 || m.RecordSize64 < 0 || m.HeaderSize64 < 0) return "negative size";
  if (m.DataStart64 + m.HeaderSize64 > m.FileSize64) return "headers beyond the file";
  if (m.RecordCount64 > 0 && m.RecordSize64 > 0 &&
      m.RecordCount64 > (m.FileSize64 - m.DataStart64 - m.HeaderSize64) / m.RecordSize64)
    return "records beyond the file";
  if (m.Info.ADCount < 0 || static_cast<std::size_t>(m.Info.ADCount) != m.ADChannels.size())
    return "analog-input count and channels differ";
  if (m.ChanConfigs.size() != static_cast<std::size_t>(m.Info.ChannelTotal)) return "channel list size";
  return {};
}

OdfOutcome Walk(TFileConfig::DurationFrom from, const std::string& path) {
  OdfOutcome out;
  TFileConfig m;
  TRecordingConfig block;
  if (!m.Open(path, block, from)) {
    out.error = m.LastError;
    if (out.error.empty()) out.fault = "rejected without a message";
    if (m.File.IsOpen() || m.IsOpen) out.fault = "rejected but left open";
    return out;
  }
  out.accepted = true;
  out.fault = CheckSizes(m);
  if (!out.fault.empty()) return out;
  // As the digital-output list does: one record's buffers, only when the file
  // holds a whole record (so never more than the file's own bytes).
  if (m.RecordCount64 <= 0 || !m.SizeRecordBuffers()) return out;
  const std::uint32_t d = m.Info.RecordDuration;
  const std::int64_t walk = std::min(m.RecordCount64, kMaxRecordsWalked);
  for (std::int64_t r = 0; r < walk; ++r)
    if (m.ReadData(static_cast<std::uint32_t>(r * d), d) != 1) {
      out.fault = "a counted record could not be read";
      return out;
    }
  // Runs longer than the buffers, placed inside and beyond them.
  m.ReadData(0, static_cast<std::uint32_t>(std::min<std::int64_t>(16, m.RecordCount64 + 2) * d));
  m.ReadDataAt(0, 3 * d, 1);
  m.ReadDataAt(d, 2 * d, 4000000000u);
  m.ReadDataAt(4000000000u, 4000000000u, 0);
  // The record reader at the first record, then wherever the stream stands.
  if (m.File.Seek(m.DataStart64 + m.HeaderSize64))
    for (int i = 0; i < 3; ++i) m.ReadRecord(m.File.get());
  // A second model reads the same headers from this model's stream.
  TFileConfig other;
  other.SetVersion(m.Version);
  if (m.File.Seek(TFileConfig::DataStartOffset) && other.ReadHeaderFrom(m.File.get())) {
    other.Info.RecordDuration = m.Info.RecordDuration;
    other.Info.HasMarkerByte = m.Info.HasMarkerByte;
    if (other.UpdateFileInfo(TFileConfig::DataStartOffset, m.File.get()) >= 0 &&
        other.RecordSize64 != m.RecordSize64)
      out.fault = "the same headers gave another record size";
  }
  return out;
}

}  // namespace

OdfOutcome ExerciseRecording(const std::string& path) {
  OdfOutcome a = Walk(TFileConfig::DurationFrom::RecordingBlock, path);
  if (!a.fault.empty()) return a;
  OdfOutcome b = Walk(TFileConfig::DurationFrom::InfoBlock, path);
  if (!b.fault.empty()) return b;
  return a;
}

}  // namespace morvane::test
