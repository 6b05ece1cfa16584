#pragma once
// Spectral edge frequencies of every segment of a stored spectrum file.
//
//  ".FFT" (old format): no header; one 324-byte record per segment holding 81
//          little-endian floats, the power of bins 0 .. 80 at 0.5 Hz steps.
//  ".PDD": the recording block (1224 bytes), the file-information block and the
//          channel records, then one record per segment holding, for each
//          analog-input channel with FFTEnabled in index order, the floats of
//          bins FFTLowBin .. FFTHighBin - 1.
//
// Sizes from headers are checked against the real file size in 64-bit
// arithmetic before anything is allocated; faults are returned as a TError
// naming the file, the field, its offset and its value (the ".PDD" head is checked as every
// reader of it checks it: CheckSpectrumLayout). A power that is NaN or
// infinite is never read as a number: the edges of its spectrum are NaN (a
// NaN, or infinities of both signs) or that infinity.
//
// Contracts
//  - The readers return the error (naming the file, and the segment and
//    offset of a failed read) and nothing partial; nothing is thrown; they
//    keep no state and may run on any thread.
//  - Allocation is bounded: segment counts above kMaxListSegments are refused
//    before the per-segment rows are allocated.
//  - Edge frequencies are in Hz.
//  - ComputeOldSEF() and NonFiniteEdges() read exactly n (81) bins and never
//    allocate.
#include <cstdint>
#include <string>
#include <vector>

#include "core/common/Result.h"
#include "core/lists/ListLayouts.h"

namespace morvane {

inline constexpr std::int64_t kOldSpectrumRecordBytes = 324;
inline constexpr int kOldSpectrumBins = 81;
inline constexpr float kOldSpectrumBinWidth = 0.5f;

// When one of bins[0 .. n) is NaN or infinite, sets the four edges of `row`
// to NaN (a NaN, or infinities of both signs) or to that infinity and
// returns true; otherwise leaves `row` and returns false.
bool NonFiniteEdges(const float* bins, int n, SEFRow& row);

// SEF of one old-format spectrum of 81 bins: the share of the power of bins
// 1 .. 80 reached by the running sum of bins 0 .. j (double precision) sets
// SEF50 at the first j where it is >= 0.5, and likewise 0.75, 0.9 and 0.95,
// each j x 0.5 Hz. When bins 1 .. 80 hold no power `row` is left as it was;
// a spectrum with a NaN or infinite bin gets NonFiniteEdges.
void ComputeOldSEF(const float* bins, SEFRow& row);

// What ReadOldSpectrumSEF read: one SEFRow per segment (fresh zeros for
// spectra without power) and the first power that is NaN or infinite ("the
// power of bin 3 in segment 2 (offset 336) is nan"), "" when none.
struct OldSpectrumSEF {
  std::vector<SEFRow> Rows;
  // The first stored power that is NaN or infinite (bin, segment, offset,
  // value), "" when every power is a finite number.
  std::string NonFinite;
};
// Reads every record of an ".FFT" (size / 324 records, a remainder ignored).
TResult<OldSpectrumSEF> ReadOldSpectrumSEF(const std::string& path);

// One channel of a ".PDD" and the SEF of each of its segments.
struct SpectrumChannelSEF {
  std::int32_t Channel = 0;     // analog-input channel index
  std::int32_t LowBin = 0;      // first stored bin
  std::int32_t HighBin = 0;     // end of the stored bins (exclusive)
  float BinWidth = 0.5f;        // Hz per bin used for the SEF
  std::vector<SEFRow> Values;   // one per segment
};

struct SpectrumSEFList {
  std::int32_t SegmentLength = 10;   // seconds per segment (RecordDuration of the file-information block)
  std::int64_t HeaderBytes = 0;      // 1224 + HeaderSize: start of the first segment record
  std::int64_t SegmentBytes = 0;     // bytes per segment record
  std::int64_t Segments = 0;         // whole segment records in the file
  std::vector<SpectrumChannelSEF> Channels;  // the FFT channels in index order
  // The first stored power that is NaN or infinite (NonFiniteValueText), ""
  // when none, and the segments holding one in the bins the edges use.
  std::string NonFinite;
  std::int64_t NonFiniteSegments = 0;
};

// Reads a ".PDD" and computes, with TSEF, the SEF of every segment of every
// FFT channel over bins 0 .. 80: each stored bin sits at its own bin number
// (bins below FFTLowBin and above the stored range count as 0), with the
// channel's FFTBinWidth (0.5 Hz when that is not a positive finite value).
// A file without FFT channel, or with a field CheckSpectrumLayout refuses, is
// an error; a body cut short is read as far as it holds whole records.
TResult<SpectrumSEFList> ReadSpectrumSEF(const std::string& path);

}  // namespace morvane
