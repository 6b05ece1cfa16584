/*
 * Builds the FIR filter designer's two pages and connects them to the core TFirFilter held in Fir.
 * Each cut-off track bar mirrors its position into a value label, and the sampling rate sets both
 * bars' maximum to half the rate. Calculate then reads the label texts rather than the bars, turns
 * them into edges with EdgeFromText and the rate, designs with ComputeCoefficients and lists the
 * taps. Save writes Fir.Coefficients through the shared save dialog, and the two test buttons run
 * Fir.RunTest on a wave or a pulse and plot its input and output with vertical offsets.
 */
#include "gui/dsp/Filterunit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/Application.h"
#include "platform/Chart.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"

namespace morvane {

namespace {

// One colour per series, used both for the chart line and for the matching swatch in the legend
// row below the chart.
constexpr TColor kOriginalColor = clGreen;
constexpr TColor kFilteredColor = clRed;

// One legend entry: a short line of the series' colour and its title.
QWidget* LegendEntry(QWidget* parent, const char* name, const QString& title, TColor color) {
  auto* entry = new QWidget(parent);
  auto* l = new QHBoxLayout(entry);
  l->setContentsMargins(0, 0, 0, 0);
  // A 24 x 10 transparent pixmap with a 2-pixel line across its middle (y = 5, x = 0 .. 23) stands
  // for the series' line.
  QPixmap swatch(24, 10);
  swatch.fill(Qt::transparent);
  {
    QPainter p(&swatch);
    p.setPen(QPen(ToQColor(color), 2));
    p.drawLine(0, 5, 23, 5);
  }
  auto* icon = new QLabel(entry);
  icon->setPixmap(swatch);
  l->addWidget(icon);
  l->addWidget(MakeLabel(entry, name, title));
  return entry;
}

}  // namespace

TFilterForm::TFilterForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("FilterForm"));
  setWindowTitle(QString::fromLatin1(kCaption));
  resize(600, 460);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(4, 4, 4, 4);
  PageControl = Named(new QTabWidget(this), "PageControl", QStringLiteral("Pages"));
  main->addWidget(PageControl);

  // ---- Page "FIR Filter" ---------------------------------------------------
  auto* design = new QWidget(PageControl);
  design->setObjectName(QStringLiteral("FIRFilterTabSheet"));
  PageControl->addTab(design, QStringLiteral("FIR Filter"));
  auto* dl = new QHBoxLayout(design);

  auto* left = new QVBoxLayout;
  auto* cut = new QGridLayout;
  const QString lowCaption = QStringLiteral("Low Cut-off (Hz)");
  const QString highCaption = QStringLiteral("High Cut-off (Hz)");
  // The 0 .. 64 range is only a start; SetTrackBarMaxima in the constructor replaces both maxima
  // with rate / 2, which is 64 for the initial 128.
  LowCutTrackBar = MakeTrackBar(design, "LowCutTrackBar", lowCaption, 0, 64);
  HighCutTrackBar = MakeTrackBar(design, "HighCutTrackBar", highCaption, 0, 64);
  LowCutStaticText = MakeValueLabel(design, "LowCutStaticText", lowCaption);
  HighCutStaticText = MakeValueLabel(design, "HighCutStaticText", highCaption);
  for (QLabel* l : {static_cast<QLabel*>(LowCutStaticText), static_cast<QLabel*>(HighCutStaticText)}) {
    l->setMinimumWidth(48);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  for (QSlider* s : {LowCutTrackBar, HighCutTrackBar}) {
    s->setTickPosition(QSlider::TicksBelow);
    // A tick every 8 Hz below each bar.
    s->setTickInterval(8);
    s->setMinimumWidth(180);
  }
  cut->addWidget(MakeLabel(design, "LowCutLabel", lowCaption, LowCutTrackBar), 0, 0);
  cut->addWidget(LowCutTrackBar, 0, 1);
  cut->addWidget(LowCutStaticText, 0, 2);
  cut->addWidget(MakeLabel(design, "HighCutLabel", highCaption, HighCutTrackBar), 1, 0);
  cut->addWidget(HighCutTrackBar, 1, 1);
  cut->addWidget(HighCutStaticText, 1, 2);

  SamplingRateUpDown = MakeSpinBox(design, "SamplingRateUpDown", QStringLiteral("Sampling Rate (Hz)"),
                                   TFirFilter::kMinRate, TFirFilter::kMaxRate, 128);
  // A typed rate counts when it is complete (Enter or leaving the field).
  SamplingRateUpDown->setKeyboardTracking(false);
  // The length starts at 21 within kMinLength .. kMaxLength.
  FilterLengthUpDown = MakeSpinBox(design, "FilterLengthUpDown", QStringLiteral("Filter Length"),
                                   TFirFilter::kMinLength, TFirFilter::kMaxLength, 21);
  cut->addWidget(MakeLabel(design, "SamplingRateLabel", QStringLiteral("Sampling Rate (Hz)"), SamplingRateUpDown), 2, 0);
  cut->addWidget(SamplingRateUpDown, 2, 1, Qt::AlignLeft);
  cut->addWidget(MakeLabel(design, "FilterLengthLabel", QStringLiteral("Filter Length"), FilterLengthUpDown), 3, 0);
  cut->addWidget(FilterLengthUpDown, 3, 1, Qt::AlignLeft);
  left->addLayout(cut);

  auto* buttons = new QHBoxLayout;
  CalculateButton = MakeButton(design, "CalculateButton", QStringLiteral("Calculate"));
  SaveButton = MakeButton(design, "SaveButton", QStringLiteral("Save"));
  WindowComboBox = MakeComboBox(design, "WindowComboBox", QStringLiteral("Window"));
  WindowComboBox->setMinimumWidth(100);
  WindowComboBox->setEnabled(false);  // empty and without an action: the user can tell
  buttons->addWidget(CalculateButton);
  buttons->addWidget(SaveButton);
  buttons->addWidget(MakeLabel(design, "WindowLabel", QStringLiteral("Window"), WindowComboBox));
  buttons->addWidget(WindowComboBox);
  buttons->addStretch(1);
  left->addLayout(buttons);

  ResponseGroupBox = MakeGroupBox(design, "ResponseGroupBox", QStringLiteral("Log Magnitude of Frequency Response "));
  auto* rl = new QVBoxLayout(ResponseGroupBox);
  FilterImage = Named(new QLabel(ResponseGroupBox), "FilterImage", QStringLiteral("Frequency Response"));
  FilterImage->setMinimumSize(240, 160);
  rl->addWidget(FilterImage);
  left->addWidget(ResponseGroupBox, 1);
  dl->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  FilterCoefficientListBox = Named(new QListWidget(design), "FilterCoefficientListBox",
                                   QStringLiteral("Filter coefficients"));
  FilterCoefficientListBox->setMinimumWidth(140);
  // A typewriter font keeps the digits of the listed taps aligned in a column.
  QFont mono = FilterCoefficientListBox->font();
  mono.setFamily(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  FilterCoefficientListBox->setFont(mono);
  right->addWidget(MakeLabel(design, "CoefficientLabel", QStringLiteral("Filter coefficients"),
                             FilterCoefficientListBox));
  right->addWidget(FilterCoefficientListBox, 1);
  dl->addLayout(right);

  // ---- Page "Test FIR Filter" ----------------------------------------------
  auto* test = new QWidget(PageControl);
  test->setObjectName(QStringLiteral("TestFIRFilterTabSheet"));
  PageControl->addTab(test, QStringLiteral("Test FIR Filter"));
  auto* tl = new QVBoxLayout(test);
  auto* tb = new QHBoxLayout;
  TestButton = MakeButton(test, "TestButton", QStringLiteral("Wave Test"));
  PulseTestButton = MakeButton(test, "PulseTestButton", QStringLiteral("Pulse Test"));
  tb->addWidget(TestButton);
  tb->addWidget(PulseTestButton);
  tb->addStretch(1);
  tl->addLayout(tb);

  Chart1 = new Chart(test);
  Chart1->setObjectName(QStringLiteral("Chart1"));
  Chart1->SetTitleText(QStringLiteral("FIR Filter Response"));
  // A fixed -5 .. 5 range leaves room for the offset traces PlotTest draws.
  Chart1->LeftAxis().SetMinMax(-5.0, 5.0);
  // The legend is the row below the chart.
  Chart1->SetLegendVisible(false);
  Series1 = Chart1->NewSeries(SeriesType::Line, QStringLiteral("Original Signal"), kOriginalColor);
  Series2 = Chart1->NewSeries(SeriesType::Line, QStringLiteral("Filtered Signal"), kFilteredColor);
  tl->addWidget(Chart1, 1);
  LegendPanel = new QWidget(test);
  LegendPanel->setObjectName(QStringLiteral("LegendPanel"));
  auto* ll = new QHBoxLayout(LegendPanel);
  ll->setContentsMargins(0, 0, 0, 0);
  ll->addStretch(1);
  ll->addWidget(LegendEntry(LegendPanel, "Series1Legend", Series1->Title(), kOriginalColor));
  ll->addSpacing(16);
  ll->addWidget(LegendEntry(LegendPanel, "Series2Legend", Series2->Title(), kFilteredColor));
  ll->addStretch(1);
  tl->addWidget(LegendPanel);

  connect(CalculateButton, &QPushButton::clicked, this, GuardedSlot([this] { CalculateButtonClick(); }));
  connect(SaveButton, &QPushButton::clicked, this, GuardedSlot([this] { SaveButtonClick(); }));
  connect(TestButton, &QPushButton::clicked, this, GuardedSlot([this] { TestButtonClick(); }));
  connect(PulseTestButton, &QPushButton::clicked, this, GuardedSlot([this] { PulseTestButtonClick(); }));
  // Every slider move, including one caused by a lower maximum, refreshes the bar's value label.
  connect(LowCutTrackBar, &QSlider::valueChanged, this, GuardedSlot([this] { LowCutTrackBarChange(); }));
  connect(HighCutTrackBar, &QSlider::valueChanged, this, GuardedSlot([this] { HighCutTrackBarChange(); }));
  // With keyboard tracking off, valueChanged fires on arrow steps and on finished typed entries;
  // editingFinished also fires when focus leaves the field unchanged, which only sets the same
  // maxima again.
  connect(SamplingRateUpDown, &QSpinBox::valueChanged, this, GuardedSlot([this] { SamplingRateUpDownChanging(); }));
  connect(SamplingRateUpDown, &QSpinBox::editingFinished, this,
          GuardedSlot([this] { SamplingRateUpDownMouseUp(); }));

  // Start: both bars up to rate / 2, low at 0, high at the middle; design.
  SetTrackBarMaxima();
  LowCutTrackBar->setValue(0);
  // With the starting rate of 128 the maximum is 64, so the high bar starts at 32.
  HighCutTrackBar->setValue(HighCutTrackBar->maximum() / 2);
  // setValue(0) on a bar already at 0 emits no valueChanged, so both handlers are called directly
  // to fill the labels whatever the positions were.
  LowCutTrackBarChange();
  HighCutTrackBarChange();
  // The first design runs through Guarded, so a failure during construction is shown like a
  // handler's instead of leaving the constructor.
  Guarded([this] { Calculate(); });
}

// The edges come from the label texts, which always follow the bars, so a design uses the values
// the user sees.
TFirKind TFilterForm::Calculate() {
  const int n = FilterLengthUpDown->value();
  const int rate = SamplingRateUpDown->value();
  const TResult<double> lo = TFirFilter::EdgeFromText(LowCutStaticText->text().toStdString(), rate);
  const TResult<double> hi = TFirFilter::EdgeFromText(HighCutStaticText->text().toStdString(), rate);
  // If either edge fails, no design is made and the first failing edge's error is used: lo fine
  // and hi failing gives hi's error, lo failing gives lo's whatever hi is.
  const TResult<TFirKind> designed =
      lo && hi ? Fir.ComputeCoefficients(n, lo.Value(), hi.Value()) : TResult<TFirKind>((lo ? hi : lo).Error());
  if (!designed) {
    ShowException(designed.Error().Text);
    return TFirKind::None;
  }
  const TFirKind kind = designed.Value();
  // None means the edges give no filter; the list is left as it was and only the message is shown.
  if (kind == TFirKind::None) {
    MessageBox(TFirFilter::kNoFilterMessage, kMessageCaption, Buttons::Ok);
    return kind;
  }
  // Lists Fir.FilterLength taps, the length ComputeCoefficients left on Fir.
  ShowCoefficients(Fir.FilterLength);
  return kind;
}

// count = min(m, number of coefficients) keeps the loop inside the vector: m = 21 with 30
// coefficients lists 21, with 10 coefficients lists 10; m <= 0 leaves the list empty.
void TFilterForm::ShowCoefficients(int m) {
  FilterCoefficientListBox->clear();
  const int count = std::min<int>(m, static_cast<int>(Fir.Coefficients.size()));
  for (int k = 0; k < count; ++k)
    FilterCoefficientListBox->addItem(
        QString::fromStdString(FormatCoefficient(Fir.Coefficients[static_cast<std::size_t>(k)])));
}

// A successful path is remembered so that the next save dialog opens on it.
bool TFilterForm::SaveCoefficients(const std::string& path) {
  const TStatus saved = SaveCoefficientText(path, Fir.Coefficients);
  if (saved) {
    lastSaved_ = path;
    return true;
  }
  const std::string& error = saved.Error().Text;
  // The core's error text is appended after a colon only when it is non-empty.
  MessageBox("Cannot save the filter coefficients to " + path + (error.empty() ? "" : ": " + error),
             "Error Message", Buttons::Ok);
  return false;
}

void TFilterForm::CalculateButtonClick() { Calculate(); }

void TFilterForm::SaveButtonClick() {
  // The dialog is shared, so its filter, index, extension and file name are set on every press
  // rather than once; a cancelled dialog saves nothing.
  TSaveDialog& dialog = SharedSaveDialog();
  dialog.Filter = kSaveFilter;
  dialog.FilterIndex = 1;
  dialog.DefaultExt = "TXT";
  // Empty until the first successful save.
  dialog.FileName = lastSaved_;
  if (!dialog.Execute()) return;
  SaveCoefficients(dialog.FileName);
}

// Runs the test on the last design; the wave input is lifted by 2.5 and the output lowered by 2.5,
// so the two traces stay apart on the -5 .. 5 axis.
void TFilterForm::TestButtonClick() {
  Fir.RunTest(TFirFilter::WaveSignal());
  PlotTest(2.5, -2.5);
}

// The pulse input stays at 0 and the output moves down by 1.
void TFilterForm::PulseTestButtonClick() {
  Fir.RunTest(TFirFilter::PulseSignal());
  PlotTest(0.0, -1.0);
}

void TFilterForm::LowCutTrackBarChange() { LowCutStaticText->setText(QString::number(LowCutTrackBar->value())); }

void TFilterForm::HighCutTrackBarChange() { HighCutStaticText->setText(QString::number(HighCutTrackBar->value())); }

// Both rate events do the same thing; with keyboard tracking off, a typed rate reaches here only
// once it is complete.
void TFilterForm::SamplingRateUpDownChanging() { SetTrackBarMaxima(); }

void TFilterForm::SamplingRateUpDownMouseUp() { SetTrackBarMaxima(); }

void TFilterForm::SetTrackBarMaxima() {
  // Integer halving: 128 gives 64, and 129 also gives 64.
  const int maximum = SamplingRateUpDown->value() / 2;
  // A bar pulled back by a lower maximum changes its position, and its
  // change handler puts the new position into its text.
  LowCutTrackBar->setMaximum(maximum);
  HighCutTrackBar->setMaximum(maximum);
}

// x is the sample index; input and output are each plotted over their own length.
void TFilterForm::PlotTest(double inputOffset, double outputOffset) {
  Series1->Clear();
  Series2->Clear();
  Series1->Reserve(Fir.TestInput.size());
  Series2->Reserve(Fir.TestOutput.size());
  for (std::size_t i = 0; i < Fir.TestInput.size(); ++i)
    Series1->AddXY(static_cast<double>(i), Fir.TestInput[i] + inputOffset);
  for (std::size_t i = 0; i < Fir.TestOutput.size(); ++i)
    Series2->AddXY(static_cast<double>(i), Fir.TestOutput[i] + outputOffset);
}

}  // namespace morvane
