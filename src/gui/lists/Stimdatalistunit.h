#pragma once
// The digital-output list window: lists the sizes and channels of one original
// data file in FileSG and writes every digital-output byte, one line each, to
// "<stem>.Txt" beside the recording (core: ListDigitalOutputs).
//
// Contracts
//  - Thread: GUI thread only.
//  - Ownership: created once at start-up (StimDataListForm), shown by the
//    frame's "DO List", never freed before the application ends.
//  - Messages: the core's, captioned "Error message", through the platform
//    message box. The records are walked on the pass runner with a progress
//    dialog whose "Cancel" stops the walk (nothing is written then).
#include <QPointer>
#include <QWidget>

#include <string>

#include "gui/shared/Windows.h"

#include "core/events/DigitalOutList.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"
#include "platform/PassRunner.h"

class QPushButton;

namespace morvane {

class StringGrid;
class TValueLabel;

class TStimDataListForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 520;
  static constexpr int kHeight = 360;
  static constexpr const char* kFilter = "Original Data File (*.ODF)|*.ODF";

  explicit TStimDataListForm(QWidget* parent = nullptr);

  // "Open": runs the window's own open dialog, then lists the chosen file.
  void OpenBitBtnClick();
  // Starts listing `path` on the pass runner; false when a list is being
  // written already. The grid and InfoPanel follow when it has finished.
  bool ListFile(const std::string& path);
  // Shows the outcome of a list (grid, InfoPanel, message).
  void ShowList(const TDOListResult& list);

  QPushButton* OpenBitBtn = nullptr;    // "Open"
  TValueLabel* InfoPanel = nullptr;     // the name of the text written
  StringGrid* FileSG = nullptr;
  TOpenDialog OpenDialog;
  TSaveDialog SaveDialog;               // not used
  std::string TextFileName;
  TDOListResult LastList;
  TPassRunner Runner;
};


}  // namespace morvane
