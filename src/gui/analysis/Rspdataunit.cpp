/*
 * Fills a separate window of the respiration window with a grid of per-segment respiration
 * statistics, filtered by a state chosen with three radio buttons. Checking a button calls Show,
 * which asks the owning window for its analysis, builds a ListTable with RespirationDataTable and
 * copies every cell into the grid. When there is no owner, or breaths are not ready, the table is
 * built from zero segments instead. The Save and Print buttons stay disabled.
 */
#include "gui/analysis/Rspdataunit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/lists/ListTable.h"
#include "core/scoring/Respiration.h"
#include "gui/analysis/Rspunit.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Grid.h"

namespace morvane {

TRSPDataForm::TRSPDataForm(TRSPForm* owner) : QWidget(owner, Qt::Window), owner_(owner) {
  setObjectName(QStringLiteral("RSPDataForm"));
  setWindowTitle(QStringLiteral("RSP Data"));
  // Shown from the always-on-top respiration window: on top like it, or it
  // would open behind the window that shows it.
  if (owner && (owner->windowFlags() & Qt::WindowStaysOnTopHint)) setWindowFlag(Qt::WindowStaysOnTopHint);
  setAccessibleName(QStringLiteral("RSP Data"));
  auto* top = new QHBoxLayout;
  ShowAllSegmentRadioButton = MakeRadio(this, "ShowAllSegmentRadioButton", QStringLiteral("Show All Data"), true);
  ShowWakeRadioButton = MakeRadio(this, "ShowWakeRadioButton", QStringLiteral("Show Wake Data"));
  ShowSleepDataRadioButton = MakeRadio(this, "ShowSleepDataRadioButton", QStringLiteral("Show Sleep Data"));
  BitBtn1 = MakePictureButton(this, "BitBtn1", {}, QStringLiteral("Save"), QStyle::SP_DialogSaveButton);
  BitBtn2 = MakePictureButton(this, "BitBtn2", {}, QStringLiteral("Print"), QStyle::SP_FileIcon);
  for (QWidget* w : std::initializer_list<QWidget*>{ShowAllSegmentRadioButton, ShowWakeRadioButton,
                                                    ShowSleepDataRadioButton, BitBtn1, BitBtn2})
    top->addWidget(w);
  top->addStretch();
  // "Save" and "Print" have no action: disabled so that the user can tell.
  BitBtn1->setEnabled(false);
  BitBtn2->setEnabled(false);
  // The grid starts at 13 columns by 2 rows. Show sets the row count from the table, but it never
  // changes the column count.
  DataSG = new StringGrid(13, 2, this);
  Named(DataSG, "DataSG", QStringLiteral("RSP Data"));
  DataSG->SetFixedCols(0);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(DataSG);
  resize(1000, 600);

  // Checked by a click, the keyboard or an assistive tool alike.
  connect(ShowAllSegmentRadioButton, &QRadioButton::toggled, this, [this](bool on) {
    // toggled fires for the button being unchecked as well as the one being checked. Acting only
    // on `on` redraws once per switch.
    if (on) Guarded([this] { ShowAll(); });
  });
  connect(ShowWakeRadioButton, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Guarded([this] { ShowState(StateWake); });
  });
  connect(ShowSleepDataRadioButton, &QRadioButton::toggled, this, [this](bool on) {
    if (on) Guarded([this] { ShowState(StateNREMS); });
  });
}

// The "Show All Data" button passes state 0 to RespirationDataTable.
void TRSPDataForm::ShowAll() { Show(0); }

void TRSPDataForm::ShowState(int state) { Show(state); }

void TRSPDataForm::Show(int state) {
  // owner_ may be null. In that case `a` is null and the empty table below is used.
  const TRespirationAnalysis* a = owner_ ? owner_->Analysis() : nullptr;
  ListTable table;
  // With no ready breaths, the table comes from no segment stats, a count of 0 and a length of 10
  // s. The grid then shows whatever that table yields.
  if (a != nullptr && a->Result.BreathsReady)
    table = RespirationDataTable(a->Result.SegmentStats, a->Result.SegmentCount, a->Result.SegmentLength, state);
  else
    table = RespirationDataTable({}, 0, 10, state);
  DataSG->Clear();
  // Kept at two rows or more, so the single fixed header row set next is never the grid's only
  // row.
  DataSG->SetRowCount(static_cast<int>(std::max<std::int64_t>(table.RowCount(), 2)));
  DataSG->SetFixedRows(1);
  for (std::int64_t r = 0; r < table.RowCount(); ++r)
    for (std::int64_t c = 0; c < table.ColumnCount(); ++c)
      DataSG->SetCells(static_cast<int>(c), static_cast<int>(r), table.Cell(r, c));
  // Column widths follow the newly filled cell text.
  DataSG->resizeColumnsToContents();
}

}  // namespace morvane
