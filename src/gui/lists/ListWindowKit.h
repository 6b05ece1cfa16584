#pragma once
// What the score list windows build alike: a captioned button added to a row,
// the row of buttons and score choice at the top of the window, and the day,
// hour, minute and second fields of a time (also the original data window's).
//
// Contracts
//  - Controls are made with the kit (platform/Controls.h): each has its
//    caption as accessible name and the object name given.
//  - The top row holds, in this order (the tab order): "Open", "Save As",
//    "Copy", "Extract", "Append", the window's own buttons, the radio buttons
//    "Manual Score" (checked) and "Auto Score", and the "SEF" check box
//    (hidden). "Extract" and "Append" start disabled. The caller adds what
//    follows and the layout to its window.
#include <initializer_list>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QString;
class QWidget;

namespace morvane {

// A button with `caption` and object name `name`, added to `layout`.
QPushButton* AddListButton(QBoxLayout* layout, QWidget* parent, const char* caption, const char* name);

struct TListButtonSpec {
  const char* Caption;
  const char* Name;
};

struct TListButtonRow {
  QHBoxLayout* Layout = nullptr;
  QPushButton* Open = nullptr;
  QPushButton* SaveAs = nullptr;
  QPushButton* Copy = nullptr;
  QPushButton* Extract = nullptr;
  QPushButton* Append = nullptr;
  std::vector<QPushButton*> Own;  // the window's own buttons, in order
  QRadioButton* ManualScore = nullptr;
  QRadioButton* AutoScore = nullptr;
  QCheckBox* SEF = nullptr;
};

TListButtonRow BuildListButtonRow(QWidget* parent, std::initializer_list<TListButtonSpec> own);

// Four up-downs in `group` (given a grid of its own), each under its caption
// "Day", "Hour", "Min", "Sec", named `names[i]` and read "<what> Day", ...;
// from 0 to `maxima[i]` (by default no limit to the days, 24 hours, 59
// minutes, 59 seconds), the day at `dayValue`, the others at 0. The four go
// to `fields`, in that order.
void AddTimeFields(QGroupBox* group, const QString& what, QSpinBox** fields, const char* const* names,
                   const int* maxima = nullptr, int dayValue = 0);

}  // namespace morvane
