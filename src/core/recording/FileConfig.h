#pragma once
// The original data file (".ODF") and the head of the spectrum file (".PDD"):
// the 1224-byte recording block, the 1496-byte file-information block, the
// 76-byte event record, and TFileConfig, the in-memory model of one open file
// with its channels, sizes and data-record readers.
//
// File layout: recording block at 0, file-information block at 1224, then the
// channel records (ADCount x 512, DACount x 144, DICount x 256, DOCount x 128
// bytes), then the data records from 1224 + HeaderSize to the end. A data
// record holds, in this order: each readable analog input's samples (int16 for
// sample type 2, float for 9), each digital input's bytes, each digital
// output's bytes, then each analog output's int16 samples (skipped by the
// readers), then one closing byte when HasMarkerByte or ExtraByteFlag is set
// (read into MarkerByte only when HasMarkerByte is set). Every record of a run
// is read from its own start, so the bytes the readers skip never shift later
// records.
//
// Sizes and offsets are 64-bit in memory (FileSize64 ...); the stored 32-bit
// fields of Info keep the low bits of the same values.
//
// A file opened by Open is also mapped read-only (when it can be), and the
// record readers copy the channels' parts straight out of the mapping; a
// file cut short by another program while it is open reads as cut short at
// the first record it no longer holds, as with positioned reads.
//
// Contracts
//  - Nothing is sized from a header before it is checked against the limits
//    above and the real file size in 64-bit arithmetic; a rejected header
//    leaves zero counts and no records read.
//  - Failures never throw: routines return false, -1 or a short count and set
//    LastError saying why (a header fault names the field, its offset and
//    value) and LastFault what kind of failure it met (a file that did not
//    open, one cut short, a damaged field); each routine clears it first. Open's refusal of a file is the
//    whole message (FileRefusalText: the file, the fault, the advice).
//  - Readers never read past RecordCount64 records nor write past a buffer's
//    end; a file cut short while open reads as cut short, never as garbage.
//  - The model owns its stream, mapping and channels (move-only). It is used
//    by one thread at a time, except ReadChannels() and the mapping accessors,
//    which change nothing and may run on several threads at once.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/common/FileMap.h"
#include "core/common/FileUtil.h"
#include "core/common/Result.h"
#include "core/recording/ChannelConfig.h"

namespace morvane {

class TWorkerCrew;

// Recording block, 1224 bytes at offset 0. Only Version and RecordDuration are
// read; every other byte is carried through unchanged by whoever copies it.
struct TRecordingConfig {
  float Version = 2.2f;                   // 0
  float Version2 = 2.2f;                  // 4: a second version number, not read
  std::uint8_t Reserved8[280] = {};       // 8 .. 287
  std::int32_t Reserved288 = 16;          // 288
  std::uint8_t Reserved292[52] = {};      // 292 .. 343
  std::int32_t RecordDuration = 1;        // 344: seconds per data record
  std::uint8_t Reserved348[12] = {};      // 348 .. 359
  std::int32_t Reserved360[4] = {64, 0, 64, 1024};  // 360 .. 375
  std::uint8_t Reserved376[848] = {};     // 376 .. 1223
};
static_assert(sizeof(TRecordingConfig) == 1224);
static_assert(offsetof(TRecordingConfig, Version2) == 4);
static_assert(offsetof(TRecordingConfig, Reserved288) == 288);
static_assert(offsetof(TRecordingConfig, RecordDuration) == 344);
static_assert(offsetof(TRecordingConfig, Reserved360) == 360);

// File-information block, 1496 bytes at offset 1224. New blocks are all zero.
struct TFileInfor {
  std::uint8_t Reserved0[256] = {};
  char RecordingName[128] = {};           // 256
  double StartDate = 0.0;                 // 384: days since 30 Dec 1899
  double StartTime = 0.0;                 // 392: fraction of a day
  double Reserved400 = 0.0;               // 400
  double Reserved408 = 0.0;               // 408
  std::uint8_t Reserved416[24] = {};
  std::int32_t Days = 0;                  // 440: length of the recording
  std::int32_t Hours = 0;                 // 444
  std::int32_t Minutes = 0;               // 448
  std::int32_t Seconds = 0;               // 452
  std::int32_t FileSize = 0;              // 456 (low 32 bits)
  std::int32_t HeaderSize = 0;            // 460: bytes from 1224 to the first data record
  std::int32_t DataSize = 0;              // 464 (low 32 bits)
  std::uint32_t RecordSize = 0;           // 468: bytes of one data record
  std::uint32_t RecordDuration = 0;       // 472: seconds per record (spectrum file: per segment)
  std::uint8_t Reserved476[12] = {};
  std::int32_t ADCount = 0;               // 488
  std::int32_t DACount = 0;               // 492
  std::int32_t DICount = 0;               // 496
  std::int32_t DOCount = 0;               // 500
  std::uint8_t Reserved504[32] = {};
  std::int32_t DataStart = 0;             // 536: offset of this block, 1224
  std::uint8_t Reserved540[45] = {};
  std::uint8_t ExtraByteFlag = 0;         // 585: each record counts one byte more
  std::uint8_t Reserved586 = 0;           // 586
  std::uint8_t HasMarkerByte = 0;         // 587: each record ends with a marker byte
  std::uint8_t VideoFlag = 0;             // 588: a video and a video mark file exist
  std::uint8_t Reserved589[3] = {};
  std::int32_t ChannelTotal = 0;          // 592: ADTotal + DACount + DICount + DOCount
  std::int32_t ADTotal = 0;               // 596: analog inputs incl. derived channels
  std::int32_t DACountCopy = 0;           // 600
  std::int32_t DICountCopy = 0;           // 604
  std::int32_t DOCountCopy = 0;           // 608
  std::uint8_t Reserved612[4] = {};
  std::int32_t RecordCount = 0;           // 616: whole data records (low 32 bits)
  std::uint8_t Reserved620[4] = {};
  std::int32_t VisibleChannelCount = 0;   // 624
  std::uint8_t Reserved628[868] = {};

  // ChannelTotal = ADTotal + DACount + DICount + DOCount.
  void CountChannels() { ChannelTotal = ADTotal + DACount + DICount + DOCount; }
  std::string RecordingNameText() const { return FixedText(RecordingName, sizeof RecordingName); }
  void SetRecordingName(std::string_view t) { SetFixedText(RecordingName, sizeof RecordingName, t); }
};
static_assert(sizeof(TFileInfor) == 1496);
static_assert(offsetof(TFileInfor, RecordingName) == 256);
static_assert(offsetof(TFileInfor, StartDate) == 384);
static_assert(offsetof(TFileInfor, StartTime) == 392);
static_assert(offsetof(TFileInfor, Days) == 440);
static_assert(offsetof(TFileInfor, Seconds) == 452);
static_assert(offsetof(TFileInfor, FileSize) == 456);
static_assert(offsetof(TFileInfor, HeaderSize) == 460);
static_assert(offsetof(TFileInfor, DataSize) == 464);
static_assert(offsetof(TFileInfor, RecordSize) == 468);
static_assert(offsetof(TFileInfor, RecordDuration) == 472);
static_assert(offsetof(TFileInfor, ADCount) == 488);
static_assert(offsetof(TFileInfor, DOCount) == 500);
static_assert(offsetof(TFileInfor, DataStart) == 536);
static_assert(offsetof(TFileInfor, ExtraByteFlag) == 585);
static_assert(offsetof(TFileInfor, HasMarkerByte) == 587);
static_assert(offsetof(TFileInfor, VideoFlag) == 588);
static_assert(offsetof(TFileInfor, ChannelTotal) == 592);
static_assert(offsetof(TFileInfor, ADTotal) == 596);
static_assert(offsetof(TFileInfor, DOCountCopy) == 608);
static_assert(offsetof(TFileInfor, RecordCount) == 616);
static_assert(offsetof(TFileInfor, VisibleChannelCount) == 624);

// 76-byte event record with no fields of its own.
struct TEventConfig {
  std::uint8_t Bytes[76] = {};
};
static_assert(sizeof(TEventConfig) == 76);

// Limits beyond which a header is rejected as absurd.
namespace RecordingLimits {
inline constexpr std::int32_t MaxChannelsPerKind = 65535;
inline constexpr std::int32_t MaxSampleRate = 100000;      // samples per second
inline constexpr std::int64_t MaxRecordDuration = 86400;   // seconds per record
// A record larger than this must be present in the file at least once.
inline constexpr std::int64_t MaxRecordWithoutData = 64ll << 20;
}  // namespace RecordingLimits

// One open original data or spectrum file. Owns its channels, their buffers
// and its stream (closed by Close, by opening again and by the destructor).
// Other code may seek and read File directly; every data reader seeks before
// it reads. Routines that can fail return false (or -1) and say why in
// LastError; the model itself shows nothing.
class TFileConfig {
 public:
  TFileConfig();
  TFileConfig(const TFileConfig&) = delete;
  TFileConfig& operator=(const TFileConfig&) = delete;
  TFileConfig(TFileConfig&&) = default;
  TFileConfig& operator=(TFileConfig&&) = default;
  ~TFileConfig() = default;

  static constexpr std::uint32_t RecordingBlockSize = 1224;
  static constexpr std::uint32_t InfoBlockSize = 1496;
  static constexpr std::uint32_t DataStartOffset = 1224;  // offset of Info

  float Version = 2.1f;             // the file's version (SetVersion)
  std::int32_t ChannelTotal = 0;    // set by ReadHeaderFrom and the channel-operation window
  TFileInfor Info;
  std::uint8_t IsOpen = 0;          // 1 while the last open succeeded and the stream is held
  std::uint8_t MarkerByte = 0;      // marker byte of the last record read
  std::vector<TADChannelConfig> ADChannels;
  std::vector<TDAChannelConfig> DAChannels;
  std::vector<TDIChannelConfig> DIChannels;
  std::vector<TDOChannelConfig> DOChannels;
  std::vector<TEventConfig> EventConfigs;
  std::vector<TChanConfig> ChanConfigs;
  ::morvane::File File;             // the open stream; File.get() for stdio calls
  std::string LastError;            // why the last routine failed; each routine that can fail clears it first
  TFileFault LastFault = TFileFault::Damaged;  // what that routine met (cut short, not opened, ...)

  // 64-bit sizes computed by UpdateFileInfo and its steps.
  std::int64_t FileSize64 = 0;
  std::int64_t HeaderSize64 = 0;    // from DataStart to the first data record
  std::int64_t DataSize64 = 0;
  std::int64_t RecordSize64 = 0;
  std::int64_t RecordCount64 = 0;   // whole records; readers read none past it
  std::int64_t LengthSeconds64 = 0; // RecordCount64 x RecordDuration
  std::int64_t DataStart64 = DataStartOffset;

  // ---- open and version ---------------------------------------------------
  // Open the file ("rb" / "wb") into File, first closing a stream still held.
  // IsOpen = 1 on success; on failure File is closed, IsOpen 0, LastError set.
  bool OpenForRead(const std::string& path);
  bool OpenForWrite(const std::string& path);
  // Closes the stream when one is held; the model is left without one (IsOpen 0).
  void Close();
  void SetVersion(float value) { Version = value; }

  // The whole reading sequence of an original data file: OpenForRead, read the
  // recording block into `block`, SetVersion, ReadHeader, take RecordDuration
  // from the block (or keep the one Info stores), set HasMarkerByte for
  // versions below 2.0, UpdateFileInfo(1224). False with LastError when any
  // step fails; the stream is then closed.
  enum class DurationFrom { RecordingBlock, InfoBlock };
  bool Open(const std::string& path, TRecordingConfig& block,
            DurationFrom duration = DurationFrom::RecordingBlock);

  // ---- headers ------------------------------------------------------------
  // Read Info and the channel records from the stream positioned at offset
  // 1224. The header is checked before anything is sized from it: counts
  // negative, above MaxChannelsPerKind or beyond the file's end, records cut
  // short, and readable channels with sample rates <= 0 or absurd are
  // rejected (false, LastError names the field, its file offset and value; the
  // four counts, ADTotal and ChannelTotal of Info are then 0 and no record is
  // read). Versions not above 2.0 read analog inputs only. ReadHeaderFrom also
  // sets the model's ChannelTotal and VisibleChannelCount. Existing channel
  // objects keep their in-memory members; only their stored records change.
  bool ReadHeader();
  bool ReadHeaderFrom(std::FILE* stream);
  // Write Info and the channel records (the first ADCount, DACount, DICount,
  // DOCount of each vector) at the stream's position. Applies the version rule
  // and the count copies to the model first. False when a count exceeds its
  // vector or a write fails.
  bool WriteHeader();
  bool WriteHeaderTo(std::FILE* stream);

  // ---- sizes --------------------------------------------------------------
  // CalcFileSize, CalcHeaderSize, CalcRecordSize, CalcDuration(dataStart).
  // Returns Days, or -1 when the sizes are rejected (record length <= 0 or
  // absurd, a record too large, a file shorter than its headers, overflow);
  // LastError says why and RecordCount is then 0. `stream` is the file to
  // measure (File when null).
  int UpdateFileInfo(std::uint32_t dataStart, std::FILE* stream = nullptr);
  void CalcFileSize(std::FILE* stream = nullptr);
  void CalcHeaderSize();
  void CalcRecordSize();
  int CalcDuration(std::uint32_t dataStart);
  // Info.ChannelTotal = the four counts' sum; returned.
  std::int32_t CountChannels();
  // Info.VisibleChannelCount = visible entries among the first Info.ChannelTotal.
  std::int32_t CountVisibleChannels();
  // True after an UpdateFileInfo that accepted the sizes.
  bool SizesValid() const { return sizesValid_; }

  // ---- channel counts -----------------------------------------------------
  // Set the count in Info and resize the vector (new elements default; existing
  // kept). Negative n is taken as 0.
  void SetADChannelCount(std::int32_t n);
  void SetDAChannelCount(std::int32_t n);
  void SetDIChannelCount(std::int32_t n);
  void SetDOChannelCount(std::int32_t n);

  // ---- data ---------------------------------------------------------------
  // Sizes every channel's buffer for one record (SampleRate x RecordDuration):
  // analog inputs' Samples (and FloatSamples for float channels), digital
  // inputs' and outputs' Samples. False (nothing resized) when a size is absurd.
  bool SizeRecordBuffers();
  // Reads the record at the stream's position into the buffers from index 0.
  // Reads nothing and returns false when the position is not the start of one
  // of the first RecordCount records or the record is cut short.
  bool ReadRecord(std::FILE* stream);
  // Reads the records holding seconds [startSecond, startSecond + seconds) (the
  // run starts at the record holding startSecond; seconds / RecordDuration
  // records) into every channel buffer at sample SampleRate x (bufferSecond +
  // i x RecordDuration). Records past RecordCount are not read; what does not
  // fit a buffer is not written. Returns the number of records read.
  // With a crew, a long run is read in parts by its members side by side
  // (the same buffers and result; on a cut, records after it may have been
  // written too).
  std::int64_t ReadDataAt(std::uint32_t startSecond, std::uint32_t seconds, std::uint32_t bufferSecond,
                          TWorkerCrew* crew = nullptr);
  // ReadDataAt with bufferSecond 0.
  std::int64_t ReadData(std::uint32_t startSecond, std::uint32_t seconds);

  // Where ReadChannels puts one analog input's samples: Capacity samples of
  // the channel's own type (int16 or float) at Data.
  struct TChannelTarget {
    int Channel = 0;
    void* Data = nullptr;
    std::size_t Capacity = 0;
  };
  // Reads records [firstRecord, firstRecord + records) of the analog inputs
  // in `targets` (the other channels are skipped) into their buffers, record
  // i at sample SampleRate x RecordDuration x (i - firstRecord); what does not
  // fit a buffer is not written. Nothing of the model changes: threads may
  // read different records of one open file at once (positioned reads).
  // Returns the records read whole; fewer (with Status naming the record or
  // the problem) when the file ends early, a read fails, the channels no
  // longer match the record size or a target is not a channel with samples.
  struct TChannelsRead {
    std::int64_t Records = 0;  // records read whole
    TStatus Status;            // why fewer were read (success when none was missing)
  };
  TChannelsRead ReadChannels(std::int64_t firstRecord, std::int64_t records,
                             const std::vector<TChannelTarget>& targets) const;

  // For readers that take the samples straight out of the file's read-only
  // mapping (a TFileMap RunGuarded run, then FirstRecordCutShort):
  //  - MappedRecords: the first byte of records [firstRecord, firstRecord +
  //    records) in the mapping; null where the file is not mapped, the sizes
  //    are not valid, the channels no longer match the record size or the
  //    records are not all within what was mapped.
  //  - ChannelOffset: bytes from a record's start to analog input
  //    `channel`'s samples; -1 when it has none.
  //  - FirstRecordCutShort: the first record the file on disk no longer holds
  //    whole (RecordCount64 when it holds them all, 0 when its size is not
  //    known): what was read of later records is not the file's.
  const unsigned char* MappedRecords(std::int64_t firstRecord, std::int64_t records) const;
  std::int64_t ChannelOffset(int channel) const;
  std::int64_t FirstRecordCutShort() const;

 private:
  bool ReadHeaderImpl(std::FILE* stream, bool fromStream);
  bool Fail(std::string message, TFileFault fault = TFileFault::Damaged);
  bool sizesValid_ = false;
  TFileMap map_;  // the file as Open found it (the record readers copy from it)
};

}  // namespace morvane
