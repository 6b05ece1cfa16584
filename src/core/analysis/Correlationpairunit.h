#pragma once
// The channel pairs of the correlation window and their Pearson statistics,
// and the geometry of its map.
//
// Contracts
//  - Qt-free; pure data, any one thread.
//  - Pairs are numbered (0,1), (0,2) .. (0,n-1), (1,2) .. (n-2,n-1).
//  - A pair correlates min(SampleCount, samples left in both windows) samples
//    of two 16-bit channels; a pair with a float or sample-less channel, fewer
//    than two samples or a constant stretch has no r (Defined false): its
//    cells are blank and the map draws no line for it.
//  - t and z are defined only for -1 < r < 1.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace morvane {

struct TCorrelation {
  int Index = 0;
  int SampleCount = 0;
  int ChannelA = 0, ChannelB = 0;  // A < B
  double R = 0, T = 0, Z = 0;
  bool Defined = false;   // R was computed
  bool StatsDefined = false;  // T and Z hold values (-1 < r < 1)
};

class TCorrelationPairs {
 public:
  // One channel's window: its 16-bit samples from the segment's first sample
  // to the end of its buffer (empty: not a 16-bit channel).
  struct TChVector {
    bool Enabled = true;
    std::span<const std::int16_t> Data;
  };

  void SetChannelCount(int n);
  // Numbers the pairs and sets their channels.
  void BuildPairs();
  // Computes every pair from the channels' windows.
  void ComputeAll();

  int ChannelCount = 0;
  int PairCount = 0;
  int SampleCount = 1280;
  std::vector<TChVector> Channels;
  std::vector<TCorrelation> Pairs;
};

// Cells of the pair grid's row for a pair: number, "Ch a--Ch b", "%4.2f" r,
// "%7.4f" t and z (blank when undefined or |trunc r| = 1).
std::vector<std::string> CorrelationPairRow(const TCorrelation& pair);

// The r the grid shows ("%4.2f" read back) and the map's line for it: red for
// r >= 0, width |trunc(10 r)|.
double ShownR(double r);
int CorrelationLineWidth(double r);

// Where the map puts channel i of n on a W x H picture (truncated pixels).
struct TMapPoint {
  int X = 0, Y = 0;            // the channel's circle centre
  int LabelX = 0, LabelY = 0;  // its number's top left
};
std::vector<TMapPoint> CorrelationMapLayout(int W, int H, int n);

// Index of segment `segment` of the current page in a three-page buffer.
std::int64_t CorrelationWindowStart(std::int32_t rate, int segment, int pageSegments, std::int32_t L);

}  // namespace morvane
