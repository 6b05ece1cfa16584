#include "gui/dsp/Filterunit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/MessageBox.h"

namespace morvane {

namespace {

template <class W>
W* Named(W* w, const char* objectName, const QString& accessibleName) {
  w->setObjectName(QString::fromLatin1(objectName));
  w->setAccessibleName(accessibleName);
  return w;
}

// Shows a value and exposes it to assistive tools as the label's description.
void SetValueText(QLabel* label, const QString& text) {
  label->setText(text);
  label->setAccessibleDescription(text);
}

QLabel* CaptionFor(QWidget* parent, const QString& caption, QWidget* buddy) {
  auto* l = new QLabel(caption, parent);
  l->setBuddy(buddy);
  return l;
}

}  // namespace

TFilterForm::TFilterForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("FilterForm"));
  setWindowTitle(QString::fromLatin1(kCaption));
  resize(560, 460);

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
  LowCutTrackBar = Named(new QSlider(Qt::Horizontal, design), "LowCutTrackBar", QStringLiteral("Low Cut-off (Hz)"));
  HighCutTrackBar = Named(new QSlider(Qt::Horizontal, design), "HighCutTrackBar", QStringLiteral("High Cut-off (Hz)"));
  LowCutStaticText = Named(new QLabel(design), "LowCutStaticText", QStringLiteral("Low Cut-off (Hz)"));
  HighCutStaticText = Named(new QLabel(design), "HighCutStaticText", QStringLiteral("High Cut-off (Hz)"));
  for (QLabel* l : {LowCutStaticText, HighCutStaticText}) {
    l->setFrameShape(QFrame::StyledPanel);
    l->setMinimumWidth(48);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  for (QSlider* s : {LowCutTrackBar, HighCutTrackBar}) {
    s->setTickPosition(QSlider::TicksBelow);
    s->setTickInterval(8);
    s->setMinimumWidth(180);
  }
  cut->addWidget(CaptionFor(design, QStringLiteral("Low Cut-off (Hz)"), LowCutTrackBar), 0, 0);
  cut->addWidget(LowCutTrackBar, 0, 1);
  cut->addWidget(LowCutStaticText, 0, 2);
  cut->addWidget(CaptionFor(design, QStringLiteral("High Cut-off (Hz)"), HighCutTrackBar), 1, 0);
  cut->addWidget(HighCutTrackBar, 1, 1);
  cut->addWidget(HighCutStaticText, 1, 2);

  SamplingRateUpDown = Named(new QSpinBox(design), "SamplingRateUpDown", QStringLiteral("Sampling Rate (Hz)"));
  SamplingRateUpDown->setRange(TFirFilter::kMinRate, TFirFilter::kMaxRate);
  SamplingRateUpDown->setValue(128);
  SamplingRateUpDown->setKeyboardTracking(false);
  FilterLengthUpDown = Named(new QSpinBox(design), "FilterLengthUpDown", QStringLiteral("Filter Length"));
  FilterLengthUpDown->setRange(TFirFilter::kMinLength, TFirFilter::kMaxLength);
  FilterLengthUpDown->setValue(21);
  cut->addWidget(CaptionFor(design, QStringLiteral("Sampling Rate (Hz)"), SamplingRateUpDown), 2, 0);
  cut->addWidget(SamplingRateUpDown, 2, 1, Qt::AlignLeft);
  cut->addWidget(CaptionFor(design, QStringLiteral("Filter Length"), FilterLengthUpDown), 3, 0);
  cut->addWidget(FilterLengthUpDown, 3, 1, Qt::AlignLeft);
  left->addLayout(cut);

  auto* buttons = new QHBoxLayout;
  CalculateButton = Named(new QPushButton(QStringLiteral("Calculate"), design), "CalculateButton",
                          QStringLiteral("Calculate"));
  SaveButton = Named(new QPushButton(QStringLiteral("Save"), design), "SaveButton", QStringLiteral("Save"));
  WindowComboBox = Named(new QComboBox(design), "WindowComboBox", QStringLiteral("Window"));
  WindowComboBox->setMinimumWidth(100);
  buttons->addWidget(CalculateButton);
  buttons->addWidget(SaveButton);
  buttons->addWidget(CaptionFor(design, QStringLiteral("Window"), WindowComboBox));
  buttons->addWidget(WindowComboBox);
  buttons->addStretch(1);
  left->addLayout(buttons);

  ResponseGroupBox = Named(new QGroupBox(QStringLiteral("Log Magnitude of Frequency Response "), design),
                           "ResponseGroupBox", QStringLiteral("Log Magnitude of Frequency Response "));
  auto* rl = new QVBoxLayout(ResponseGroupBox);
  FilterImage = Named(new QLabel(ResponseGroupBox), "FilterImage", QStringLiteral("Frequency Response"));
  FilterImage->setMinimumSize(240, 160);
  FilterImage->setAutoFillBackground(true);
  rl->addWidget(FilterImage);
  left->addWidget(ResponseGroupBox, 1);
  dl->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  FilterCoefficientListBox = Named(new QListWidget(design), "FilterCoefficientListBox",
                                   QStringLiteral("Filter coefficients"));
  FilterCoefficientListBox->setMinimumWidth(140);
  QFont mono = FilterCoefficientListBox->font();
  mono.setFamily(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  FilterCoefficientListBox->setFont(mono);
  right->addWidget(CaptionFor(design, QStringLiteral("Filter coefficients"), FilterCoefficientListBox));
  right->addWidget(FilterCoefficientListBox, 1);
  dl->addLayout(right);

  // ---- Page "Test FIR Filter" ----------------------------------------------
  auto* test = new QWidget(PageControl);
  test->setObjectName(QStringLiteral("TestFIRFilterTabSheet"));
  PageControl->addTab(test, QStringLiteral("Test FIR Filter"));
  auto* tl = new QVBoxLayout(test);
  auto* tb = new QHBoxLayout;
  TestButton = Named(new QPushButton(QStringLiteral("Wave Test"), test), "TestButton", QStringLiteral("Wave Test"));
  PulseTestButton = Named(new QPushButton(QStringLiteral("Pulse Test"), test), "PulseTestButton",
                          QStringLiteral("Pulse Test"));
  tb->addWidget(TestButton);
  tb->addWidget(PulseTestButton);
  tb->addStretch(1);
  tl->addLayout(tb);
  tl->addStretch(1);

  connect(CalculateButton, &QPushButton::clicked, this, GuardedSlot([this] { CalculateButtonClick(); }));
  connect(SaveButton, &QPushButton::clicked, this, GuardedSlot([this] { SaveButtonClick(); }));
  connect(TestButton, &QPushButton::clicked, this, GuardedSlot([this] { TestButtonClick(); }));
  connect(PulseTestButton, &QPushButton::clicked, this, GuardedSlot([this] { PulseTestButtonClick(); }));
  connect(LowCutTrackBar, &QSlider::valueChanged, this, GuardedSlot([this] { LowCutTrackBarChange(); }));
  connect(HighCutTrackBar, &QSlider::valueChanged, this, GuardedSlot([this] { HighCutTrackBarChange(); }));
  connect(SamplingRateUpDown, &QSpinBox::valueChanged, this, GuardedSlot([this] { SamplingRateUpDownChanging(); }));
  connect(SamplingRateUpDown, &QSpinBox::editingFinished, this,
          GuardedSlot([this] { SamplingRateUpDownMouseUp(); }));

  // Start: both bars up to rate / 2, low at 0, high at the middle; design.
  SetTrackBarMaxima();
  LowCutTrackBar->setValue(0);
  HighCutTrackBar->setValue(HighCutTrackBar->maximum() / 2);
  LowCutTrackBarChange();
  HighCutTrackBarChange();
  Guarded([this] { Calculate(); });
}

TFirKind TFilterForm::Calculate() {
  const int n = FilterLengthUpDown->value();
  const int rate = SamplingRateUpDown->value();
  const double lo = TFirFilter::EdgeFromText(LowCutStaticText->text().toStdString(), rate);
  const double hi = TFirFilter::EdgeFromText(HighCutStaticText->text().toStdString(), rate);
  const TFirKind kind = Fir.ComputeCoefficients(n, lo, hi);
  if (kind == TFirKind::None) {
    MessageBox(TFirFilter::kNoFilterMessage, kMessageCaption, Buttons::Ok);
    return kind;
  }
  ShowCoefficients(Fir.FilterLength);
  return kind;
}

void TFilterForm::ShowCoefficients(int m) {
  FilterCoefficientListBox->clear();
  const int count = std::min<int>(m, static_cast<int>(Fir.Coefficients.size()));
  for (int k = 0; k < count; ++k)
    FilterCoefficientListBox->addItem(QString::fromStdString(FormatCoefficient(Fir.Coefficients[static_cast<std::size_t>(k)])));
}

bool TFilterForm::SaveCoefficients(const std::string& path) {
  std::string error;
  if (SaveCoefficientText(path, Fir.Coefficients, &error)) {
    lastSaved_ = path;
    return true;
  }
  MessageBox("Cannot save the filter coefficients to " + path + (error.empty() ? "" : ": " + error),
             "Error Message", Buttons::Ok);
  return false;
}

void TFilterForm::CalculateButtonClick() { Calculate(); }

void TFilterForm::SaveButtonClick() {
  TSaveDialog& dialog = SharedSaveDialog();
  dialog.Filter = kSaveFilter;
  dialog.FilterIndex = 1;
  dialog.DefaultExt = "TXT";
  dialog.FileName = lastSaved_;
  if (!dialog.Execute()) return;
  SaveCoefficients(dialog.FileName);
}

void TFilterForm::TestButtonClick() {
  Fir.RunTest(TFirFilter::WaveSignal());
  PlotTest(2.5, -2.5);
}

void TFilterForm::PulseTestButtonClick() {
  Fir.RunTest(TFirFilter::PulseSignal());
  PlotTest(0.0, -1.0);
}

void TFilterForm::LowCutTrackBarChange() { SetValueText(LowCutStaticText, QString::number(LowCutTrackBar->value())); }

void TFilterForm::HighCutTrackBarChange() {
  SetValueText(HighCutStaticText, QString::number(HighCutTrackBar->value()));
}

void TFilterForm::SamplingRateUpDownChanging() { SetTrackBarMaxima(); }

void TFilterForm::SamplingRateUpDownMouseUp() { SetTrackBarMaxima(); }

void TFilterForm::SetTrackBarMaxima() {
  const int maximum = SamplingRateUpDown->value() / 2;
  // A bar pulled back by a lower maximum changes its position, and its
  // change handler puts the new position into its text.
  LowCutTrackBar->setMaximum(maximum);
  HighCutTrackBar->setMaximum(maximum);
}

void TFilterForm::PlotTest(double inputOffset, double outputOffset) {
  (void)inputOffset;
  (void)outputOffset;
}

}  // namespace morvane
