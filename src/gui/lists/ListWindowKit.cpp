#include "gui/lists/ListWindowKit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>

#include "platform/Controls.h"

namespace morvane {

QPushButton* AddListButton(QBoxLayout* layout, QWidget* parent, const char* caption, const char* name) {
  QPushButton* b = MakeButton(parent, name, QString::fromLatin1(caption));
  layout->addWidget(b);
  return b;
}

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
  row.SEF = MakeCheckBox(parent, "SEFCheckBox", QStringLiteral("SEF"));
  row.SEF->setVisible(false);
  return row;
}

}  // namespace morvane
