/*
 * Builds the always-on-top event list window, fills its grid from an event file, and turns a
 * chosen row into a jump of the scoring window. ShowEventFile records the file name in ShownFile
 * and gives the grid a cell callback over a shared copy of the data. GoToStimulation first checks
 * that the scoring window still has that same file open. It then asks StimulationTargetOfRow for a
 * page and cell and moves the track bars, and marks the span only once the scoring window has
 * landed on the target segment. Clicks and key releases in the grid both lead to GoToStimulation.
 */
#include "gui/scoring/Eventdataunit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <memory>

#include "core/events/StimulationData.h"
#include "gui/shared/Windows.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Application.h"
#include "platform/Grid.h"

namespace morvane {

TEventDataForm::TEventDataForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("EventDataForm"));
  setWindowTitle(QStringLiteral("Event Data"));
  // Resizing snaps back to the form's size.
  setFixedSize(kSize, kSize);
  // Shown by the scoring window's button without taking the keys from it.
  setAttribute(Qt::WA_ShowWithoutActivating);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* panel = new QHBoxLayout(Panel1);
  HeaderSizeLabel = new QLabel(QStringLiteral("Header Size"), Panel1);
  HeaderSizeLabel->setObjectName(QStringLiteral("HeaderSizeLabel"));
  HeaderSizeLabel->setVisible(false);
  DataSizeLabel = new QLabel(QStringLiteral("Data Size"), Panel1);
  DataSizeLabel->setObjectName(QStringLiteral("DataSizeLabel"));
  DataSizeLabel->setVisible(false);
  panel->addWidget(HeaderSizeLabel);
  panel->addWidget(DataSizeLabel);
  Panel1->setVisible(false);
  main->addWidget(Panel1);

  // Seven columns and kRows rows; row 0 is the fixed header row, so the first event sits in grid
  // row 1, the numbering GoToStimulation passes on.
  DataSG = new StringGrid(7, kRows, this);
  DataSG->setObjectName(QStringLiteral("DataSG"));
  DataSG->setAccessibleName(QStringLiteral("Event Data"));
  DataSG->SetFixedRows(1);
  DataSG->SetFixedCols(0);
  DataSG->SetEditable(true);
  const int widths[] = {48, 72, 104, 180, 104, 80, 79};
  for (int c = 0; c < 7; ++c) DataSG->SetColWidth(c, widths[c]);
  const char* heads[] = {"Event No.", "Event Type", "Time (ms)", "Real Time", "Time (Sec)", "Output", "AD Time"};
  for (int c = 0; c < 7; ++c) DataSG->SetCells(c, 0, heads[c]);
  DataSG->SetAutoFit(true);  // headers and times shown whole
  main->addWidget(DataSG, 1);

  connect(DataSG, &StringGrid::CellClick, this, GuardedSlot([this](int col, int row) { DataSGClickCell(col, row); }));
  // Key releases reach eventFilter, which reads DataSG->Row() once the key is done, so moving the
  // current row from the keyboard also jumps.
  DataSG->installEventFilter(this);
}

bool TEventDataForm::eventFilter(QObject* watched, QEvent* event) {
  // Only key releases are acted on; the base eventFilter still decides what happens to the event,
  // so the grid handles the key as well.
  if (watched == DataSG && event->type() == QEvent::KeyRelease) Guarded([this] { DataSGKeyUp(); });
  return QWidget::eventFilter(watched, event);
}

void TEventDataForm::ShowEventFile(const TStimulationData& data) {
  setWindowTitle(QStringLiteral("Event Data [") + QString::fromStdString(data.FileName) + QLatin1Char(']'));
  ShownFile = data.FileName;
  // The grid reads its cells from a copy that shares the events: no text is
  // kept per event, and the list stays valid whatever becomes of `data`.
  auto shown = std::make_shared<const TStimulationData>(data);
  DataSG->Clear();
  // One header row plus one row per event, never fewer than kRows and capped at INT_MAX: 40 events
  // give 1000 rows, 5000 events give 5001.
  const int rows = static_cast<int>(std::clamp<std::int64_t>(shown->Count() + 1, kRows, INT_MAX));
  // The lambda holds the shared_ptr, so the copy lives as long as the grid keeps this source;
  // EventCell takes (row, col), the reverse of the grid's (col, row).
  DataSG->SetSource(7, rows, [shown](int col, int row) { return QString::fromStdString(shown->EventCell(row, col)); });
}

bool TEventDataForm::GoToStimulation(int row) {
  TScoringForm* scoring = Windows().Find<TScoringForm>();
  // The rows are those of the scoring window's own event file, or none of its events.
  if (!scoring || !scoring->Stimulation.IsOpen || scoring->Stimulation.FileName != ShownFile) return false;
  const TOpenRecording& rec = scoring->Recording;
  const auto target = StimulationTargetOfRow(scoring->Stimulation, row, rec.SegmentLength(), rec.PageSegments(),
                                             rec.ScoreWindowStart(), rec.WindowSegments());
  // A row with no target, or a recording whose IsScoring is false, moves nothing and returns
  // false.
  if (!target || !rec.IsScoring()) return false;
  scoring->SetSegmentTrackBars(static_cast<int>(target->Page), static_cast<int>(target->Cell));
  // The span is marked only after checking that the move reached the target segment; otherwise
  // false is returned with the track bars already moved.
  if (scoring->Recording.CurrentSegment() != target->Segment) return false;
  scoring->MarkTimeSpan(target->StartMs, target->EndMs);
  return true;
}

// The column is ignored: any cell of a row stands for that row's event.
void TEventDataForm::DataSGClickCell(int /*col*/, int row) { GoToStimulation(row); }

void TEventDataForm::DataSGKeyUp() { GoToStimulation(DataSG->Row()); }

void ShowLoadedEventFile(const TStimulationData& data) {
  if (auto* list = Windows().Find<TEventDataForm>()) list->ShowEventFile(data);
}

}  // namespace morvane
