#pragma once
// The digital-output list: the sizes and channels of one original data file
// and every sample of its digital-output channels, one line each, in a text
// file beside the recording ("<stem>.Txt").
//
// Text file (LF line ends): "Hour, min, Sec, Output", then one line
// "%d,%d,%d,%d" per digital-output byte in file order (record by record,
// channel by channel, sample by sample): with n the line's number from 0,
// n / 3600, n / 60 mod 60, n mod 60 + 1 and the byte.
//
// Contracts
//  - Thread: runs on any thread (the window runs it on the pass runner's);
//    touches nothing but its arguments and the two files.
//  - Messages: returned in TDOListResult::Error (caption "Error message"),
//    never shown. Progress: records walked of the total; a stop requested
//    through TProgress ends the walk and nothing is written. No exception
//    escapes.
//  - Files: the recording is read and checked through the file model before
//    the text is written; the text goes through AtomicWrite, so a failure or a
//    cancel never empties an existing list.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/common/Progress.h"
#include "core/common/Result.h"
#include "core/lists/ListTable.h"

namespace morvane {

// What the grid shows of a recording.
struct TDOListFacts {
  std::int64_t FileSize = 0;
  std::int64_t HeaderSize = 0;     // 1224 + 1496 + the channel records
  std::int64_t DataSize = 0;       // FileSize - HeaderSize
  std::int64_t SegmentSize = 0;    // bytes of one data record
  std::int64_t RecordDuration = 0; // seconds per record (recording block, offset 344)
  std::int64_t SegmentCount = 0;   // whole records
  std::vector<std::int32_t> ADRates;
  std::vector<std::int32_t> DORates;
};

struct TDOListResult {
  bool Listed = false;     // the text was written
  bool Read = false;       // the recording was read: Facts hold its figures
  bool Cancelled = false;
  TDOListFacts Facts;
  std::string TextPath;
  std::int64_t Lines = 0;  // sample lines written
  std::optional<TError> Error;  // what the user is told when nothing was listed
};

// "<path without its extension>.Txt".
std::string DOListTextPath(const std::string& recordingPath);

// Reads the recording, then writes its list. Messages: "Cannot open original
// data file" (missing or unreadable), the file model's reason for a damaged
// header, "Cannot open text" plus the reason when the text cannot be written,
// and a refusal when the text's name is the recording's own.
TDOListResult ListDigitalOutputs(const std::string& recordingPath, TProgress& progress);

// The grid: column 0 the labels ("File Header", "File Size", "Header Size",
// "Data Size", "Segment Size", "Segment Length", "No. of Segments",
// "No. of AD Chs", "No. of DO Chs"), column 1 the values ("Info" in row 0),
// "Ch Rate" in row 0 column 2 and the channel rates from column 2 on in rows
// 7 and 8. At least 5 columns, more when a kind has more than 3 channels.
ListTable DOListGrid(const TDOListFacts& facts);

}  // namespace morvane
