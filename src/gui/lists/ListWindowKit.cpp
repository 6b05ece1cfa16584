/*
 * Builds controls shared by list windows: a row of standard buttons with the scoring radios, and a
 * grid of day/hour/minute/second spin boxes for a group box.
 */
#include "gui/lists/ListWindowKit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <climits>

#include "platform/Controls.h"

namespace morvane {

// Adds the button to the layout and returns it for the caller to connect.
QPushButton* AddListButton(QBoxLayout* layout, QWidget* parent, const char* caption, const char* name) {
  QPushButton* b = MakeButton(parent, name, QString::fromLatin1(caption));
  layout->addWidget(b);
  return b;
}

// The order is Open, Save As, Copy, Extract and Append, then the caller's own buttons in list
// order, then the two radios; Extract and Append start disabled.
TListButtonRow BuildListButtonRow(QWidget* parent, std::initializer_list<TListButtonSpec> own) {
  TListButtonRow row;
  row.Layout = new QHBoxLayout;
  row.Open = AddListButton(row.Layout, parent, "Open", "OpenBitBtn");
  row.SaveAs = AddListButton(row.Layout, parent, "Save As", "SaveAsBitBtn");
  row.Copy = AddListButton(row.Layout, parent, "Copy", "CopyButton");
  row.Extract = AddListButton(row.Layout, parent, "Extract", "ExtractButton");
  row.Append = AddListButton(row.Layout, parent, "Append", "AppendButton");
  for (const TListButtonSpec& b : own) row.Own.push_back(AddListButton(row.Layout, parent, b.Caption, b.Name));
  row.Extract->setEnabled(false);
  row.Append->setEnabled(false);
  row.ManualScore = MakeRadio(parent, "ManualScoreRadioButton", QStringLiteral("Manual Score"), true);
  row.AutoScore = MakeRadio(parent, "AutoScoreRadioButton", QStringLiteral("Auto Score"));
  row.Layout->addWidget(row.ManualScore);
  row.Layout->addWidget(row.AutoScore);
  // SEF is created hidden and is never added to the row's layout.
  row.SEF = MakeCheckBox(parent, "SEFCheckBox", QStringLiteral("SEF"));
  row.SEF->setVisible(false);
  return row;
}

// fields and names must each hold four entries. A null maxima means {INT_MAX, 24, 59, 59}. Only
// the day box takes dayValue; the rest start at 0.
void AddTimeFields(QGroupBox* group, const QString& what, QSpinBox** fields, const char* const* names,
                   const int* maxima, int dayValue) {
  static constexpr int kNoLimits[] = {INT_MAX, 24, 59, 59};
  if (!maxima) maxima = kNoLimits;
  auto* grid = new QGridLayout(group);
  grid->setContentsMargins(4, 2, 4, 2);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(0);
  const char* captions[] = {"Day", "Hour", "Min", "Sec"};
  for (int i = 0; i < 4; ++i) {
    QSpinBox* box = MakeSpinBox(group, names[i], what + QLatin1Char(' ') + QString::fromLatin1(captions[i]), 0,
                                maxima[i], i == 0 ? dayValue : 0);
    // Each caption sits in row 0 above its box in row 1, one column per field.
    grid->addWidget(MakeLabel(group, "", QString::fromLatin1(captions[i]), box), 0, i);
    grid->addWidget(box, 1, i);
    fields[i] = box;
  }
}

}  // namespace morvane
