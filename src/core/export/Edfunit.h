#pragma once
// The EDF (European Data Format) header of an export: the 256-byte main header
// (TEDF) and one 256-byte signal header per exported channel (TSignalHeader),
// and the conversion of a channel's samples into EDF's 16-bit values.
//
// File layout written (all header text ASCII, left-aligned, blank-padded, no
// NUL bytes): main header (0 version "0", 8 patient = recording name, 88
// recording id blank, 168 start date "dd.mm.yy", 176 start time "hh.mm.ss",
// 184 header bytes, 192 44 blanks, 236 data records, 244 record duration in
// seconds, 252 signal count); then the signal headers field by field (every
// label, then every transducer type, ... every reserved field); then the data
// records: per signal its samples of the record as int16 little-endian.
//
// Contracts
//  - The start date and time are those of the first exported sample: the
//    recording's start plus the seconds before the range's first record
//    (ShiftStart), carried over midnight into the date.
//  - Every signal declares the whole 16-bit digital range (-32768..32767), so
//    each value written lies inside it, and the physical range that maps it
//    with the channel's own scale: a channel written as stored has one unit
//    per step (physical -32768.0..32767.0), a channel "scaled by 10" (float
//    samples, or channel type TMP) a tenth of a unit (-3276.8..3276.7). A
//    reader's (d - dmin) x (pmax - pmin) / (dmax - dmin) + pmin thus gives
//    back the sample as the recording holds it (floats to a tenth).
//  - A channel scaled by 10 is written as trunc(v x 10 + 0.05) for floats and
//    v x 10 for 16-bit samples. Values beyond 16 bits saturate; a float that
//    is not a number is written as 0.
//  - The physical dimension is a unit text EDF readers know ("uV", "mV", "V",
//    "degC", "mmHg", "mL", ...): "degC" for channel type TMP, "mmHg" for
//    BLP, "mL" for RSP; for other types the channel's own unit when it names
//    a known unit ("uV", "mV", "V", ...), else "uV".
//  - Labels are distinct (EDFLabels): blank labels take the type text, and
//    labels met more than once are numbered (EEG1, EEG2); text copied from a
//    recording (name, labels) is cut to its field, and bytes outside
//    printable ASCII become '_'.
//  - BuildEDFHeader refuses (returns the reason) numbers that do not fit
//    their fields; it changes nothing then.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/recording/ChannelConfig.h"
#include "core/recording/FileConfig.h"

namespace morvane {

// One signal's header in EDF order and widths (offsets 0, 16, 96, 104, 112,
// 120, 128, 136, 216, 224).
struct TSignalHeader {
  char Label[16];
  char TransducerType[80];
  char PhysicalDimension[8];
  char PhysicalMinimum[8];
  char PhysicalMaximum[8];
  char DigitalMinimum[8];
  char DigitalMaximum[8];
  char Prefiltering[80];
  char SamplesPerRecord[8];
  char Reserved[32];

  // Zero-filled, with "-1000", "1000", "-32768", "32767" and "128" (each
  // NUL-terminated) as physical and digital ranges and samples per record.
  TSignalHeader();
};
static_assert(sizeof(TSignalHeader) == 256);

// The main header being written.
struct TEDF {
  char Header[256];
  std::int32_t HeaderBytes = 256;     // 256 + 256 x signalHeaders
  std::int32_t RecordDuration = 0;    // seconds per data record
  std::int32_t SignalCount = 0;

  TEDF();  // header all blanks
};

namespace EDFOffset {
inline constexpr int Version = 0;
inline constexpr int Patient = 8;
inline constexpr int Recording = 88;
inline constexpr int StartDate = 168;
inline constexpr int StartTime = 176;
inline constexpr int HeaderBytes = 184;
inline constexpr int Reserved = 192;
inline constexpr int RecordCount = 236;
inline constexpr int RecordDuration = 244;
inline constexpr int SignalCount = 252;
}  // namespace EDFOffset

// `text` cut at its first NUL and to `width` bytes, bytes outside 32..126
// replaced by '_', padded with blanks to `width`.
std::string EDFField(std::string_view text, std::size_t width);

// Calendar date and time of day of the class library's date-time numbers
// (days since 30 December 1899; the fraction of a day, rounded to the
// millisecond). Values that are not finite or name no year 1..9999 decode as
// day 0 (30.12.1899) and midnight.
struct TCivilDate {
  int Year = 1899, Month = 12, Day = 30;
};
struct TClockTime {
  int Hour = 0, Minute = 0, Second = 0;
};
TCivilDate DecodeDate(double days);
TClockTime DecodeTime(double fraction);

// The start of a range `seconds` after a start of `date` and `time` (the
// class library's numbers, as in TFileInfor): the time of day moves on,
// carrying whole days into the date. 0 seconds, or numbers that are not
// finite, give the start back unchanged.
struct TStartStamp {
  double Date = 0.0;
  double Time = 0.0;
};
TStartStamp ShiftStart(double date, double time, std::int64_t seconds);

// True for a channel written scaled by 10.
bool EDFScaled(const TADChannelRecord& channel);
// The EDF unit text of a channel (see Contracts).
std::string EDFDimension(const TADChannelRecord& channel);
// Physical minimum and maximum field texts of a channel ("-32768.0",
// "32767.0"; "-3276.8", "3276.7" when scaled by 10).
std::string EDFPhysicalMinimum(const TADChannelRecord& channel);
std::string EDFPhysicalMaximum(const TADChannelRecord& channel);
inline constexpr int EDFDigitalMinimum = -32768;
inline constexpr int EDFDigitalMaximum = 32767;

// Distinct names of `channels` in order, each at most 16 printable ASCII
// characters with no blank at either end: the label, or the type text when
// the label is blank, or "Channel"; names met more than once are numbered
// from 1 in channel order (EEG1, EEG2), skipping names already taken.
std::vector<std::string> EDFLabels(const std::vector<const TADChannelRecord*>& channels);

// The 16-bit value of one sample of a scaled channel.
std::int16_t EDFFromFloat(float v);
std::int16_t EDFFromScaledInt16(std::int16_t v);

// Fills `edf` and `signalHeaders` for `channels` (the exported channels in order),
// `recordCount` data records of `recordDuration` seconds, the first of which
// starts `firstSecond` seconds into the recording. `labels` names the
// channels (one per channel); when it is empty, EDFLabels of `channels`.
// Returns "" or why the header cannot be written (nothing is changed then).
std::string BuildEDFHeader(TEDF& edf, std::vector<TSignalHeader>& signalHeaders, const TFileInfor& info,
                           const std::vector<const TADChannelConfig*>& channels, std::int64_t recordCount,
                           std::int64_t recordDuration, std::int64_t firstSecond = 0,
                           const std::vector<std::string>& labels = {});
// The main header, then the signal headers field by field: 256 + 256 x n bytes.
std::string EDFHeaderBytes(const TEDF& edf, const std::vector<TSignalHeader>& signalHeaders);
bool WriteEDFHeader(std::FILE* out, const TEDF& edf, const std::vector<TSignalHeader>& signalHeaders);

}  // namespace morvane
