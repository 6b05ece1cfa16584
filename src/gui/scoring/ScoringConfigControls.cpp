// The score configuration's controls: the up-down control and the building
// of the window's fields, tables and buttons with their handlers.

#include "gui/scoring/Scoringconfigunit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "core/recording/ChannelConfig.h"
#include "core/recording/FileConfig.h"
#include "core/scoring/FFTPass.h"
#include "core/scoring/OpenRecording.h"
#include "core/scoring/ScoringPlans.h"
#include "gui/shared/Windows.h"
#include "gui/shared/FrameWindow.h"
#include "gui/scoring/ScoringTool.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "gui/scoring/ScoringConfigParts.h"

namespace morvane {

using namespace scoring_config_parts;

// ---------------------------------------------------------------------------
// TUpDown

TScoringConfigForm::TUpDown::TUpDown(int min, int max, int position, int increment, QWidget* parent)
    : QWidget(parent), min_(min), max_(std::max(min, max)), position_(0), increment_(increment) {
  // Builds a column of two small arrow buttons; by the time this body runs, max_ has already been
  // raised to at least min_, so the range is never empty.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  UpButton = new QToolButton(this);
  UpButton->setArrowType(Qt::UpArrow);
  UpButton->setFixedSize(16, 11);
  UpButton->setAccessibleName(QStringLiteral("Up"));
  DownButton = new QToolButton(this);
  DownButton->setArrowType(Qt::DownArrow);
  DownButton->setFixedSize(16, 11);
  DownButton->setAccessibleName(QStringLiteral("Down"));
  layout->addWidget(UpButton);
  layout->addWidget(DownButton);
  // Each arrow moves the value one increment; Click is wrapped in Run, and so is anything OnClick
  // starts from it.
  QObject::connect(UpButton, &QToolButton::clicked, this, [this] { Run([this] { Click(+1); }); });
  QObject::connect(DownButton, &QToolButton::clicked, this, [this] { Run([this] { Click(-1); }); });
  // Clamped only after the buttons exist, and not shown yet: nothing is associated, so the value
  // first appears when SetAssociate calls Show. For example, min 0, max 59 and position 70 give
  // 59.
  position_ = std::clamp(position, min_, max_);
}

// Only one associate is kept at a time: setting the edit drops any label, so Position and Show
// never read or write two widgets.
void TScoringConfigForm::TUpDown::SetAssociate(QLineEdit* edit) {
  edit_ = edit;
  text_ = nullptr;
  Show(position_);
}

// The label form of the associate: the edit is dropped, and the label shows the current position
// at once.
void TScoringConfigForm::TUpDown::SetAssociate(QLabel* text) {
  text_ = text;
  edit_ = nullptr;
  Show(position_);
}

// The position is read before the range changes, so a value the user typed is kept and clamped
// into the new range. For example, with 0..59, the edit showing 45 and SetMin(50), the maximum
// stays 59 and the position becomes 50.
void TScoringConfigForm::TUpDown::SetMin(int v) {
  const int p = Position();
  min_ = v;
  // A minimum above the old maximum raises the maximum with it, keeping min_ <= max_.
  max_ = std::max(max_, min_);
  SetPosition(p);
}

// The maximum never drops below the minimum: with min 2, SetMax(1) leaves the maximum at 2.
void TScoringConfigForm::TUpDown::SetMax(int v) {
  const int p = Position();
  max_ = std::max(v, min_);
  SetPosition(p);
}

// The associated widget's text takes precedence over position_, so typing into the edit moves the
// control. Text that does not parse falls back to the last position set.
int TScoringConfigForm::TUpDown::Position() const {
  std::string text;
  if (edit_) text = edit_->text().toStdString();
  if (text_) text = text_->text().toStdString();
  int v = 0;
  // A parsed value is clamped but not stored: an edit holding "75" with range 0..59 reads as 59
  // while the edit still says 75, until SetPosition writes it back.
  if ((edit_ || text_) && ParseInt(text, v)) return std::clamp(v, min_, max_);
  return position_;
}

// Every stored position passes through this clamp, and the associate is rewritten to match.
void TScoringConfigForm::TUpDown::SetPosition(int v) {
  position_ = std::clamp(v, min_, max_);
  Show(position_);
}

// Steps from the value read from the associate, not from position_, so an edited value is what the
// arrows move from.
void TScoringConfigForm::TUpDown::Click(int direction) {
  // Widened to long long so that a position near the int limits plus an increment cannot overflow
  // before the clamp. For example, seconds with increment 10 at 55: 55 + 10 = 65, clamped to 59.
  const long long next = static_cast<long long>(Position()) + static_cast<long long>(direction) * increment_;
  SetPosition(static_cast<int>(std::clamp<long long>(next, min_, max_)));
  // Called after the new position is stored, so the handler reads the updated value.
  if (OnClick) OnClick();
}

// Writes the number into whichever single associate is set; with none set, nothing is shown.
void TScoringConfigForm::TUpDown::Show(int v) {
  if (edit_) edit_->setText(QString::number(v));
  // The label is cast so that TValueLabel's own setText is the one called: QLabel::setText is not
  // virtual, and a call through the base pointer would go to QLabel's.
  if (auto* value = qobject_cast<TValueLabel*>(text_)) value->setText(QString::number(v));
  else if (text_) text_->setText(QString::number(v));
}

// Creates every field, table and button of the window and places them in grouped layouts, then
// connects the handlers. Widgets are created before the grid code that needs them.
void TScoringConfigForm::BuildControls() {
  auto button = [&](const char* object, const char* caption) {
    return MakeButton(this, object, QString::fromLatin1(caption));
  };
  // Labels get an empty object name; the optional buddy is the field the label names.
  auto label = [&](const QString& text, QWidget* buddy = nullptr) { return MakeLabel(this, "", text, buddy); };
  auto staticText = [&](const char* object, const QString& accessible, const QString& text) {
    return MakeValueLabel(this, object, accessible, text);
  };
  auto edit = [&](const char* object, const QString& accessible, const QString& text = {}) {
    return MakeEdit(this, object, accessible, text);
  };
  // Each up-down is named, and its two arrows get accessible names built from the control's, such
  // as "Start Day up".
  auto upDown = [&](const char* object, const QString& accessible, int min, int max, int pos, int inc) {
    auto* u = new TUpDown(min, max, pos, inc, this);
    Named(u, object, accessible);
    u->UpButton->setAccessibleName(accessible + QStringLiteral(" up"));
    u->DownButton->setAccessibleName(accessible + QStringLiteral(" down"));
    return u;
  };
  auto combo = [&](const char* object, const QString& accessible, const char* const* items, int n,
                   int current) {
    QStringList list;
    for (int k = 0; k < n; ++k) list << QString::fromLatin1(items[k]);
    return MakeComboBox(this, object, accessible, list, current);
  };

  // Command panel.
  ManualScoreButton = button("ManualScoreButton", "Manual Score");
  AutoEMGButton = button("AutoEMGButton", "Auto EMG");
  AutoECGButton = button("AutoECGButton", "Auto ECG");
  // Auto ECG is shown but disabled, and it gets no click handler below.
  AutoECGButton->setEnabled(false);
  AutoActButton = button("AutoActButton", "Auto Act");
  AutoTempButton = button("AutoTempButton", "Auto Temp");
  AutoTempButton->setEnabled(false);
  AutoRSPButton = button("AutoRSPButton", "Auto RSP");
  // The block-length radio buttons are created but kept hidden.
  LongBlockRadioButton = MakeRadio(this, "LongBlockRadioButton", QStringLiteral("Long Block"));
  LongBlockRadioButton->setVisible(false);
  ShortBlockRadioButton = MakeRadio(this, "ShortBlockRadioButton", QStringLiteral("Short Block"));
  ShortBlockRadioButton->setVisible(false);
  auto* commands = new QVBoxLayout;
  for (QPushButton* b : {ManualScoreButton, AutoEMGButton, AutoECGButton, AutoActButton, AutoTempButton,
                         AutoRSPButton}) {
    commands->addWidget(b);
  }
  commands->addStretch(1);

  // "Input and Output Files".
  auto* files = MakeGroupBox(this, "FilesGroupBox", QStringLiteral("Input and Output Files"));
  RawDataFileEdit = edit("RawDataFileEdit", QStringLiteral("Sleep Data File"));
  FFTDataFileEdit = edit("FFTDataFileEdit", QStringLiteral("FFT Data File"));
  OutDataFileEdit = edit("OutDataFileEdit", QStringLiteral("Score Data File"));
  // The three file paths are shown but cannot be typed into.
  for (QLineEdit* e : {RawDataFileEdit, FFTDataFileEdit, OutDataFileEdit}) e->setReadOnly(true);
  RawDataLengthStaticText = staticText("RawDataLengthStaticText", QStringLiteral("Sleep Data Length"), {});
  FFTDataLengthStaticText = staticText("FFTDataLengthStaticText", QStringLiteral("FFT Data Length"), {});
  ScoreDataLengthStaticText =
      staticText("ScoreDataLengthStaticText", QStringLiteral("Score Data Length"), {});
  MessageStaticText = MakeMessageLine(this, "MessageStaticText", QStringLiteral("Message"));
  FFTButton = button("FFTButton", "Auto FFT");
  FractalButton = button("FractalButton", "Auto Fractal");
  // No pass computes fractal dimensions per segment; the focus view shows
  // them ("FD", "HFD") for the segment it shows.
  FractalButton->setEnabled(false);
  FractalButton->setToolTip(QStringLiteral("Auto Fractal: not available (the focus view shows the fractal "
                                           "dimensions FD and HFD of each segment it shows)"));
  {
    // Three columns: caption, path, and that file's length; the message line spans the path and
    // length columns.
    auto* g = new QGridLayout(files);
    g->addWidget(label(QStringLiteral("Sleep Data File"), RawDataFileEdit), 0, 0);
    g->addWidget(RawDataFileEdit, 0, 1);
    g->addWidget(RawDataLengthStaticText, 0, 2);
    g->addWidget(label(QStringLiteral("FFT Data File"), FFTDataFileEdit), 1, 0);
    g->addWidget(FFTDataFileEdit, 1, 1);
    g->addWidget(FFTDataLengthStaticText, 1, 2);
    g->addWidget(label(QStringLiteral("Score Data File"), OutDataFileEdit), 2, 0);
    g->addWidget(OutDataFileEdit, 2, 1);
    g->addWidget(ScoreDataLengthStaticText, 2, 2);
    g->addWidget(label(QStringLiteral("Message"), MessageStaticText), 3, 0);
    g->addWidget(MessageStaticText, 3, 1, 1, 2);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(FFTButton);
    row->addWidget(FractalButton);
    // The FFT and Fractal buttons share a row across all three columns, pushed to the right by the
    // stretch.
    g->addLayout(row, 4, 0, 1, 3);
    // Only the path column grows when the window widens.
    g->setColumnStretch(1, 1);
  }

  // "Score Time".
  auto* time = MakeGroupBox(this, "ScoreTimeGroupBox", QStringLiteral("Score Time"));
  StartDayEdit = edit("StartDayEdit", QStringLiteral("Start Day"));
  StartHourEdit = edit("StartHourEdit", QStringLiteral("Start Hour"));
  StartMinEdit = edit("StartMinEdit", QStringLiteral("Start Min"));
  StartSecEdit = edit("StartSecEdit", QStringLiteral("Start Sec"));
  EndDayEdit = edit("EndDayEdit", QStringLiteral("End Day"));
  EndHourEdit = edit("EndHourEdit", QStringLiteral("End Hour"));
  EndMinEdit = edit("EndMinEdit", QStringLiteral("End Min"));
  EndSecEdit = edit("EndSecEdit", QStringLiteral("End Sec"));
  // The start and end day fields range 0..100; the end day starts at 1 and every other field at 0.
  StartDayUpDown = upDown("StartDayUpDown", QStringLiteral("Start Day"), 0, 100, 0, 1);
  StartHourUpDown = upDown("StartHourUpDown", QStringLiteral("Start Hour"), 0, 23, 0, 1);
  StartMinUpDown = upDown("StartMinUpDown", QStringLiteral("Start Min"), 0, 59, 0, 1);
  // Seconds step by 10 per arrow click, and the other fields by 1.
  StartSecUpDown = upDown("StartSecUpDown", QStringLiteral("Start Sec"), 0, 59, 0, 10);
  EndDayUpDown = upDown("EndDayUpDown", QStringLiteral("End Day"), 0, 100, 1, 1);
  EndHourUpDown = upDown("EndHourUpDown", QStringLiteral("End Hour"), 0, 23, 0, 1);
  EndMinUpDown = upDown("EndMinUpDown", QStringLiteral("End Min"), 0, 59, 0, 1);
  EndSecUpDown = upDown("EndSecUpDown", QStringLiteral("End Sec"), 0, 59, 0, 10);
  {
    // The two arrays are parallel: index k pairs each edit with its up-down, start fields first
    // (0..3), then end fields (4..7).
    QLineEdit* edits[8] = {StartDayEdit, StartHourEdit, StartMinEdit, StartSecEdit,
                           EndDayEdit,   EndHourEdit,   EndMinEdit,   EndSecEdit};
    TUpDown* ups[8] = {StartDayUpDown, StartHourUpDown, StartMinUpDown, StartSecUpDown,
                       EndDayUpDown,   EndHourUpDown,   EndMinUpDown,   EndSecUpDown};
    auto* g = new QGridLayout(time);
    const char* heads[4] = {"Day", "Hour", "Min", "Sec"};
    // Each heading spans the two columns of its edit and up-down, at columns 1, 3, 5 and 7.
    for (int k = 0; k < 4; ++k) g->addWidget(label(QString::fromLatin1(heads[k])), 0, 1 + 2 * k, 1, 2);
    g->addWidget(label(QStringLiteral("Start")), 1, 0);
    g->addWidget(label(QStringLiteral("End")), 2, 0);
    for (int k = 0; k < 8; ++k) {
      ups[k]->SetAssociate(edits[k]);
      edits[k]->setMaximumWidth(60);
      // k / 4 picks the row (1 for start, 2 for end), and k % 4 picks the field. For example, k =
      // 6 (End Min) puts the edit at row 2, column 5 and its up-down at column 6.
      g->addWidget(edits[k], 1 + k / 4, 1 + 2 * (k % 4));
      g->addWidget(ups[k], 1 + k / 4, 2 + 2 * (k % 4));
    }
  }

  // "Data Segment Length".
  auto* segment = MakeGroupBox(this, "SegmentGroupBox", QStringLiteral("Data Segment Length"));
  RecordSegmentLengthEdit = edit("RecordSegmentLengthEdit", QStringLiteral("Record Segment (Seconds)"));
  // The record segment length is shown only; it cannot be edited here.
  RecordSegmentLengthEdit->setEnabled(false);
  ScoreSegmentLengthComboBox = combo("ScoreSegmentLengthComboBox", QStringLiteral("Score Segment (Seconds)"),
                                     kSegmentLengths, 8, 3);
  const char* const jumps[] = {"1", "2", "5", "10"};
  // The starting index 1 selects "2" minutes.
  JumpComboBox = combo("JumpComboBox", QStringLiteral("Score Jump Length (Minutes)"), jumps, 4, 1);
  {
    auto* g = new QGridLayout(segment);
    g->addWidget(label(QStringLiteral("Record Segment (Seconds)"), RecordSegmentLengthEdit), 0, 0);
    g->addWidget(RecordSegmentLengthEdit, 0, 1);
    g->addWidget(label(QStringLiteral("Score Segment (Seconds)"), ScoreSegmentLengthComboBox), 1, 0);
    g->addWidget(ScoreSegmentLengthComboBox, 1, 1);
    g->addWidget(label(QStringLiteral("Score Jump Length (Minutes)"), JumpComboBox), 2, 0);
    g->addWidget(JumpComboBox, 2, 1);
  }

  // "FFT Options".
  auto* fft = MakeGroupBox(this, "FFTOptionsGroupBox", QStringLiteral("FFT Options"));
  FFTCheckBox = MakeCheckBox(this, "FFTCheckBox", QStringLiteral("Apply FFT"), true);
  ShowFFTCheckBox = MakeCheckBox(this, "ShowFFTCheckBox", QStringLiteral("Show FFT"), true);
  FFTWindowTypeComboBox = combo("FFTWindowTypeComboBox", QStringLiteral("Window Type"), kWindowTypes, 6, 1);
  WindowSizeComboBox = combo("WindowSizeComboBox", QStringLiteral("Window Size"), kWindowSizes, 5, 2);
  WindowNumberStaticText = staticText("WindowNumberStaticText", QStringLiteral("Window Number"), "5");
  OverlapStaticText = staticText("OverlapStaticText", QStringLiteral("Window Overlap"), "0");
  Edit1 = edit("Edit1", QStringLiteral("Window Non-Overlap"), QStringLiteral("256"));
  ResolutionStaticText = staticText("ResolutionStaticText", QStringLiteral("Resolution (Hz)"), "0.5");
  LowFrequencyEdit = edit("LowFrequencyEdit", QStringLiteral("From (Hz)"));
  // The low-frequency edit is disabled, so its value changes only through the up-down arrows
  // attached to it.
  LowFrequencyEdit->setEnabled(false);
  LowFrequencyUpDown = upDown("LowFrequencyUpDown", QStringLiteral("From (Hz)"), 0, 40, 0, 1);
  LowFrequencyUpDown->SetAssociate(LowFrequencyEdit);
  LowFrequencyLabel = MakeLabel(this, "LowFrequencyLabel", QStringLiteral("From (Hz)"), LowFrequencyEdit);
  HighFrequencyStaticText = staticText("HighFrequencyStaticText", QStringLiteral("To (Hz)"), {});
  // The upper frequency ranges 2..127, starts at 81 and is shown in a label rather than an edit.
  HighFrequencyUpDown = upDown("HighFrequencyUpDown", QStringLiteral("To (Hz)"), 2, 127, 81, 1);
  // Uses the label form of SetAssociate, so Position reads this value back from the label's text.
  HighFrequencyUpDown->SetAssociate(HighFrequencyStaticText);
  HighFrequencyLabel = MakeLabel(this, "HighFrequencyLabel", QStringLiteral("To (Hz)"), HighFrequencyStaticText);
  FFTOKButton = button("FFTOKButton", "OK");
  {
    auto* g = new QGridLayout(fft);
    g->addWidget(FFTCheckBox, 0, 0);
    g->addWidget(ShowFFTCheckBox, 0, 1);
    g->addWidget(label(QStringLiteral("Window Type"), FFTWindowTypeComboBox), 1, 0);
    g->addWidget(FFTWindowTypeComboBox, 1, 1, 1, 2);
    g->addWidget(label(QStringLiteral("Window Size"), WindowSizeComboBox), 2, 0);
    g->addWidget(WindowSizeComboBox, 2, 1, 1, 2);
    g->addWidget(label(QStringLiteral("Window Number"), WindowNumberStaticText), 3, 0);
    g->addWidget(WindowNumberStaticText, 3, 1, 1, 2);
    g->addWidget(label(QStringLiteral("Window Overlap"), OverlapStaticText), 4, 0);
    g->addWidget(OverlapStaticText, 4, 1, 1, 2);
    g->addWidget(label(QStringLiteral("Window Non-Overlap"), Edit1), 5, 0);
    g->addWidget(Edit1, 5, 1, 1, 2);
    g->addWidget(label(QStringLiteral("Resolution (Hz)"), ResolutionStaticText), 6, 0);
    g->addWidget(ResolutionStaticText, 6, 1, 1, 2);
    g->addWidget(LowFrequencyLabel, 7, 0);
    g->addWidget(LowFrequencyEdit, 7, 1);
    g->addWidget(LowFrequencyUpDown, 7, 2);
    g->addWidget(HighFrequencyLabel, 8, 0);
    g->addWidget(HighFrequencyStaticText, 8, 1);
    g->addWidget(HighFrequencyUpDown, 8, 2);
    g->addWidget(FFTOKButton, 9, 0, 1, 3);
  }

  // "Channel Information".
  InforGroupBox = MakeGroupBox(this, "InforGroupBox", QStringLiteral("Channel Information"));
  // ColumnCount columns by 2 rows, with the first row fixed as the header row.
  FileSG = Named(new StringGrid(ColumnCount, 2, InforGroupBox), "FileSG", QStringLiteral("Channel Information"));
  FileSG->SetFixedCols(0);
  FileSG->SetFixedRows(1);
  for (int c = 0; c < ColumnCount; ++c) FileSG->SetCells(c, 0, kHeaders[c]);
  FileSG->SetAutoFit(true);
  // Room for the header and five channels without scrolling.
  FileSG->setMinimumHeight(6 * FileSG->verticalHeader()->defaultSectionSize() +
                           FileSG->horizontalScrollBar()->sizeHint().height() + 2 * FileSG->frameWidth() + 2);
  {
    auto* v = new QVBoxLayout(InforGroupBox);
    v->addWidget(FileSG);
  }

  // "Score State".
  auto* state = MakeGroupBox(this, "ScoreStateGroupBox", QStringLiteral("Score State"));
  RadioButton1 = MakeRadio(state, "RadioButton1", QStringLiteral("W, NREMS, REMS"), true);
  // The four-state choice is created but hidden, leaving the three-state option, which starts
  // selected.
  RadioButton2 = MakeRadio(state, "RadioButton2", QStringLiteral("W, NREMS, REMS, Undefined"));
  RadioButton2->setVisible(false);
  {
    auto* v = new QVBoxLayout(state);
    v->addWidget(RadioButton1);
    v->addWidget(RadioButton2);
  }

  // Window layout: files and time on top, then segment, FFT and state beside
  // the command panel, the channel table across the bottom.
  auto* top = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(files);
  auto* middle = new QHBoxLayout;
  auto* timeAndSegment = new QVBoxLayout;
  timeAndSegment->addWidget(time);
  timeAndSegment->addWidget(segment);
  timeAndSegment->addWidget(state);
  middle->addLayout(timeAndSegment);
  middle->addWidget(fft);
  left->addLayout(middle);
  // The left block takes all extra width, so the command column keeps its natural size.
  top->addLayout(left, 1);
  top->addLayout(commands);
  auto* root = new QVBoxLayout(this);
  root->addLayout(top);
  // Of the two rows, only the channel table grows vertically.
  root->addWidget(InforGroupBox, 1);

  // Events.
  connect(ManualScoreButton, &QPushButton::clicked, this, [this] { Run([this] { ManualScoreButtonClick(); }); });
  connect(AutoEMGButton, &QPushButton::clicked, this, [this] { Run([this] { AutoEMGButtonClick(); }); });
  connect(AutoActButton, &QPushButton::clicked, this, [this] { Run([this] { AutoActButtonClick(); }); });
  connect(AutoRSPButton, &QPushButton::clicked, this, [this] { Run([this] { AutoRSPButtonClick(); }); });
  connect(AutoTempButton, &QPushButton::clicked, this, [this] { Run([this] { AutoTempButtonClick(); }); });
  // "Auto ECG" stays disabled and has no action.
  connect(FFTButton, &QPushButton::clicked, this, [this] { Run([this] { FFTButtonClick(); }); });
  connect(FractalButton, &QPushButton::clicked, this, [this] { Run([this] { FractalButtonClick(); }); });
  connect(FFTOKButton, &QPushButton::clicked, this, [this] { Run([this] { FFTOKButtonClick(); }); });
  // The activated signal fires only on a user's choice, not when code sets the index, so
  // WindowSizeComboBoxSelect runs only for user selections.
  connect(WindowSizeComboBox, &QComboBox::activated, this,
          [this](int) { Run([this] { WindowSizeComboBoxSelect(); }); });
  // Assigned directly rather than through a signal; Click already runs inside Run, so the handler
  // is covered by that same call.
  HighFrequencyUpDown->OnClick = [this] { HighFrequencyUpDownMouseUp(); };
  // The column and row are copied into the inner lambda, so it does not depend on the outer call's
  // arguments.
  connect(FileSG, &StringGrid::SelectCell, this,
          [this](int col, int row) { Run([this, col, row] { FileSGSelectCell(col, row); }); });
}

}  // namespace morvane
