#pragma once
// How the frame reaches the windows that other units build. WireFrameHooks()
// (FrameHooks.cpp) fills in the entries of those windows; the menu entry or
// button whose entry is empty does nothing.
#include <functional>

class QMdiArea;
class QWidget;

namespace morvane {

// One class of MDI child, created anew by each click of its menu entry.
struct TMdiChildHooks {
  // Builds a new window for the frame's MDI area and points the class's global
  // pointer (ScoringForm, ...) at it; returns it. The frame adds it to the area
  // when the hook has not done so, shows it and makes it the active child.
  std::function<QWidget*(QMdiArea* area)> Create;
  // The window the global pointer names now; null when it has been freed.
  std::function<QWidget*()> Newest;
  // Scoring window: its open routine (TScoringForm::OpenRecording) on Newest.
  std::function<void()> Open;
  // Group summaries: save the tables of Newest as text.
  std::function<void()> Save;
};

struct TFrameHooks {
  TMdiChildHooks Scoring;  // "&Score"; "Open" and its button
  TMdiChildHooks Sleep;    // "&Group" / "Sleep"; "Save" and its button
  TMdiChildHooks FFT;      // "&Group" / "FFT"; "Save" and its button

  // Run by the frame's constructor: builds the correlation window's channel-pair
  // grid and channel map.
  std::function<void()> InitCorrelationView;

  // "&Utility" entries, in menu order.
  std::function<void()> ShowOriginalData;     // "Original Data"
  std::function<void()> ShowScoreList;        // "Score List": SEF box off, caption "Score List"
  std::function<void()> ShowDOList;           // "DO List"
  std::function<void()> ShowStimulationData;  // stimulation summary: SEF box off, caption
                                              // "Score List", 990 px wide, list mode 2
  std::function<void()> ShowSEFList;          // "SEF List": SEF box on, caption "SEF List"

  // Tool buttons.
  std::function<void()> ShowChannelOperation;
  std::function<void()> ShowCorrelation;  // enables the correlation window, then shows it
  std::function<void()> ShowFilter;       // the FIR filter designer
};

// Fills in the hooks of the windows that exist.
void WireFrameHooks(TFrameHooks& hooks);

}  // namespace morvane
