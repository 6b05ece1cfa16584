/*
 * This window lists one original data file's digital outputs. Open runs the window's own dialog,
 * and ListFile starts ListDigitalOutputs on the embedded runner behind a progress dialog. ShowList
 * runs when the pass finishes: it fills FileSG from DOListGrid, shows any error, and names the
 * text file written in InfoPanel. LastList keeps the most recent result.
 */
#include "gui/lists/Stimdatalistunit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "gui/shared/Windows.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Grid.h"

namespace morvane {

TStimDataListForm::TStimDataListForm(QWidget* parent) : QWidget(parent, Qt::Window), Runner(this) {
  setObjectName(QStringLiteral("StimDataListForm"));
  setWindowTitle(QStringLiteral("Stimulation Data List"));
  resize(kWidth, kHeight);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(4, 4, 4, 4);
  auto* top = new QHBoxLayout;
  OpenBitBtn = MakeButton(this, "OpenBitBtn", QStringLiteral("Open"));
  top->addWidget(OpenBitBtn);
  top->addStretch(1);
  main->addLayout(top);

  InfoPanel = MakeMessageLine(this, "InfoPanel", QStringLiteral("Info"), QString(), true);
  InfoPanel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  main->addWidget(InfoPanel);

  // The grid starts at 5 columns by 10 rows. Its first row and first column are fixed as headings.
  FileSG = new StringGrid(5, 10, this);
  Named(FileSG, "FileSG", QStringLiteral("File Header"));
  FileSG->SetFixedRows(1);
  FileSG->SetFixedCols(1);
  FileSG->horizontalHeader()->setDefaultSectionSize(96);
  for (int c = 0; c < FileSG->ColCount(); ++c) FileSG->SetColWidth(c, 96);
  FileSG->SetColWidth(0, 120);  // the longest label in full
  main->addWidget(FileSG, 1);

  // The progress dialog offers Cancel, which stops the walk over the records.
  Runner.UseDialog = true;
  Runner.DialogCaption = QStringLiteral("Digital Output List");
  connect(OpenBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { OpenBitBtnClick(); }));
}

void TStimDataListForm::OpenBitBtnClick() {
  OpenDialog.Filter = kFilter;
  OpenDialog.DefaultExt = "*.ODF";
  if (!OpenDialog.Execute()) return;
  ListFile(OpenDialog.FileName);
}

bool TStimDataListForm::ListFile(const std::string& path) {
  // While a list is running, a new request changes nothing, not even the title.
  if (Runner.Running()) return false;
  setWindowTitle(QStringLiteral("Original Data - ") + QString::fromStdString(path));
  return Runner.Start<TDOListResult>([path](TProgress& p) { return ListDigitalOutputs(path, p); },
                                     [this](TDOListResult r) { ShowList(r); });
}

void TStimDataListForm::ShowList(const TDOListResult& list) {
  LastList = list;
  if (list.Read) {
    const ListTable g = DOListGrid(list.Facts);
    // The grid grows to the table's width but never shrinks below its current column count, and is
    // capped at 10000. For example, 3 columns keep 5, and 12 columns give 12. Empty cells are not
    // written.
    FileSG->SetColCount(static_cast<int>(std::clamp<std::int64_t>(g.ColumnCount(), FileSG->ColCount(), 10000)));
    for (std::int64_t r = 0; r < g.RowCount(); ++r)
      for (std::int64_t c = 0; c < g.ColumnCount(); ++c)
        if (!g.Cell(r, c).empty()) FileSG->SetCells(static_cast<int>(c), static_cast<int>(r), g.Cell(r, c));
  }
  // The error is shown after whatever part of the grid was read.
  if (list.Error) MessageBox(list.Error->Text, list.Error->Caption, Buttons::Ok);
  // TextFileName and InfoPanel change only when the text file was written.
  if (!list.Listed) return;
  TextFileName = list.TextPath;
  InfoPanel->setText(QStringLiteral("Digital Output List is saved to file: ") + QString::fromStdString(TextFileName));
}

}  // namespace morvane
