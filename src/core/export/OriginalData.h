#pragma once
// The original-data window's work without the window: one open original data
// file, the time range of its records, and the files cut from it (a new
// original data file, a header-only file, records appended to another file,
// raw ".DAT", one-sample-a-line ".TXT", the stimulation text, the special
// respiration text, EDF) and the block-dropping copy of a raw data file.
//
// Record model: that of TFileConfig. A data record holds each analog input's
// samples (int16 or float), each digital input's bytes, each digital output's
// bytes, each analog output's int16 samples, then the closing (marker) byte
// when the file has one; records are stepped by that whole size.
//
// Files written:
//  - ODF: the recording block as read, the file-information block with the
//    checked analog inputs' count and the new file's sizes, the checked
//    channels' records, the source's analog-output, digital-input and
//    digital-output records; then per record the checked channels' samples
//    followed by the digital, analog-output and closing bytes as read. The
//    channel counts always match the records.
//    The start date and time are those of the range's first record.
//  - Header only: the same headers with 0 records (the recording's start).
//  - Append: the target's bytes as they were, then whole records of the range.
//  - DAT: per record the checked channels' samples as stored.
//  - TXT: per record, line k: for each checked channel "%5d," (int16) or
//    "%6.1f," (float) of sample k, or " ," past the channel's samples; lines
//    end in LF.
//  - Stimulation: per record, for each sample k and each digital output with a
//    k-th byte, the line "%4d, %1d" (running number from 1, the byte).
//  - Special RSP: per record, line k: for each checked channel with a k-th
//    sample, sample x 0.0005 as "%.3f" (no separator); then the trailer
//    "128.000000\tChannel\t1\t...Channel\t4\t1\t" and the count of characters
//    written before it (LF counting one).
//  - EDF: see Edfunit.h.
//
// Contracts
//  - Runs on one thread at a time (the caller's); no message boxes. Every pass
//    checks its request before anything is created (range end after start, a
//    channel checked where channels are written, the output not the open
//    input, a new original data file whose companions another recording
//    would share), then writes through AtomicWrite: a refused, failed or cancelled
//    export leaves any previous file at the target byte for byte.
//  - A range is first = start / d records, n = end / d - first, clamped to the
//    records the file holds (never past its end); a read that comes up short
//    fails the export with the record and offset named.
//  - Open refuses hostile headers with TFileConfig's message (field, offset
//    and value); nothing of the previous file is kept open then.
//  - Progress: SetTotal(n), SetDone(records written) in 64-bit.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/export/Edfunit.h"
#include "core/export/ExportPass.h"
#include "core/lists/ScoreFiles.h"  // ToSeconds
#include "core/recording/FileConfig.h"

namespace morvane {

// The open file's sizes as the exports use them.
struct TOriginalDataLayout {
  std::int64_t RecordDuration = 0;  // seconds per record (from the recording block)
  std::int64_t HeaderSize = 0;      // offset of the first data record in the file
  std::int64_t RecordSize = 0;      // bytes of one data record
  std::int64_t FileSize = 0;
  std::int64_t DataSize = 0;        // FileSize - HeaderSize
  std::int64_t RecordCount = 0;     // whole records
  std::int64_t TotalSeconds = 0;    // RecordCount x RecordDuration
};

// First record and record count of a range.
struct TRecordRange {
  std::int64_t First = 0;
  std::int64_t Count = 0;
};

// What the window asks an export for.
struct TExportRequest {
  std::int64_t StartSecond = 0;
  std::int64_t EndSecond = 0;
  std::vector<bool> Checked;  // by analog-input index; missing entries are unchecked
};

// The range rule on a file of `recordCount` records of `duration` seconds.
TRecordRange RangeOf(std::int64_t startSecond, std::int64_t endSecond, std::int64_t duration,
                     std::int64_t recordCount);

// Keeps bytes [1024 i, 1024 i + 512) of every whole 1024-byte block of
// `input`, written to `output`; a remainder shorter than 1024 bytes is
// dropped. Refused when the output is the input.
TExportResult DropAlternateBlocks(const std::string& input, const std::string& output, TProgress& control);

// The text of the refusals (shown with the caption "Message").
namespace ExportMessages {
inline constexpr const char* EndBeforeStart = "End Time must be greater than Start Time";
inline constexpr const char* NoChannel = "Check at least one channel to be extracted";
inline constexpr const char* SameAsInput = "The output file cannot be the open original data file";
inline constexpr const char* Finished = "Data Extraction Finished";
}  // namespace ExportMessages

class TOriginalData {
 public:
  TOriginalData() { Recording.SetADChannelCount(0); }
  TOriginalData(const TOriginalData&) = delete;
  TOriginalData& operator=(const TOriginalData&) = delete;

  // ---- the open file -------------------------------------------------------
  // Closes the file held, then opens `path` and reads its headers. Failed with
  // "Cannot open original data file" when it does not open, or with the
  // header check's message; nothing is open then and no headers are held.
  TExportResult Open(const std::string& path);
  void Close();
  bool IsOpen() const { return Recording.File.IsOpen(); }
  // True once a file has been opened (its headers stay after Close).
  bool HasHeaders() const { return hasHeaders_; }

  // The analog inputs of the file opened last.
  std::size_t ChannelCount() const { return Recording.ADChannels.size(); }
  // The check-list entry of channel i: its distinct name (EDFLabels over
  // every analog input), the label an EDF export gives it.
  std::string ChannelName(std::size_t i) const;

  // ---- names of new original data files -------------------------------------
  // Companion files are found whatever the letter case, so a new original
  // data file never takes, in any letter case, the stem of the source or of
  // another recording in its folder.
  // The name the save dialog proposes for a new original data file: BaseName
  // when that stem is free in the source's folder (no recording or companion
  // file has it in any letter case, and it is not the source's), else BaseName
  // + "-1", "-2", ... (no extension: the dialog appends it).
  std::string ProposedODFName() const;
  // Empty when `output` may be written as a new original data file; else the
  // refusal naming the recording(s) of its folder that would share its
  // companion files (the source included).
  std::string ODFNameClash(const std::string& output) const;

  TRecordRange Range(std::int64_t startSecond, std::int64_t endSecond) const {
    return RangeOf(startSecond, endSecond, Layout.RecordDuration, Layout.RecordCount);
  }

  // ---- the exports (see the file comment) -----------------------------------
  TExportResult ExtractODF(const std::string& output, const TExportRequest& request, TProgress& control);
  TExportResult WriteHeaderOnly(const std::string& output, const std::vector<bool>& checked);
  // Refused unless `output` exists, is not the input, and has the same channel
  // layout (counts, sample types and rates), record length and closing byte,
  // and ends on a whole record. Every channel's samples are appended.
  TExportResult AppendODF(const std::string& output, const TExportRequest& request, TProgress& control);
  TExportResult ExportData(const std::string& output, const TExportRequest& request, TProgress& control);
  TExportResult ExportText(const std::string& output, const TExportRequest& request, TProgress& control);
  // Refused when the file has no digital-output channel.
  TExportResult ExportStimulation(const std::string& output, const TExportRequest& request,
                                  TProgress& control);
  // Refused when a checked channel holds float samples.
  TExportResult ExportSpecialRSP(const std::string& output, const TExportRequest& request,
                                 TProgress& control);
  TExportResult ExportEDF(const std::string& output, const TExportRequest& request, TProgress& control);

  // ---- state (read by the window) -------------------------------------------
  std::string Path;                 // the open (or last opened) file
  std::string BaseName;             // Path upper-cased and cut at its first ".ODF"
  TRecordingConfig RecordingBlock;  // as read
  TFileConfig Recording;            // headers and the open stream
  TOriginalDataLayout Layout;
  std::int64_t RecordCount = 0;     // records of the last export's range
  TEDF EDF;                         // header of the last EDF export
  std::vector<TSignalHeader> SignalHeaders;

 private:
  struct Piece;
  std::vector<std::size_t> CheckedChannels(const std::vector<bool>& checked) const;
  // Offset of analog input i's samples within a record, and their bytes.
  std::int64_t ChannelOffset(std::size_t i) const;
  std::int64_t ChannelBytes(std::size_t i) const;
  std::int64_t AnalogBytes() const;  // all analog inputs' samples of a record
  // The common checks; an empty Text when the request may go on.
  TExportResult Check(const std::string& output, const TExportRequest& request, bool needChannels) const;
  // `firstSecond`: where the file's first record starts in the recording.
  std::string OdfHeader(const std::vector<std::size_t>& channels, std::int64_t records,
                        std::int64_t firstSecond) const;
  TExportResult WritePieces(const std::string& output, const char* openError, const std::string& head,
                            TRecordRange range, std::vector<Piece> pieces, TProgress& control,
                            bool copyTarget);
  template <class PerRecord, class Finish>
  TExportResult WriteText(const std::string& output, TRecordRange range, TProgress& control,
                          PerRecord perRecord, Finish finish);

  bool hasHeaders_ = false;
  std::vector<std::string> names_;     // ChannelName of every analog input
  std::vector<std::int64_t> offsets_;  // analog input i's samples start at offsets_[i]; back(): all of them
};

}  // namespace morvane
