/*
 * Runs the EMG micro-segment window for one served scoring window. Prepare sizes the records of
 * Analysis from the recording's score and from the EMG channel's samples per segment. Compute
 * takes a snapshot of its input with PrepareEMG and runs ComputeEMG on the pass runner while
 * HoldPassLock holds the recording. The finish callback replaces Analysis only when a pass
 * completes, then refreshes the summary grid and the current segment. Segment moves call
 * ShowSegment, which does nothing until Analysis is marked computed; recording changes and the
 * window's loss reset Analysis.
 */
#include "gui/analysis/Emgunit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

#include "core/analysis/EMGAnalysis.h"
#include "core/common/Result.h"
#include "core/scoring/SegmentSamples.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"

namespace morvane {

TEMGForm::TEMGForm(TScoringForm* form)
    : TScoringTool(form, nullptr, Qt::Window | Qt::WindowStaysOnTopHint), runner_(this) {
  setObjectName("EMGForm");
  setWindowTitle("EMG MicroSegment (MS) Analysis");
  resize(520, 380);
  auto* layout = new QVBoxLayout(this);
  QFrame* top = MakePanel(this, "TopPanel", "Commands");
  auto* row = new QHBoxLayout(top);
  SaveBitBtn = MakePictureButton(top, "SaveBitBtn", {}, "Save", QStyle::SP_DialogSaveButton);
  CopyBitBtn = MakePictureButton(top, "CopyBitBtn", {}, "Copy to clipboard", QStyle::SP_FileDialogContentsView);
  ComputeBitBtn = MakeButton(top, "ComputeBitBtn", "Compute");
  MicroSegmentComboBox = MakeComboBox(top, "MicroSegmentComboBox", "Micro Segments/Segment",
                                      {"2", "5", "10", "20", "40"}, 3);
  QLabel* label = MakeLabel(top, "MicroSegmentLabel", "Micro Segments/Segment", MicroSegmentComboBox);
  for (QWidget* w : std::initializer_list<QWidget*>{SaveBitBtn, CopyBitBtn, ComputeBitBtn, label, MicroSegmentComboBox})
    row->addWidget(w);
  row->addStretch();
  layout->addWidget(top);
  ProgressBar = MakeProgressBar(this, "ProgressBar", "Progress");
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  layout->addWidget(ProgressBar);
  PageControl = Named(new QTabWidget(this), "PageControl", "Results");
  SummarySG = Named(new StringGrid(5, 12, PageControl), "SummarySG", "Summary");
  SegmentSG = Named(new StringGrid(6, 12, PageControl), "SegmentSG", "Segment");
  SummarySG->SetColWidth(0, 130);
  PageControl->addTab(SummarySG, "Summary");
  PageControl->addTab(SegmentSG, "Segment");
  // Neither "Save" nor the per-segment page has anything behind it: shown
  // disabled so that the user can tell.
  SaveBitBtn->setEnabled(false);
  PageControl->setTabEnabled(PageControl->indexOf(SegmentSG), false);
  layout->addWidget(PageControl, 1);
  // The summary grid starts from whatever table an uncomputed Analysis gives.
  ShowSummary();

  // The runner drives the bar, shows its own progress dialog and disables the command panel, so
  // Compute cannot be clicked again while a pass runs.
  runner_.Bar = ProgressBar;
  // The progress dialog with "Cancel" (the runner's, as every pass has it);
  // the commands wait while the analysis runs.
  runner_.UseDialog = true;
  runner_.Disable = {top};
  // The scoring window's pass lock is held while the analysis runs (Compute).
  // "Save" has no action: the summary is copied, or saved from the clipboard.
  connect(CopyBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { CopyBitBtnClick(); }));
  // Prepare runs first, so the records match the combo's current count; Compute takes its own
  // snapshot through PrepareEMG.
  connect(ComputeBitBtn, &QPushButton::clicked, this, GuardedSlot([this] {
            Prepare();
            Compute();
          }));
  // activated fires only on a user's choice, not on index changes made in code.
  connect(MicroSegmentComboBox, &QComboBox::activated, this, GuardedSlot([this] { Prepare(); }));
}

// The combo text is the count itself: "20" gives 20; toInt returns 0 for text that is not a
// number.
int TEMGForm::MicroSegments() const { return MicroSegmentComboBox->currentText().toInt(); }

void TEMGForm::Prepare() {
  const TOpenRecording* rec = Recording();
  // With no recording, or a closed one, the records are left untouched.
  if (!rec || !rec->IsOpen()) return;
  const int channel = FindEMGChannel(rec->FileConfig().ADChannels, rec->FileConfig().Info.ADCount);
  if (channel < 0) return;
  const std::int32_t L = rec->SegmentLength();
  // The segment count is clamped both to the header's count and to the Segments actually loaded,
  // so the span never runs past the vector: a header of 1000 with 800 loaded gives 800.
  const std::int64_t segments =
      std::clamp<std::int64_t>(rec->ScoreHeader().SegmentCount, 0, static_cast<std::int64_t>(rec->Score().Segments.size()));
  // The score states are viewed as bytes, one per segment, without a copy.
  const std::span<const std::uint8_t> score(reinterpret_cast<const std::uint8_t*>(rec->Score().Segments.data()),
                                            static_cast<std::size_t>(segments));
  // Only the records are re-sized; the summary shows the last computation.
  const bool computed = Analysis.Computed;
  Analysis.Prepare(MicroSegments(), score, L,
                   TSegmentAccessor::SamplesPerSegment(
                       rec->FileConfig().ADChannels[static_cast<std::size_t>(channel)].SampleRate, L));
  Analysis.Channel = channel;
  // Restored after Analysis.Prepare, so a re-size keeps ShowSegment and the summary working from
  // the last computation.
  Analysis.Computed = computed;
}

bool TEMGForm::Compute() {
  TScoringForm* form = Form();
  const TOpenRecording* rec = Recording();
  // Silent refusals: no form, a closed recording, a pass already running, or RefusedForHold
  // declining.
  if (!form || !rec || !rec->IsOpen() || runner_.Running() || form->RefusedForHold()) return false;
  if (!rec->IsScoring()) {
    MessageBox("Press \"Manual Score\" first: the EMG analysis works on the score window", kMessageCaption);
    return false;
  }
  if (FindEMGChannel(rec->FileConfig().ADChannels, rec->FileConfig().Info.ADCount) < 0) {
    MessageBox(kNoEMGChannelText, kErrorCaption);
    return false;
  }
  // What the pass reads is taken here; it reads the file through a reader of
  // its own, never the scoring window's page buffers.
  TResult<TEMGInput> prepared = PrepareEMG(*rec, MicroSegments());
  if (!prepared) {
    MessageBox(prepared.Error().Text, prepared.Error().Caption);
    return false;
  }
  // Carries the result from the worker to the finish callback; the analysis is built on the worker
  // and handed over through a shared_ptr.
  struct TOutcome {
    TResult<TPassEnd> End = TPassEnd::Stopped;
    std::shared_ptr<TEMGAnalysis> Result;
  };
  // The scoring window can close while the pass runs; the QPointer is then null, and the finish
  // callback skips ShowSegment.
  QPointer<TScoringForm> served(form);
  return HoldPassLock(*form, runner_, [this, served, input = std::move(prepared).Value()] {
    return runner_.Start<TOutcome>(
        [input](TProgress& progress) {
          TOutcome out;
          out.Result = std::make_shared<TEMGAnalysis>();
          out.End = ComputeEMG(input, *out.Result, progress);
          return out;
        },
        [this, served](TOutcome out) {
          // An error ends with a message and keeps the previous Analysis.
          if (!out.End) {
            MessageBox(out.End.Error().Text, out.End.Error().Caption);
            return;
          }
          // A stopped pass also keeps the previous results.
          if (out.End.Value() == TPassEnd::Stopped) return;
          Analysis = std::move(*out.Result);
          ShowSummary();
          if (served) ShowSegment(served->Recording.CurrentSegment());
        });
  });
}

void TEMGForm::ShowSegment(int segment) {
  // Does nothing until Analysis is marked computed, so segment moves before the first Compute
  // change nothing.
  if (Analysis.Computed) Analysis.ShowSegment(segment);
}

void TEMGForm::ShowSummary() {
  const TSummaryTable t = Analysis.SummaryTable();
  SummarySG->Clear();
  // Copies only the overlap of the table and the grid, so a larger table is cut at the grid's
  // edges.
  for (int r = 0; r < t.RowCount() && r < SummarySG->RowCount(); ++r)
    for (int c = 0; c < t.ColumnCount() && c < SummarySG->ColCount(); ++c) SummarySG->SetCells(c, r, t.Cell(r, c));
}

void TEMGForm::CopyBitBtnClick() { SummarySG->CopyToClipboard(); }

}  // namespace morvane
