/*
 * Builds the Butterworth test window and drives the core filter routines from it. The constructor
 * lays out one grid row of controls per filter kind from kRows, then the action buttons, the data
 * grid and two charts, and wires each button through GuardedSlot. CheckedKind and SettingsOf turn
 * the radio buttons and the checked kind's row into a TBWSettings. Initialize and Run pass it to
 * InitializeBWFilter on Filters, and Run then filters Data.Samples, which Test Data fills. Plot
 * draws at most kPlotted samples of a vector into a chart series.
 */
#include "gui/dsp/Butterworthfilterunit.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/Application.h"
#include "platform/Chart.h"
#include "platform/Controls.h"
#include "platform/Grid.h"

namespace morvane {

namespace {

// Sets both names and hands back the same pointer, so it can wrap a new expression inside an
// assignment.
template <class W>
W* NameControl(W* w, const QString& objectName, const QString& accessibleName) {
  w->setObjectName(objectName);
  w->setAccessibleName(accessibleName);
  return w;
}

// Two heading rows (sample rate, sample count) and one row per test component; TestDataButtonClick
// writes component c to row 1 + c.Number.
constexpr int kGridRows = 2 + TBWTestData::kComponentCount;

// One kind's caption, control-name prefix and starting values. Row k fills the control arrays at
// index k, and SettingsOf indexes them with static_cast<int>(kind), so the rows must stay in the
// order of TBWKind's values: low-pass, high-pass, band-pass, band-stop.
struct KindRow {
  const char* caption;
  const char* prefix;  // of the controls' object names
  int order;
  double low;   // "Low Cutoff (Hz)" field, < 0: none
  double high;  // "High Cutoff (Hz)" field, < 0: none
};
// A negative cut-off leaves that cell empty and its pointer null, so Low Pass has only the high
// field (30) and High Pass only the low one (20). Band Stop puts 52 in the low field and 48 in the
// high one, which SettingsOf reads as an upper edge of 52 and a lower edge of 48.
constexpr KindRow kRows[4] = {
    {"Low Pass", "LP", 8, -1, 30},
    {"High Pass", "HP", 8, 20, -1},
    {"Band Pass", "BP", 8, 0.3, 30},
    {"Band Stop", "BS", 12, 52, 48},
};

}  // namespace

TBWFilterForm::TBWFilterForm(QWidget* parent) : QWidget(parent, Qt::Window), RandomBelow(DefaultRandomBelow()) {
  setObjectName(QStringLiteral("BWFilterForm"));
  setWindowTitle(QStringLiteral("Butterworth Filter"));
  setFixedSize(kWidth, kHeight);

  auto* main = new QHBoxLayout(this);
  main->setContentsMargins(4, 4, 4, 4);

  auto* left = new QVBoxLayout;
  auto* grid = new QGridLayout;
  const char* headings[] = {"Filter", "Order", "Sample Rate", "Low Cutoff (Hz)", "High Cutoff (Hz)"};
  for (int c = 0; c < 5; ++c) grid->addWidget(new QLabel(QString::fromLatin1(headings[c]), this), 0, c);
  QRadioButton** radios[] = {&LowPassRadioButton, &HighPassRadioButton, &BandPassRadioButton, &BandStopRadioButton};
  const char* radioNames[] = {"LowPassRadioButton", "HighPassRadioButton", "BandPassRadioButton",
                              "BandStopRadioButton"};
  for (int k = 0; k < 4; ++k) {
    const KindRow& row = kRows[k];
    const QString caption = QString::fromLatin1(row.caption);
    const QString prefix = QString::fromLatin1(row.prefix);
    *radios[k] = MakeRadio(this, radioNames[k], caption);
    grid->addWidget(*radios[k], k + 1, 0);

    // The prefix keeps each row's control names apart, e.g. "BPOrderUpDown" and "BSOrderUpDown".
    const QByteArray orderName = (prefix + "OrderUpDown").toLatin1();
    // The order starts at the row's value (8, or 12 for band stop) and steps by 2 within 2 .. 16,
    // so the arrows keep it even.
    OrderUpDown[k] = MakeSpinBox(this, orderName.constData(), caption + " Order", 2, 16, row.order);
    OrderUpDown[k]->setSingleStep(2);
    grid->addWidget(OrderUpDown[k], k + 1, 1);

    const QByteArray rateName = (prefix + "RateUpDown").toLatin1();
    RateUpDown[k] = MakeSpinBox(this, rateName.constData(), caption + " Sample Rate", 100, 1000, 128);
    RateUpDown[k]->setSingleStep(100);
    grid->addWidget(RateUpDown[k], k + 1, 2);

    // Returns null without adding a cell when the kind lacks the field; headings[column] gives the
    // accessible name its column title, e.g. "Band Pass High Cutoff (Hz)".
    auto makeCutoff = [&](double value, const char* which, int column) -> QDoubleSpinBox* {
      if (value < 0) return nullptr;
      auto* e = NameControl(new QDoubleSpinBox(this), prefix + which + "CutoffEdit",
                      caption + " " + headings[column]);
      e->setRange(0.0, 100000.0);
      e->setDecimals(2);
      e->setValue(value);
      grid->addWidget(e, k + 1, column);
      return e;
    };
    LowCutoffEdit[k] = makeCutoff(row.low, "Low", 3);
    HighCutoffEdit[k] = makeCutoff(row.high, "High", 4);
  }
  // Radio buttons sharing this parent are exclusive, so checking band pass here makes it the only
  // checked kind at start.
  BandPassRadioButton->setChecked(true);
  left->addLayout(grid);

  auto* buttons = new QHBoxLayout;
  auto button = [&](const char* caption, const char* name) {
    auto* b = MakeButton(this, name, QString::fromLatin1(caption));
    buttons->addWidget(b);
    return b;
  };
  InitializeButton = button("Initialize", "InitializeButton");
  TestDataButton = button("Test Data", "TestDataButton");
  RunButton = button("Run", "RunButton");
  ClearDataButton = button("Clear Data", "ClearDataButton");
  left->addLayout(buttons);

  // Three columns: a label or component number, then the frequency, then the amplitude.
  DataGrid = NameControl(new StringGrid(3, kGridRows, this), QStringLiteral("DataGrid"), QStringLiteral("Test Data"));
  DataGrid->SetColWidth(0, 90);
  left->addWidget(DataGrid, 1);
  main->addLayout(left);

  // The chart panel: two charts of equal height.
  auto* charts = new QVBoxLayout;
  charts->setObjectName(QStringLiteral("ChartPanel"));
  // Each chart takes stretch 1 in the panel, which gives the two charts equal heights; the series
  // pointer is written through `series` so Plot can reach it later.
  auto makeChart = [&](const char* name, const QString& title, ChartSeries** series) {
    auto* c = new Chart(this);
    c->setObjectName(QString::fromLatin1(name));
    c->SetTitleText(title);
    c->SetLegendVisible(false);
    *series = c->NewSeries(SeriesType::FastLine, title, clBlue);
    charts->addWidget(c, 1);
    return c;
  };
  OriginalChart = makeChart("OriginalChart", QStringLiteral("Original EEG Data"), &OriginalSeries);
  FilteredChart = makeChart("FilteredChart", QStringLiteral("Filtered EEG Data"), &FilteredSeries);
  main->addLayout(charts, 1);

  connect(InitializeButton, &QPushButton::clicked, this, GuardedSlot([this] { InitializeButtonClick(); }));
  connect(TestDataButton, &QPushButton::clicked, this, GuardedSlot([this] { TestDataButtonClick(); }));
  connect(RunButton, &QPushButton::clicked, this, GuardedSlot([this] { RunButtonClick(); }));
  connect(ClearDataButton, &QPushButton::clicked, this, GuardedSlot([this] { ClearDataButtonClick(); }));
}

// Band pass is the fallback, returned whenever none of the other three radios is checked.
TBWKind TBWFilterForm::CheckedKind() const {
  if (LowPassRadioButton->isChecked()) return TBWKind::LowPass;
  if (HighPassRadioButton->isChecked()) return TBWKind::HighPass;
  if (BandStopRadioButton->isChecked()) return TBWKind::BandStop;
  return TBWKind::BandPass;
}

// Reads only the fields the kind has, so the null cut-off pointers left by the constructor are
// never touched: low-pass takes its high field as Cutoff1, high-pass its low field.
TBWSettings TBWFilterForm::SettingsOf(TBWKind kind) const {
  const int k = static_cast<int>(kind);
  TBWSettings s;
  s.Order = OrderUpDown[k]->value();
  s.SampleRate = RateUpDown[k]->value();
  switch (kind) {
    case TBWKind::LowPass: s.Cutoff1 = HighCutoffEdit[k]->value(); break;
    case TBWKind::HighPass: s.Cutoff1 = LowCutoffEdit[k]->value(); break;
    case TBWKind::BandPass:  // upper edge, lower edge
      s.Cutoff1 = HighCutoffEdit[k]->value();
      s.Cutoff2 = LowCutoffEdit[k]->value();
      break;
    case TBWKind::BandStop:  // the "Low Cutoff" column is taken as the upper edge
      s.Cutoff1 = LowCutoffEdit[k]->value();
      s.Cutoff2 = HighCutoffEdit[k]->value();
      break;
  }
  return s;
}

// A refused design is reported through ShowException; nothing else happens here.
void TBWFilterForm::InitializeButtonClick() {
  const TBWKind kind = CheckedKind();
  if (const TStatus initialized = InitializeBWFilter(Filters, kind, SettingsOf(kind)); !initialized)
    ShowException(initialized.Error().Text);
}

// Each press draws a new signal through RandomBelow and overwrites the grid rows and the upper
// chart; the filtered chart keeps its last curve.
void TBWFilterForm::TestDataButtonClick() {
  Data = MakeBWTestData(RandomBelow);
  DataGrid->SetCells(0, 0, "Sample Rate");
  DataGrid->SetCells(1, 0, QString::number(TBWTestData::kSampleRate));
  DataGrid->SetCells(0, 1, "N samples");
  DataGrid->SetCells(1, 1, QString::number(TBWTestData::kSampleCount));
  for (const TBWTestComponent& c : Data.Components) {
    const int row = 1 + c.Number;
    DataGrid->SetCells(0, row, QString::number(c.Number));
    DataGrid->SetCells(1, row, BWFrequencyText(c.Frequency));
    DataGrid->SetCells(2, row, BWAmplitudeText(c.Amplitude));
  }
  Plot(OriginalSeries, Data.Samples);
}

// Designs again from the current controls before filtering, so Run needs no earlier Initialize and
// always uses what is on screen; a refused design returns before the samples change.
void TBWFilterForm::RunButtonClick() {
  const TBWKind kind = CheckedKind();
  if (const TStatus initialized = InitializeBWFilter(Filters, kind, SettingsOf(kind)); !initialized) {
    ShowException(initialized.Error().Text);
    return;
  }
  // The filtered samples replace Data.Samples, so a second Run without Test Data filters the
  // already filtered signal again.
  RunBWFilter(Filters, kind, Data.Samples);
  Plot(FilteredSeries, Data.Samples);
}

// Only the grid is cleared; Data and both charts keep their contents.
void TBWFilterForm::ClearDataButtonClick() { DataGrid->Clear(); }

// Besides setFixedSize, this puts the window back to kWidth x kHeight whenever a resize reaches it
// at any other size.
void TBWFilterForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (size() != QSize(kWidth, kHeight)) resize(kWidth, kHeight);
}

// Clears the series first, then adds (i, samples[i]) for the first min(size, kPlotted) samples:
// 5000 samples give x = 0 .. 999, 300 give x = 0 .. 299.
void TBWFilterForm::Plot(ChartSeries* series, const std::vector<double>& samples) {
  series->Clear();
  const std::size_t n = std::min<std::size_t>(samples.size(), kPlotted);
  series->Reserve(n);
  for (std::size_t i = 0; i < n; ++i) series->AddXY(static_cast<double>(i), samples[i]);
}

}  // namespace morvane
