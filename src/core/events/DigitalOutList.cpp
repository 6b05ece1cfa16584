/*
 * Lists a recording's digital-output samples into a text file beside it and gathers the sizes and
 * channel rates the grid shows. ListDigitalOutputs first refuses a text name equal to the
 * recording's own. It then opens the recording through TFileConfig and fills the facts. Next it
 * walks the data records in file order, seeking to each and reading it, and writes one line per
 * digital-output byte through AtomicWrite, reporting progress record by record. DOListGrid turns
 * the gathered facts into a nine-row table.
 */
#include "core/common/TextFormat.h"
#include "core/events/DigitalOutList.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/common/FileUtil.h"
#include "core/recording/FileConfig.h"

namespace morvane {

std::string DOListTextPath(const std::string& recordingPath) { return StemOf(recordingPath) + ".Txt"; }

TDOListResult ListDigitalOutputs(const std::string& recordingPath, TProgress& progress) {
  TDOListResult result;
  result.TextPath = DOListTextPath(recordingPath);
  // Compared without case, so a recording named "rec.txt" (stem "rec", text "rec.Txt") is refused
  // rather than written over.
  if (AsciiLower(result.TextPath) == AsciiLower(recordingPath)) {
    result.Error = TError("The list of " + recordingPath + " would be written over the file itself", kErrorCaption);
    return result;
  }
  if (!FileExists(recordingPath)) {
    result.Error = TError("Cannot open original data file", kErrorCaption);
    return result;
  }
  TFileConfig config;
  TRecordingConfig block;
  if (!config.Open(recordingPath, block, TFileConfig::DurationFrom::RecordingBlock)) {
    result.Error = TError("Cannot open original data file: " + config.LastError, kErrorCaption);
    return result;
  }
  TDOListFacts& f = result.Facts;
  f.FileSize = config.FileSize64;
  f.HeaderSize = static_cast<std::int64_t>(TFileConfig::RecordingBlockSize) + config.HeaderSize64;
  f.DataSize = f.FileSize - f.HeaderSize;
  f.SegmentSize = config.RecordSize64;
  f.RecordDuration = config.Info.RecordDuration;
  f.SegmentCount = config.RecordCount64;
  // Clamps a header's channel count to the channel records actually read: a negative count gives
  // 0, and a count of 10 with 8 records gives 8.
  const auto count = [](std::int32_t n, std::size_t have) {
    return std::min(static_cast<std::size_t>(std::max(n, 0)), have);
  };
  for (std::size_t i = 0; i < count(config.Info.ADCount, config.ADChannels.size()); ++i)
    f.ADRates.push_back(config.ADChannels[i].SampleRate);
  const std::size_t doCount = count(config.Info.DOCount, config.DOChannels.size());
  for (std::size_t i = 0; i < doCount; ++i) f.DORates.push_back(config.DOChannels[i].SampleRate);
  // Set before the record checks below, so a caller can show the facts even when the listing then
  // fails.
  result.Read = true;
  if (f.SegmentSize <= 0) {
    result.Error = TError("Cannot open original data file: its data records hold no bytes (Segment Size " +
                              std::to_string(f.SegmentSize) + " from the channel records after offset 2720)",
                          kErrorCaption);
    return result;
  }
  // Record buffers are sized only when there are records to read.
  if (f.SegmentCount > 0 && !config.SizeRecordBuffers()) {
    result.Error = TError("Cannot open original data file: " + config.LastError, kErrorCaption);
    return result;
  }

  std::string failure;
  std::int64_t lines = 0;
  bool cancelled = false;
  progress.SetTotal(f.SegmentCount);
  progress.SetDone(0);
  const auto write = [&](std::FILE* out) {
    if (std::fputs("Hour, min, Sec, Output\n", out) < 0) return false;
    std::FILE* in = config.File.get();
    // Record r starts at first + r × SegmentSize. Without digital-output channels no record is
    // read and only progress advances, so the text holds just the heading line.
    const std::int64_t first = config.DataStart64 + config.HeaderSize64;
    for (std::int64_t r = 0; r < f.SegmentCount; ++r) {
      if (doCount > 0) {
        if (!config.File.Seek(first + r * f.SegmentSize) || !config.ReadRecord(in)) {
          failure = "Cannot read data record " + std::to_string(r + 1) + " of " + recordingPath + ": " +
                    config.LastError;
          return false;
        }
        for (std::size_t c = 0; c < doCount; ++c)
          for (std::uint8_t b : config.DOChannels[c].Samples) {
            // n counts lines over the whole file, not per record: n = 3725 gives "1,2,6,b" (3725 /
            // 3600, 62 mod 60, 5 + 1).
            const std::int64_t n = lines++;
            if (std::fprintf(out, "%lld,%lld,%lld,%d\n", static_cast<long long>(n / 3600),
                             static_cast<long long>(n / 60 % 60), static_cast<long long>(n % 60 + 1), b) < 0)
              return false;
          }
      }
      progress.SetDone(r + 1);
      // Checked after each record. The flag makes the writer's false return read as a cancel, so
      // no error is set.
      if (progress.StopRequested()) {
        cancelled = true;
        return false;
      }
    }
    return true;
  };
  const TStatus saved = AtomicWrite(result.TextPath, write, false);
  if (!saved) {
    const std::string& why = saved.Error().Text;
    if (cancelled) {
      result.Cancelled = true;
      return result;
    }
    // A read failure's own message wins. An empty failure means that opening or writing the text
    // failed.
    result.Error = TError(failure.empty() ? "Cannot open text: " + why : failure, kErrorCaption);
    return result;
  }
  result.Listed = true;
  result.Lines = lines;
  return result;
}

ListTable DOListGrid(const TDOListFacts& f) {
  const std::size_t widest = std::max(f.ADRates.size(), f.DORates.size());
  // Nine rows. The columns reach two past the most rates of either kind, with at least five: 4 AD
  // and 2 DO rates give max(5, 6) = 6.
  ListTable t(9, std::max<std::int64_t>(5, 2 + static_cast<std::int64_t>(widest)));
  const char* labels[] = {"File Header", "File Size", "Header Size", "Data Size", "Segment Size",
                          "Segment Length", "No. of Segments", "No. of AD Chs", "No. of DO Chs"};
  for (int r = 0; r < 9; ++r) t.SetCell(r, 0, labels[r]);
  t.SetCell(0, 1, "Info");
  t.SetCell(0, 2, "Ch Rate");
  const std::int64_t values[] = {f.FileSize, f.HeaderSize, f.DataSize, f.SegmentSize, f.RecordDuration, f.SegmentCount};
  for (int r = 1; r <= 6; ++r) t.SetCell(r, 1, std::to_string(values[r - 1]));
  t.SetCell(7, 1, std::to_string(f.ADRates.size()));
  t.SetCell(8, 1, std::to_string(f.DORates.size()));
  for (std::size_t i = 0; i < f.ADRates.size(); ++i)
    t.SetCell(7, 2 + static_cast<std::int64_t>(i), std::to_string(f.ADRates[i]));
  for (std::size_t i = 0; i < f.DORates.size(); ++i)
    t.SetCell(8, 2 + static_cast<std::int64_t>(i), std::to_string(f.DORates[i]));
  return t;
}

}  // namespace morvane
