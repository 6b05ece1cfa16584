#pragma once
// "Cross Channel Correlation": the Pearson correlation of every pair of AD
// channels over the served scoring window's current segment, as a pair list
// (r, t, z) and a map with the channels around a circle joined by lines whose
// colour gives the sign of r and whose width grows with |r|.
//
// Contracts
//  - GUI thread. One window for the application (`CorrelationForm`), created
//    disabled and hidden; the frame's button enables it, points it at the
//    newest scoring window and shows it. It follows that window's moves while
//    enabled and while that window scores (its own state: no global flag).
//  - It reads samples through the segment accessor (never writes them) and
//    reads nothing while a pass holds the recording (RefusesCommands); pairs
//    with a float channel or a constant stretch have blank cells and no line.
//  - The map is drawn from the computed numbers (the r shown, to two
//    decimals); without them (placeholder view) from the placeholder values.
//  - The placeholder values come from `Random` (std::rand unless a test
//    gives another source).
#include <functional>
#include <vector>

#include "core/analysis/Correlationpairunit.h"
#include "gui/scoring/ScoringTool.h"

class QRadioButton;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace morvane {

class StringGrid;
class TImage;

class TCorrelationForm : public TScoringTool {
  Q_OBJECT
 public:
  explicit TCorrelationForm(TScoringForm* form = nullptr);

  // Placeholder pairs for the up-down's channel count (or the served
  // recording's while it scores), then the map.
  void InitView();
  void BuildPairView();
  void FillChannelList();
  // Computes every pair at segment `segment` of the current page.
  void ComputeAtSegment(int segment, int length = 1280);
  void ComputeAtPageStart() { ComputeAtSegment(0); }
  void FillPairGrid();
  void DrawMap();
  // The served recording's channels were added or removed.
  void ChannelsChanged();
  // The frame's button: enable, serve `form`, show.
  void ShowFor(TScoringForm* form);

  TCorrelationPairs Pairs;
  int ChannelCount = 0;
  std::vector<TMapPoint> Points;
  std::function<int()> Random;

  QSpinBox* ChNumUpDown = nullptr;
  QRadioButton* AroundCircleRadio = nullptr;
  QRadioButton* ElectrodeMappingRadio = nullptr;
  QPushButton* AutoRunButton = nullptr;
  TImage* Image = nullptr;
  QTabWidget* PageControl = nullptr;
  StringGrid* ChListSG = nullptr;
  StringGrid* ChPairSG = nullptr;

 protected:
  void CurrentSegmentChanged(int segment) override;
  void RecordingClosing() override;
  void FormGone() override;

 private:
  bool Scoring() const;
  // The pair values the map draws: r per pair (defined or not).
  struct TShown {
    bool Defined = false;
    double R = 0;
  };
  std::vector<TShown> shown_;
};

// The application's correlation window (created at start-up).

}  // namespace morvane
