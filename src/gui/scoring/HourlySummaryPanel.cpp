/*
 * Builds the scoring window's "Summary" tab as a small widget. It has a minutes/percent radio
 * pair, save and copy buttons, and a string grid with one fixed header row and one fixed header
 * column. The grid is refilled from the recording's summary table whenever the served window opens
 * a recording or reports a changed summary. A radio click first asks the window to recount in the
 * chosen unit. Every path that reaches the window goes through the guarded pointer, so once the
 * window is destroyed those handlers do nothing.
 */
#include "gui/scoring/HourlySummaryPanel.h"

#include <QGridLayout>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "core/common/Result.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"

namespace morvane {

THourlySummaryPanel::THourlySummaryPanel(TScoringForm* form, QWidget* parent) : QWidget(parent), form_(form) {
  setObjectName(QStringLiteral("HourlySummaryPanel"));
  setAccessibleName(QStringLiteral("Summary"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  MinuteRadioButton = MakeRadio(this, "MinuteRadioButton", QStringLiteral("Minutes"), true, Qt::TabFocus);
  PercentTimeRadioButton = MakeRadio(this, "PercentTimeRadioButton", QStringLiteral("% of Time"), false, Qt::TabFocus);
  SaveBitBtn = MakePictureButton(this, "SaveBitBtn", {}, QStringLiteral("Save"), QStyle::SP_DialogSaveButton,
                                 Qt::TabFocus);
  CopyBitBtn = MakePictureButton(this, "CopyBitBtn", {}, QStringLiteral("Copy"), QStyle::SP_FileDialogContentsView,
                                 Qt::TabFocus);
  grid->addWidget(MinuteRadioButton, 0, 0);
  grid->addWidget(PercentTimeRadioButton, 0, 1);
  grid->addWidget(SaveBitBtn, 0, 2);
  grid->addWidget(CopyBitBtn, 0, 3);
  // Set up for seven columns of 56 px each. Fill later writes every column the grid has, taking
  // text from the table where it has that column.
  SumSG = Named(new StringGrid(7, 500, this), "SumSG", QStringLiteral("Hourly Summary"));
  SumSG->SetFixedRows(1);
  SumSG->SetFixedCols(1);
  for (int c = 0; c < 7; ++c) SumSG->SetColWidth(c, 56);
  SumSG->SetAutoFit(true);  // "Time (h)" and the totals shown whole
  grid->addWidget(SumSG, 1, 0, 1, 4);

  // The handlers take the focus back to the scoring window, so that keys keep scoring.
  auto refocus = [this] {
    if (form_) form_->TakeFocus();
  };
  // Recount reads the percent button's state at click time, so either radio can drive it. Copy is
  // the only handler that does not hand focus back.
  connect(MinuteRadioButton, &QRadioButton::clicked, this, GuardedSlot([this, refocus] { Recount(); refocus(); }));
  connect(PercentTimeRadioButton, &QRadioButton::clicked, this,
          GuardedSlot([this, refocus] { Recount(); refocus(); }));
  connect(CopyBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { CopyBitBtnClick(); }));
  connect(SaveBitBtn, &QPushButton::clicked, this, GuardedSlot([this, refocus] { SaveBitBtnClick(); refocus(); }));
  // A panel built without a window gets no signal connections and only reacts to its own controls.
  if (form) {
    connect(form, &TScoringForm::RecordingOpened, this, GuardedSlot([this] { Fill(); }));
    connect(form, &TScoringForm::SummaryChanged, this, GuardedSlot([this] { Fill(); }));
  }
}

void THourlySummaryPanel::Recount() {
  if (!form_) return;
  form_->RecountSummary(PercentTimeRadioButton->isChecked());
  Fill();
}

void THourlySummaryPanel::Fill() {
  if (!form_) return;
  const TSummaryTable& table = form_->Recording.Summary();
  const int rows = table.RowCount();
  // The grid grows to fit the table but shrinks only back down to 500 rows. For example, grid 800
  // with table 24 gives 500, and grid 500 with table 24 stays 500. The leftover rows are blanked
  // below.
  if (SumSG->RowCount() < rows) SumSG->SetRowCount(rows);
  else if (SumSG->RowCount() > 500 && rows <= 500) SumSG->SetRowCount(500);
  for (int r = 0; r < rows; ++r) {
    // Columns the table lacks get an empty string, so text from an earlier, wider count is
    // overwritten.
    for (int c = 0; c < SumSG->ColCount(); ++c)
      SumSG->SetCells(c, r, c < table.ColumnCount() ? table.Cell(r, c) : std::string());
  }
  if (rows < SumSG->RowCount()) SumSG->ClearRows(std::max(rows, 0), SumSG->RowCount() - 1);
}

void THourlySummaryPanel::CopyBitBtnClick() {
  SumSG->CopyToClipboard();
  // The note appears after the copy whichever button the user presses.
  MessageBox("Summary data have been copied to the clipboard", kMessageCaption, Buttons::OkCancel);
}

void THourlySummaryPanel::SaveBitBtnClick() {
  TSaveDialog& dialog = SharedSaveDialog();
  // The dialog is shared, so every field is set again on each use. Without a window the name
  // starts empty.
  dialog.FileName = form_ ? form_->Recording.BaseName() : std::string();
  dialog.DefaultExt = "xls";
  dialog.Filter = "Microsoft Excel File (*.xls)|*.xls";
  dialog.FilterIndex = 1;
  if (!dialog.Execute()) return;
  std::string error;
  // A write failure without its own text falls back to naming the file.
  if (!SumSG->SaveToXLS(dialog.FileName, &error))
    MessageBox(error.empty() ? "Cannot save " + dialog.FileName : error, kErrorCaption, Buttons::Ok);
}

}  // namespace morvane
