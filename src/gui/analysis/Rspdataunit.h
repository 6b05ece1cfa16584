#pragma once
// The RSP data window ("RSP Data"): the breath statistics of every segment of
// the last respiration search, or of the Wake or NREMS segments only.
//
// Contracts
//  - Owned by the respiration window it belongs to; reads that window's
//    analysis (nothing is shown without one). A window of its own, on top
//    when its owner is (so it never opens behind it).
//  - GUI thread; handlers never let an exception reach Qt.
#include <QWidget>

class QPushButton;
class QRadioButton;

namespace morvane {

class StringGrid;
class TRSPForm;

class TRSPDataForm : public QWidget {
  Q_OBJECT
 public:
  explicit TRSPDataForm(TRSPForm* owner);

  // Every segment / the segments of state 1 (Wake) or 2 (NREMS).
  void ShowAll();
  void ShowState(int state);

  StringGrid* DataSG = nullptr;
  QRadioButton* ShowAllSegmentRadioButton = nullptr;
  QRadioButton* ShowWakeRadioButton = nullptr;
  QRadioButton* ShowSleepDataRadioButton = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;

 private:
  void Show(int state);
  TRSPForm* owner_;
};

}  // namespace morvane
