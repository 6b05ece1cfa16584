#pragma once
// What the other windows see of the application's frame (TMainForm derives
// from it): the frame's state those windows own. Registered as
// Windows().Find<TFrameWindow>() next to the frame's own entry.
//
// Contracts
//  - The frame itself never writes these fields; the scoring windows and the
//    score configuration do. GUI thread only.
#include <QMainWindow>

#include <cstdint>
#include <string>

namespace morvane {

class TFrameWindow : public QMainWindow {
 public:
  using QMainWindow::QMainWindow;

  std::uint8_t ManualScoringActive = 0;  // owned by the scoring windows; the frame never touches it
  std::string FrameCaption;              // owned by the scoring window's open routine
};

}  // namespace morvane
