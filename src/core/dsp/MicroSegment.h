#pragma once
// Micro-segment statistics of one channel over a stretch of segments: each
// segment is cut into Count micro-segments and the extremes, mean and sample
// standard deviation of each are kept, plus summary values filled and shown
// by the focus view and the EMG window.
//
// Contracts
//  - A plain value type: copyable, no invariants enforced beyond SetSize();
//    the owner (focus view, EMG window) fills it from one thread.
//  - After SetSize() the four vectors hold exactly Length elements; a
//    default object has Count = Length = 20 and zeros everywhere.
//  - Count is stored as given and is not checked against Length; readers
//    index the vectors only below Length.
//  - Values are in the channel's units.
#include <cstdint>
#include <vector>

namespace morvane {

class TMicroSegment {
 public:
  TMicroSegment();

  // Count = count, Length = length and each of the four vectors resized to
  // length (new elements 0). A negative length is taken as 0.
  void SetSize(std::int32_t count, std::int32_t length);

  std::int32_t Count = 20;   // micro-segments per segment
  std::int32_t Length = 20;  // number of values held in each vector
  std::vector<double> Maxima;
  std::vector<double> Minima;
  std::vector<double> Means;
  std::vector<double> StdDevs;

  double MaxOfMeans = 0.0;
  double MinOfMeans = 0.0;
  double MeanOfMeans = 0.0;
  double SDOfMeans = 0.0;
  double ActivityThreshold = 0.0;
  double ActivePercent = 0.0;
  std::int32_t ActiveCount = 0;
};

}  // namespace morvane
