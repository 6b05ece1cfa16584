#pragma once
// What the score list windows build alike: a captioned button added to a row,
// and the row of buttons and score choice at the top of the window.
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
class QHBoxLayout;
class QPushButton;
class QRadioButton;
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

}  // namespace morvane
