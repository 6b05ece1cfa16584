#include "gui/lists/Stimdatalistunit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "gui/app/Globals.h"
#include "platform/Application.h"
#include "platform/Grid.h"

namespace morvane {

TStimDataListForm::TStimDataListForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("StimDataListForm"));
  setWindowTitle(QStringLiteral("Stimulation Data Lis"));
  resize(kWidth, kHeight);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(4, 4, 4, 4);
  auto* top = new QHBoxLayout;
  OpenBitBtn = new QPushButton(QStringLiteral("Open"), this);
  OpenBitBtn->setObjectName(QStringLiteral("OpenBitBtn"));
  OpenBitBtn->setAccessibleName(QStringLiteral("Open"));
  CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  CancelButton->setAccessibleName(QStringLiteral("Cancel"));
  CancelButton->setEnabled(false);
  top->addWidget(OpenBitBtn);
  top->addWidget(CancelButton);
  top->addStretch(1);
  main->addLayout(top);

  InfoPanel = new QLabel(this);
  InfoPanel->setObjectName(QStringLiteral("InfoPanel"));
  InfoPanel->setAccessibleName(QStringLiteral("Info"));
  InfoPanel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  main->addWidget(InfoPanel);

  FileSG = new StringGrid(5, 10, this);
  FileSG->setObjectName(QStringLiteral("FileSG"));
  FileSG->setAccessibleName(QStringLiteral("File Header"));
  FileSG->SetFixedRows(1);
  FileSG->SetFixedCols(1);
  FileSG->horizontalHeader()->setDefaultSectionSize(96);
  main->addWidget(FileSG, 1);

  connect(OpenBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { OpenBitBtnClick(); }));
  connect(CancelButton, &QPushButton::clicked, this, GuardedSlot([this] { Sink.RequestStop(); }));
}

void TStimDataListForm::OpenBitBtnClick() {
  OpenDialog.Filter = kFilter;
  OpenDialog.DefaultExt = "*.ODF";
  if (!OpenDialog.Execute()) return;
  ListFile(OpenDialog.FileName);
}

bool TStimDataListForm::ListFile(const std::string& path) {
  setWindowTitle(QStringLiteral("Original Data - ") + QString::fromStdString(path));
  Sink.ResetStop();
  OpenBitBtn->setEnabled(false);
  CancelButton->setEnabled(true);
  LastList = ListDigitalOutputs(path, Sink);
  OpenBitBtn->setEnabled(true);
  CancelButton->setEnabled(false);
  if (LastList.Read) {
    const ListTable g = DOListGrid(LastList.Facts);
    FileSG->SetColCount(static_cast<int>(std::clamp<std::int64_t>(g.ColumnCount(), FileSG->ColCount(), 10000)));
    for (std::int64_t r = 0; r < g.RowCount(); ++r)
      for (std::int64_t c = 0; c < g.ColumnCount(); ++c)
        if (!g.Cell(r, c).empty()) FileSG->SetCells(static_cast<int>(c), static_cast<int>(r), g.Cell(r, c));
  }
  if (!LastList.Listed) return false;
  TextFileName = LastList.TextPath;
  InfoPanel->setText(QStringLiteral("Digital Output List is saved to file: ") + QString::fromStdString(TextFileName));
  return true;
}

}  // namespace morvane
