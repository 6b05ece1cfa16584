#include "gui/scoring/Scoringunit.h"

#include "core/analysis/HourlyTemperature.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/lists/ListTable.h"
#include "core/scoring/AutoScore.h"
#include "gui/app/Globals.h"
#include "gui/app/Mainunit.h"
#include "gui/scoring/HourlySummaryPanel.h"
#include "gui/scoring/ScoringTool.h"
#include "gui/scoring/Scoringconfigunit.h"
#include "core/common/DeferredSink.h"
#include "core/common/MemoryLimit.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/PassRunner.h"
#include "platform/Screen.h"
#include "core/common/Result.h"

namespace morvane {

namespace {


QString Q(const std::string& s) { return QString::fromStdString(s); }

void SetWidgetColors(QWidget* w, TColor background, std::optional<TColor> text) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, ToQColor(background));
  if (text) pal.setColor(QPalette::WindowText, ToQColor(*text));
  w->setAutoFillBackground(true);
  w->setPalette(pal);
}

void SetTextColor(QWidget* w, TColor text) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, ToQColor(text));
  w->setPalette(pal);
}

struct TNamedColor {
  TColor Color;
  const char* Name;
};
constexpr TNamedColor kStandardColors[] = {
    {clBlack, "Black"},   {clMaroon, "Maroon"}, {clGreen, "Green"},     {clOlive, "Olive"},
    {clNavy, "Navy"},     {clPurple, "Purple"}, {clTeal, "Teal"},       {clGray, "Gray"},
    {clSilver, "Silver"}, {clRed, "Red"},       {clLime, "Lime"},       {clYellow, "Yellow"},
    {clBlue, "Blue"},     {clFuchsia, "Fuchsia"}, {clAqua, "Aqua"},     {clWhite, "White"},
    {clMoneyGreen, "Money Green"}, {clSkyBlue, "Sky Blue"}, {clCream, "Cream"},
    {clMedGray, "Medium Gray"},
};

// One colour scheme of the window.
struct TColorScheme {
  TColor States[5];  // Colors 0 .. 4: unscored, Wake, NREMS, REMS, Undefined
  TColor KeyPanel, KeyPanelFont;
  TColor FFT, Background, Frame, MinorGrid;  // the major grid takes the frame colour
  TColor Labels, LabelFont;                  // segment and SEF labels, expanded panel
  TColor TextLabel;
};
constexpr TColorScheme kSchemes[3] = {
    {{clWhite, clRed, clGreen, clYellow, clGray}, clNavy, clWhite, clWhite, clNavy, clWhite, clGray,
     clNavy, clAqua, clAqua},
    {{clNavy, clRed, clGreen, clYellow, clBlue}, clSilver, clNavy, clNavy, clSilver, clBlack, clGray,
     clSilver, clAqua, clAqua},
    {{clBlack, clRed, clNavy, clFuchsia, clGray}, clCream, clBlack, clBlack, clCream, clBlack, clSilver,
     clCream, clBlue, clBlue},
};

template <class T>
std::size_t Count(std::int32_t n, const std::vector<T>& v) {
  return std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), v.size());
}

}  // namespace

// ---------------------------------------------------------------------------
// Hooks and colour box

TScoringToolHooks& ScoringToolHooks() {
  static TScoringToolHooks hooks;
  return hooks;
}

TColorBox::TColorBox(QWidget* parent) : QComboBox(parent) {
  setFocusPolicy(Qt::NoFocus);
  for (const TNamedColor& c : kStandardColors) {
    QPixmap swatch(16, 12);
    swatch.fill(ToQColor(c.Color));
    addItem(QIcon(swatch), QString::fromLatin1(c.Name), QVariant::fromValue<uint>(c.Color));
  }
}

TColor TColorBox::Selected() const {
  const QVariant v = currentData();
  return v.isValid() ? static_cast<TColor>(v.toUInt()) : clBlack;
}

void TColorBox::SetSelected(TColor color) {
  color &= 0xFFFFFF;
  int i = findData(QVariant::fromValue<uint>(color));
  if (i < 0) {
    QPixmap swatch(16, 12);
    swatch.fill(ToQColor(color));
    addItem(QIcon(swatch), QStringLiteral("$%1").arg(color, 8, 16, QLatin1Char('0')).toUpper(),
            QVariant::fromValue<uint>(color));
    i = count() - 1;
  }
  setCurrentIndex(i);
}

// ---------------------------------------------------------------------------
// Construction

TScoringForm::TScoringForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ScoringForm"));
  setWindowTitle(QStringLiteral("Score"));
  setAccessibleName(QStringLiteral("Score"));
  setFocusPolicy(Qt::StrongFocus);
  BuildControls();

  BuildRunner();
  Recording.SetMessageSink(&sink_);
  sink_.OnStatus = [](const std::string& text) {
    if (ScoringConfigForm) ScoringConfigForm->SetMessageText(text);
  };

  PageTrackBar->setMaximum(71);
  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setSingleShot(true);
  Timer->setInterval(1000);
  connect(Timer, &QTimer::timeout, this, [this] {
    if (PassRunning()) {
      Timer->start();  // laid out once the pass has ended
      return;
    }
    Guard([this] {
      LayoutViews();
      if (Recording.IsScoring()) DrawPage();
    }, false);
  });
  Timer->start();
  VideoTimer = new QTimer(this);
  VideoTimer->setObjectName(QStringLiteral("VideoTimer"));
  VideoTimer->setSingleShot(true);
  VideoTimer->setInterval(50);
  connect(VideoTimer, &QTimer::timeout, this, [this] { Guard([this] { SyncVideo(); }, false); });
  SetColorScheme(1);

  Recording.SetScreenWidth(ScreenWidth());
  SegmentTrackBar->setMaximum(Recording.PageSegments - 1);
  Points.reserve(32768);

  ConnectHandlers();
  ForwardToScoringWindows(this);
  qApp->installEventFilter(this);
}

TScoringForm::~TScoringForm() {
  if (qApp) qApp->removeEventFilter(this);
  // A pass still running ends (asked to stop) before the recording goes.
  delete Runner;
  Runner = nullptr;
  Recording.SetMessageSink(nullptr);
}

void TScoringForm::BuildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(BuildToolPanel());

  ClientPanel = Named(new QWidget(this), "ClientPanel", {});
  auto* client = new QVBoxLayout(ClientPanel);
  client->setContentsMargins(0, 0, 0, 0);
  client->setSpacing(0);

  ExpandedPanel = Named(new QWidget(ClientPanel), "ExpandedPanel", {});
  auto* expanded = new QHBoxLayout(ExpandedPanel);
  expanded->setContentsMargins(0, 0, 0, 0);
  expanded->setSpacing(0);
  ExpandedImagePanel = Named(new QWidget(ExpandedPanel), "ExpandedImagePanel", {});
  ExpandedImagePanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  ExpandedImage = Named(new TImage(ExpandedImagePanel), "ExpandedImage", QStringLiteral("Expanded view"));
  FFTImage = Named(new TImage(ExpandedImagePanel), "FFTImage", QStringLiteral("Spectra"));
  auto label = [this](const char* name) {
    auto* l = Named(new QLabel(ExpandedImagePanel), name, QString::fromLatin1(name));
    l->setAutoFillBackground(true);
    return l;
  };
  PSegmentLabel = label("PSegmentLabel");
  CSegmentLabel = label("CSegmentLabel");
  NSegmentLabel = label("NSegmentLabel");
  SEF50Label = label("SEF50Label");
  SEF75Label = label("SEF75Label");
  SEF90Label = label("SEF90Label");
  SEF95Label = label("SEF95Label");
  SEF50Label->setText(QStringLiteral("SEF50"));
  SEF75Label->setText(QStringLiteral("SEF75"));
  SEF90Label->setText(QStringLiteral("SEF90"));
  SEF95Label->setText(QStringLiteral("SEF95"));
  for (int i = 0; i < kChannelButtons; ++i) {
    auto* b = new QPushButton(ExpandedImagePanel);
    b->setObjectName(QStringLiteral("ChannelButton%1").arg(i));
    // The template's caption until a channel's label is put on it.
    b->setText(QStringLiteral("CB"));
    b->setAccessibleName(QStringLiteral("CB"));
    b->setFocusPolicy(Qt::NoFocus);
    b->hide();
    ChannelButtons[static_cast<std::size_t>(i)] = b;
  }
  expanded->addWidget(ExpandedImagePanel, 1);
  expanded->addWidget(BuildInfoPanel());
  client->addWidget(ExpandedPanel);

  CompressedPanel = Named(new QWidget(ClientPanel), "CompressedPanel", {});
  auto* compressed = new QVBoxLayout(CompressedPanel);
  compressed->setContentsMargins(0, 0, 0, 0);
  CompressedImage = Named(new TImage(CompressedPanel), "CompressedImage", QStringLiteral("Compressed view"));
  CompressedImage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  compressed->addWidget(CompressedImage);
  client->addWidget(CompressedPanel, 1);
  client->addWidget(BuildScorePanel());
  outer->addWidget(ClientPanel, 1);
}

QWidget* TScoringForm::BuildToolPanel() {
  ToolPanel = MakePanel(this, "ToolPanel");
  auto* row = new QHBoxLayout(ToolPanel);
  row->setContentsMargins(2, 2, 2, 2);

  Panel4 = MakePanel(ToolPanel, "Panel4");
  auto* p4 = new QHBoxLayout(Panel4);
  p4->setContentsMargins(2, 2, 2, 2);
  TimeButton = MakeButton(Panel4, "TimeButton", QStringLiteral("Elapse"), Qt::NoFocus);
  CurrentStaticText = MakeValueLabel(Panel4, "CurrentStaticText", QStringLiteral("Time"), {}, false);
  CurrentStaticText->setMinimumWidth(220);
  p4->addWidget(TimeButton);
  p4->addWidget(CurrentStaticText);
  row->addWidget(Panel4);

  KeyPanel = MakePanel(ToolPanel, "KeyPanel", QStringLiteral("   Keys:  "));
  auto* kp = new QHBoxLayout(KeyPanel);
  kp->setContentsMargins(2, 2, 2, 2);
  KeyPanelCaption = Named(new QLabel(QStringLiteral("   Keys:  "), KeyPanel), "KeyPanelCaption",
                          QStringLiteral("   Keys:  "));
  WakeLabel = Named(new QLabel(QStringLiteral("1- Wake"), KeyPanel), "WakeLabel", QStringLiteral("1- Wake"));
  NREMSLabel = Named(new QLabel(QStringLiteral("2- NREMS"), KeyPanel), "NREMSLabel", QStringLiteral("2- NREMS"));
  REMSLabel = Named(new QLabel(QStringLiteral("3-REMS"), KeyPanel), "REMSLabel", QStringLiteral("3-REMS"));
  kp->addWidget(KeyPanelCaption);
  kp->addWidget(WakeLabel);
  kp->addWidget(NREMSLabel);
  kp->addWidget(REMSLabel);
  row->addWidget(KeyPanel);

  StageBitBtn = MakeButton(ToolPanel, "StageBitBtn", QStringLiteral("Stage Plot"), Qt::NoFocus);
  EventButton = MakeButton(ToolPanel, "EventButton", QStringLiteral("Event Data"), Qt::NoFocus);
  row->addWidget(StageBitBtn);
  row->addWidget(EventButton);

  Panel1 = MakePanel(ToolPanel, "Panel1");
  auto* p1 = new QHBoxLayout(Panel1);
  p1->setContentsMargins(2, 2, 2, 2);
  NarrowRadioButton = MakeRadio(Panel1, "NarrowRadioButton", QStringLiteral("Narrow"), true, Qt::NoFocus);
  WideRadioButton = MakeRadio(Panel1, "WideRadioButton", QStringLiteral("Wide"), false, Qt::NoFocus);
  p1->addWidget(NarrowRadioButton);
  p1->addWidget(WideRadioButton);
  Panel1->setEnabled(false);
  row->addWidget(Panel1);

  Panel8 = MakePanel(ToolPanel, "Panel8", QStringLiteral("  Segment"));
  auto* p8 = new QHBoxLayout(Panel8);
  p8->setContentsMargins(2, 2, 2, 2);
  p8->addWidget(new QLabel(QStringLiteral("  Segment"), Panel8));
  TotalSegmentRadioButton = MakeRadio(Panel8, "TotalSegmentRadioButton", QStringLiteral("T"), false, Qt::NoFocus);
  HourSegmentRadioButton = MakeRadio(Panel8, "HourSegmentRadioButton", QStringLiteral("H"), true, Qt::NoFocus);
  p8->addWidget(TotalSegmentRadioButton);
  p8->addWidget(HourSegmentRadioButton);
  row->addWidget(Panel8);

  FFTCheckBox = MakeCheckBox(ToolPanel, "FFTCheckBox", QStringLiteral("FFT"), true, Qt::NoFocus);
  row->addWidget(FFTCheckBox);
  VideoOnBitBtn = MakePictureButton(ToolPanel, "VideoOnBitBtn", {}, QStringLiteral("Video"),
                                    QStyle::SP_MediaPlay, Qt::NoFocus);
  VideoOnBitBtn->setEnabled(false);
  row->addWidget(VideoOnBitBtn);
  CButton = MakeButton(ToolPanel, "CButton", QStringLiteral("CB"), Qt::NoFocus);
  CButton->hide();
  row->addStretch(1);
  return ToolPanel;
}

QWidget* TScoringForm::BuildInfoPanel() {
  InfoPanel = Named(new QWidget(ExpandedPanel), "InfoPanel", {});
  InfoPanel->setFixedWidth(300);
  auto* v = new QVBoxLayout(InfoPanel);
  v->setContentsMargins(0, 0, 0, 0);
  PageControl1 = Named(new QTabWidget(InfoPanel), "PageControl1", {});
  PageControl1->setFocusPolicy(Qt::NoFocus);
  v->addWidget(PageControl1);

  // "Channel List".
  ChannelListTabSheet = Named(new QWidget, "ChannelListTabSheet", QStringLiteral("Channel List"));
  auto* cl = new QGridLayout(ChannelListTabSheet);
  ChannelListBox = Named(new QListWidget(ChannelListTabSheet), "ChannelListBox", QStringLiteral("Channel List"));
  ChannelListBox->setFocusPolicy(Qt::ClickFocus);
  cl->addWidget(ChannelListBox, 0, 0, 1, 2);
  Panel6 = MakePanel(ChannelListTabSheet, "Panel6", QStringLiteral("Channel Label"));
  auto* p6 = new QHBoxLayout(Panel6);
  p6->addWidget(new QLabel(QStringLiteral("Channel Label"), Panel6));
  ChTypeRadioButton = MakeRadio(Panel6, "ChTypeRadioButton", QStringLiteral("Type"), true, Qt::NoFocus);
  ChNameRadioButton = MakeRadio(Panel6, "ChNameRadioButton", QStringLiteral("Name"), false, Qt::NoFocus);
  p6->addWidget(ChTypeRadioButton);
  p6->addWidget(ChNameRadioButton);
  cl->addWidget(Panel6, 1, 0, 1, 2);
  On = MakeButton(ChannelListTabSheet, "On", QStringLiteral("Show Ch"), Qt::NoFocus);
  Off = MakeButton(ChannelListTabSheet, "Off", QStringLiteral("Hide Ch"), Qt::NoFocus);
  FFTOnButton = MakeButton(ChannelListTabSheet, "FFTOnButton", QStringLiteral("Show FFT"), Qt::NoFocus);
  FFTOffButton = MakeButton(ChannelListTabSheet, "FFTOffButton", QStringLiteral("Hide FFT"), Qt::NoFocus);
  ZoomIn = MakePictureButton(ChannelListTabSheet, "ZoomIn", QStringLiteral("Ch"), QStringLiteral("Zoom In Ch"),
                             QStyle::SP_ArrowUp, Qt::NoFocus);
  ZoomOut = MakePictureButton(ChannelListTabSheet, "ZoomOut", QStringLiteral("Ch"),
                              QStringLiteral("Zoom Out Ch"), QStyle::SP_ArrowDown, Qt::NoFocus);
  ZoomInFFTBitBtn = MakePictureButton(ChannelListTabSheet, "ZoomInFFTBitBtn", QStringLiteral("FFT"),
                                      QStringLiteral("Zoom In FFT"), QStyle::SP_ArrowUp, Qt::NoFocus);
  ZoomOutFFTBitBtn = MakePictureButton(ChannelListTabSheet, "ZoomOutFFTBitBtn", QStringLiteral("FFT"),
                                       QStringLiteral("Zoom Out FFT"), QStyle::SP_ArrowDown, Qt::NoFocus);
  BitBtn1 = MakeButton(ChannelListTabSheet, "BitBtn1", QStringLiteral("++   Ch"), Qt::NoFocus);
  BitBtn4 = MakeButton(ChannelListTabSheet, "BitBtn4", QStringLiteral("--    Ch"), Qt::NoFocus);
  MoveUpBitBtn = MakePictureButton(ChannelListTabSheet, "MoveUpBitBtn", QStringLiteral("Ch"),
                                   QStringLiteral("Move Up Ch"), QStyle::SP_ArrowUp, Qt::NoFocus);
  MoveDownBitBtn = MakePictureButton(ChannelListTabSheet, "MoveDownBitBtn", QStringLiteral("Ch"),
                                     QStringLiteral("Move Down Ch"), QStyle::SP_ArrowDown, Qt::NoFocus);
  ShowSEFButton = MakeButton(ChannelListTabSheet, "ShowSEFButton", QStringLiteral("Show SEF"), Qt::NoFocus);
  HideSEFButton = MakeButton(ChannelListTabSheet, "HideSEFButton", QStringLiteral("Hide SEF"), Qt::NoFocus);
  QPushButton* pairs[][2] = {{On, Off},           {FFTOnButton, FFTOffButton}, {ZoomIn, ZoomOut},
                             {ZoomInFFTBitBtn, ZoomOutFFTBitBtn}, {BitBtn1, BitBtn4},
                             {MoveUpBitBtn, MoveDownBitBtn}, {ShowSEFButton, HideSEFButton}};
  int r = 2;
  for (auto& p : pairs) {
    cl->addWidget(p[0], r, 0);
    cl->addWidget(p[1], r, 1);
    ++r;
  }
  cl->addWidget(new QLabel(QStringLiteral("FFT Bins"), ChannelListTabSheet), r, 0);
  FFTBinsUpDown = MakeSpinBox(ChannelListTabSheet, "FFTBinsUpDown", QStringLiteral("FFT Bins"), 0, 81, 41);
  FFTBinsUpDown->setFocusPolicy(Qt::ClickFocus);
  FFTBinsEdit = FFTBinsUpDown->findChild<QLineEdit*>();
  if (FFTBinsEdit) Named(FFTBinsEdit, "FFTBinsEdit", QStringLiteral("FFT Bins"));
  cl->addWidget(FFTBinsUpDown, r, 1);
  PageControl1->addTab(ChannelListTabSheet, QStringLiteral("Channel List"));

  // "Summary".
  SummaryTabSheet = Named(new QWidget, "SummaryTabSheet", QStringLiteral("Summary"));
  auto* sv = new QVBoxLayout(SummaryTabSheet);
  SummaryPanel = new THourlySummaryPanel(this, SummaryTabSheet);
  sv->addWidget(SummaryPanel);
  MinuteRadioButton = SummaryPanel->MinuteRadioButton;
  PercentTimeRadioButton = SummaryPanel->PercentTimeRadioButton;
  SaveBitBtn = SummaryPanel->SaveBitBtn;
  CopyBitBtn = SummaryPanel->CopyBitBtn;
  SumSG = SummaryPanel->SumSG;
  PageControl1->addTab(SummaryTabSheet, QStringLiteral("Summary"));

  // "Video" (its tab is hidden).
  VideoTabSheet = Named(new QWidget, "VideoTabSheet", QStringLiteral("Video"));
  const int videoTab = PageControl1->addTab(VideoTabSheet, QStringLiteral("Video"));
  PageControl1->setTabVisible(videoTab, false);

  // "Color Options".
  ColorTabSheet = Named(new QWidget, "ColorTabSheet", QStringLiteral("Color Options"));
  auto* cg = new QGridLayout(ColorTabSheet);
  struct Box {
    TColorBox** Target;
    const char* Name;
    const char* Caption;
  };
  const Box boxes[] = {
      {&UnscoredColorBox, "UnscoredColorBox", "Unscored"}, {&WakeColorBox, "WakeColorBox", "Wake"},
      {&NREMSColorBox, "NREMSColorBox", "NREMS"},          {&REMSColorBox, "REMSColorBox", "REMS"},
      {&UndefinedColorBox, "UndefinedColorBox", "Undefined"}, {&FFTColorBox, "FFTColorBox", "FFT"},
      {&BackgroundColorBox, "BackgroundColorBox", "Background"}, {&FrameColorBox, "FrameColorBox", "Frame"},
      {&MajorGridColorBox, "MajorGridColorBox", "Major Grids"},
      {&MinorGridColorBox, "MinorGridColorBox", "Minor Grids"},
      {&VerticalBarColorBox, "VerticalBarColorBox", "Vertical Bar"},
      {&TextLabelColorBox, "TextLabelColorBox", "Text Label"},
  };
  int row = 0;
  for (const Box& b : boxes) {
    const QString caption = QString::fromLatin1(b.Caption);
    auto* l = new QLabel(caption, ColorTabSheet);
    *b.Target = Named(new TColorBox(ColorTabSheet), b.Name, caption);
    l->setBuddy(*b.Target);
    cg->addWidget(l, row, 0);
    cg->addWidget(*b.Target, row, 1);
    ++row;
  }
  Button1 = MakeButton(ColorTabSheet, "Button1", QStringLiteral("Option 1"), Qt::NoFocus);
  Button2 = MakeButton(ColorTabSheet, "Button2", QStringLiteral("Option 2"), Qt::NoFocus);
  Button3 = MakeButton(ColorTabSheet, "Button3", QStringLiteral("Option 3"), Qt::NoFocus);
  ColorOKButton = MakeButton(ColorTabSheet, "ColorOKButton", QStringLiteral("Change"), Qt::NoFocus);
  cg->addWidget(Button1, row, 0);
  cg->addWidget(Button2, row, 1);
  cg->addWidget(Button3, row + 1, 0);
  cg->addWidget(ColorOKButton, row + 1, 1);
  cg->setRowStretch(row + 2, 1);
  PageControl1->addTab(ColorTabSheet, QStringLiteral("Color Options"));
  return InfoPanel;
}

QWidget* TScoringForm::BuildScorePanel() {
  ScorePanel = MakePanel(ClientPanel, "ScorePanel");
  ScorePanel->setFixedHeight(64);
  auto* g = new QGridLayout(ScorePanel);
  g->setContentsMargins(4, 2, 4, 2);
  SegmentTrackBar = MakeTrackBar(ScorePanel, "SegmentTrackBar", QStringLiteral("Segment"), 0, 179, Qt::Horizontal,
                                 Qt::NoFocus);
  SegmentTrackBar->setSingleStep(1);
  PageTrackBar = MakeTrackBar(ScorePanel, "PageTrackBar", QStringLiteral("Page"), 0, 71, Qt::Horizontal, Qt::NoFocus);
  PageTrackBar->setTickPosition(QSlider::TicksBelow);
  PageTrackBar->setTickInterval(6);
  SegmentTrackBar->setEnabled(false);
  PageTrackBar->setEnabled(false);
  PlayBitBtn1 = MakePictureButton(ScorePanel, "PlayBitBtn1", {}, QStringLiteral("Play"), QStyle::SP_MediaPlay, Qt::NoFocus);
  PlayBitBtn2 = MakePictureButton(ScorePanel, "PlayBitBtn2", {}, QStringLiteral("Play"), QStyle::SP_MediaPlay, Qt::NoFocus);
  g->addWidget(SegmentTrackBar, 0, 0);
  g->addWidget(PlayBitBtn1, 0, 1);
  g->addWidget(PageTrackBar, 1, 0);
  g->addWidget(PlayBitBtn2, 1, 1);
  return ScorePanel;
}

void TScoringForm::ConnectHandlers() {
  auto click = [this](QAbstractButton* b, void (TScoringForm::*handler)(), bool takeFocus = true) {
    connect(b, &QAbstractButton::clicked, this, [this, handler, takeFocus] {
      Guard([this, handler] { (this->*handler)(); }, takeFocus);
    });
  };
  auto clickDo = [this](QAbstractButton* b, std::function<void()> f, bool takeFocus = true) {
    connect(b, &QAbstractButton::clicked, this, [this, f, takeFocus] { Guard(f, takeFocus); });
  };
  click(TimeButton, &TScoringForm::TimeButtonMouseUp);
  clickDo(StageBitBtn, [this] { if (ScoringToolHooks().ShowStagePlot) ScoringToolHooks().ShowStagePlot(*this); }, false);
  clickDo(EventButton, [this] { if (ScoringToolHooks().ShowEventList) ScoringToolHooks().ShowEventList(*this); }, false);
  click(VideoOnBitBtn, &TScoringForm::VideoOnBitBtnClick, false);
  click(On, &TScoringForm::OnClick);
  click(Off, &TScoringForm::OffClick);
  click(FFTOnButton, &TScoringForm::FFTOnButtonClick);
  click(FFTOffButton, &TScoringForm::FFTOffButtonClick);
  clickDo(ZoomIn, [this] { ZoomChannel(1.1); });
  clickDo(ZoomOut, [this] { ZoomChannel(0.9); });
  clickDo(BitBtn1, [this] { ZoomChannel(2.0); });
  clickDo(BitBtn4, [this] { ZoomChannel(0.5); });
  clickDo(MoveUpBitBtn, [this] { MoveChannel(2.0); });
  clickDo(MoveDownBitBtn, [this] { MoveChannel(-2.0); });
  clickDo(ZoomInFFTBitBtn, [this] { ZoomSpectra(1.1); });
  clickDo(ZoomOutFFTBitBtn, [this] { ZoomSpectra(0.9); });
  auto sefLabels = [this](bool visible) {
    for (QLabel* l : {SEF50Label, SEF75Label, SEF90Label, SEF95Label}) l->setVisible(visible);
  };
  clickDo(ShowSEFButton, [sefLabels] { sefLabels(true); }, false);
  clickDo(HideSEFButton, [sefLabels] { sefLabels(false); }, false);
  auto relayout = [this] {
    LayoutViews();
    DrawPage();
  };
  clickDo(ChTypeRadioButton, relayout);
  clickDo(ChNameRadioButton, relayout);
  clickDo(Button1, [this, relayout] { SetColorScheme(1); relayout(); });
  clickDo(Button2, [this, relayout] { SetColorScheme(2); relayout(); });
  clickDo(Button3, [this, relayout] { SetColorScheme(3); relayout(); });
  click(ColorOKButton, &TScoringForm::ColorOKButtonClick);
  clickDo(TotalSegmentRadioButton, [this] { UpdateSegmentLabels(); });
  clickDo(HourSegmentRadioButton, [this] { UpdateSegmentLabels(); });
  clickDo(FFTCheckBox, relayout);
  for (int i = 0; i < kChannelButtons; ++i)
    clickDo(ChannelButtons[static_cast<std::size_t>(i)], [this, i] { CButtonClick(i); });

  connect(SegmentTrackBar, &QSlider::valueChanged, this,
          [this] { Guard([this] { SegmentTrackBarChange(); }, false); });
  connect(PageTrackBar, &QSlider::valueChanged, this,
          [this] { Guard([this] { PageTrackBarChange(); }, false); });
  connect(ChannelListBox, &QListWidget::itemClicked, this,
          [this] { Guard([this] { ChannelListBoxMouseUp(); }); });
  connect(FFTBinsUpDown, &QSpinBox::valueChanged, this,
          [this] { Guard([this] { FFTBinsUpDownChange(); }, false); });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
    Guard([this, index] {
      if (PageControl1->widget(index) == SummaryTabSheet) ShowSummary();
    }, false);
  });
  connect(ExpandedImage, &TImage::DoubleClicked, this, [this] { Guard([this] { ExpandedImageDblClick(); }, false); });
  connect(ExpandedImage, &TImage::Clicked, this, [this] { TakeFocus(); });
  connect(CompressedImage, &TImage::Clicked, this, [this] { TakeFocus(); });
}

void TScoringForm::Guard(const std::function<void()>& f, bool takeFocus) {
  // While a pass runs it holds the recording: the window's commands wait
  // (the runner holds the user's input back; this catches what comes
  // another way, such as an action of an assistive tool).
  if (PassRunning()) return;
  Guarded(f);
  if (takeFocus) TakeFocus();
}

void TScoringForm::TakeFocus() { setFocus(Qt::OtherFocusReason); }

TScoringForm* CreateScoringWindow(QMdiArea* area) {
  auto* form = new TScoringForm;
  if (area) {
    QMdiSubWindow* sub = area->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->showMaximized();
  } else {
    form->setAttribute(Qt::WA_DeleteOnClose);
  }
  ScoringForm = form;
  return form;
}

// ---------------------------------------------------------------------------
// Open routine

bool TScoringForm::OpenRecording() {
  if (RunningPasses() > 0) {
    // The running pass works on an open recording; nothing is opened or
    // closed under it. A window that holds no recording yet goes again.
    MessageBox(kWaitForPass, kMessageCaption, Buttons::Ok);
    if (!Recording.IsOpen()) CloseWindow();
    return false;
  }
  TOpenDialog& dialog = SharedOpenDialog();
  dialog.DefaultExt = "odf";
  dialog.Filter = "Config file (*.odf)|*.odf";
  dialog.FilterIndex = 1;
  VideoOnBitBtn->setEnabled(false);
  if (!dialog.Execute()) {
    CloseWindow();
    return false;
  }
  if (OpenRecordingFile(dialog.FileName)) return true;
  // The reason has been told; a window left without a recording goes, as
  // after a cancelled dialog.
  if (!Recording.IsOpen()) CloseWindow();
  return false;
}

bool TScoringForm::OpenRecordingFile(const std::string& path) {
  if (RunningPasses() > 0) {
    MessageBox(kWaitForPass, kMessageCaption, Buttons::Ok);
    return false;
  }
  if (Recording.IsOpen()) emit RecordingClosing();
  ResetViews();
  TScoringConfigForm* config = ScoringConfigForm.data();
  TOpenRecording::TOpenSteps steps;
  steps.HeadersRead = [config, &path] {
    if (!config) return;
    config->ShowFileInfo(path);
    config->ShowChannels();
    config->ApplyFFTOptions();
    config->show();
    config->raise();
  };
  if (config) steps.ScoreWindowSeconds = [config] { return config->ScoreWindowSeconds(); };

  const TOpenRecording::OpenResult result = Recording.OpenRecording(path, steps);
  if (result != TOpenRecording::OpenResult::Opened) {
    setWindowTitle(QStringLiteral("Score"));
    TimeLabelText();
    return false;
  }
  AfterRecordingOpened();
  LoadEventFile(path);
  setWindowTitle(QStringLiteral("Score -- ") + Q(path));
  if (MainForm && !MainForm->FrameCaption.empty()) MainForm->setWindowTitle(Q(MainForm->FrameCaption));
  TimeLabelText();
  return true;
}

TEventLoad TScoringForm::LoadEventFile(const std::string& recordingPath) {
  const TEventLoad load = Stimulation.LoadEventFile(CompanionPath(recordingPath, ".EVE"));
  if (load.Outcome == TEventLoad::Status::Refused) MessageBox(load.Message, kMessageCaption, Buttons::Ok);
  if (load.Loaded() && ScoringToolHooks().EventFileLoaded) ScoringToolHooks().EventFileLoaded(Stimulation);
  return load;
}

void TScoringForm::AfterRecordingOpened() {
  ShowSpectrumFileState();
  VideoOnBitBtn->setEnabled(Recording.VideoAvailable);
  emit RecordingOpened();  // the summary panel and the score configuration fill themselves
}

void TScoringForm::ShowSpectrumFileState() {
  if (!Recording.SpectraOpen) return;
  // The bins control follows the last channel of the spectrum file.
  const TFileConfig& fft = Recording.FFTFileConfig;
  for (std::size_t i = 0; i < Count(fft.Info.ADCount, fft.ADChannels); ++i) {
    if (!fft.ADChannels[i].FFTEnabled) continue;
    const QSignalBlocker block(FFTBinsUpDown);
    // A new range lays out the whole tool panel again (the spin box's width
    // follows it): set only when it changes.
    const int high = std::max(0, fft.ADChannels[i].FFTHighBin);
    if (FFTBinsUpDown->maximum() != high) FFTBinsUpDown->setMaximum(high);
    FFTBinsUpDown->setValue(std::min(41, FFTBinsUpDown->maximum()));
  }
}

void TScoringForm::ResetViews() {
  SegmentTrackBar->setEnabled(false);
  PageTrackBar->setEnabled(false);
  ChannelListBox->clear();
  for (QPushButton* b : ChannelButtons) b->hide();
  InvalidateEnvelopes();
  if (layoutDone_) LayoutViews();
}

// ---------------------------------------------------------------------------
// Score window and scoring run

bool TScoringForm::SetScoreWindow(std::int64_t startSeconds, std::int64_t endSeconds) {
  std::string error;
  if (Recording.SetScoreWindow(startSeconds, endSeconds, &error)) return true;
  MessageBox(error.empty() ? std::string("The score window was not changed") : error, kMessageCaption,
             Buttons::Ok);
  return false;
}

bool TScoringForm::StartManualScoring(std::int64_t startSeconds, std::int64_t endSeconds) {
  std::string error;
  bool started = false;
  WithPageMemory([&] { started = Recording.StartManualScoring(startSeconds, endSeconds, &error); });
  if (!started) {
    if (!error.empty()) MessageBox(error, kMessageCaption, Buttons::Ok);
    return false;
  }
  return WithPageMemory([this] { AfterScoringStarted(); }) && Recording.IsScoring();
}

bool TScoringForm::StartScoring() {
  bool started = false;
  WithPageMemory([&] { started = Recording.StartScoring(); });
  if (!started) return false;
  return WithPageMemory([this] { AfterScoringStarted(); }) && Recording.IsScoring();
}

void TScoringForm::AfterScoringStarted() {
  // Analog-output and digital-input channels are never drawn: their rows are
  // marked hidden so that the rows and buttons match the views.
  TFileConfig& fc = Recording.FileConfig;
  for (std::size_t r = 0; r < Count(fc.Info.ChannelTotal, fc.ChanConfigs); ++r) {
    TChanConfig& e = fc.ChanConfigs[r];
    if (e.Kind == ChannelKind::AnalogOut || e.Kind == ChannelKind::DigitalIn) e.Visible = 0;
  }
  fc.CountVisibleChannels();
  SegmentTrackBar->setMaximum(std::max(0, Recording.PageSegments - 1));
  PageTrackBar->setMaximum(std::max(0, Recording.LastPage()));
  SetBarsQuietly();
  SegmentTrackBar->setEnabled(true);
  PageTrackBar->setEnabled(true);
  RebuildChannelList();
  LayoutViews();
  ReadPageSpectra();
  DrawPage();
  UpdateSegmentLabels();
  TimeLabelText();
  if (ScoringToolHooks().FocusSetChannels) ScoringToolHooks().FocusSetChannels(*this, fc.Info.ADTotal);
  emit PagesLoaded();
  emit CurrentSegmentChanged(Recording.CurrentSegment);
  TakeFocus();
}

void TScoringForm::LoadPages() {
  Recording.LoadPages();
  InvalidateEnvelopes();
  // The stored spectra follow the pages; the caller's DrawPage shows them.
  if (Recording.SpectrumFile.IsOpen()) morvane::ReadPageSpectra(Recording);
  emit PagesLoaded();
}

void TScoringForm::ChannelsChanged() {
  RebuildChannelList();
  LayoutViews();
  if (Recording.IsScoring()) {
    LoadPages();
    DrawPage();
  }
  PlaceChannelButtons();
}

void TScoringForm::RebuildChannelList() {
  const TFileConfig& fc = Recording.FileConfig;
  ChannelListBox->clear();
  for (std::size_t r = 0; r < Count(fc.Info.ChannelTotal, fc.ChanConfigs); ++r) {
    const TChanConfig& e = fc.ChanConfigs[r];
    QString text;
    const std::size_t index = static_cast<std::size_t>(std::max(e.Index, 0));
    switch (e.Kind) {
      case ChannelKind::AnalogIn:
        if (index < fc.ADChannels.size()) text = Q(fc.ADChannels[index].TypeNameText());
        break;
      case ChannelKind::DigitalOut:
        if (index < fc.DOChannels.size()) text = Q(fc.DOChannels[index].LabelText());
        break;
      case ChannelKind::AnalogOut: text = QStringLiteral("DA %1").arg(e.Index + 1); break;
      default: text = QStringLiteral("DI %1").arg(e.Index + 1); break;
    }
    ChannelListBox->addItem(text);
    if (r < ChannelButtons.size()) {
      ChannelButtons[r]->setText(text);
      ChannelButtons[r]->setAccessibleName(text);
    }
  }
  if (ChannelListBox->count() > 0) ChannelListBox->setCurrentRow(0);
}

// ---------------------------------------------------------------------------
// Keys

std::optional<TScoringForm::TKey> TScoringForm::MapScoringKey(int qtKey, Qt::KeyboardModifiers modifiers) {
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  switch (qtKey) {
    case Qt::Key_1: return TKey::State1;
    case Qt::Key_2: return TKey::State2;
    case Qt::Key_3: return TKey::State3;
    case Qt::Key_4: return TKey::State4;
    case Qt::Key_7: return TKey::State7;
    case Qt::Key_8: return TKey::State8;
    case Qt::Key_9: return TKey::State9;
    case Qt::Key_Space: return TKey::Space;
    case Qt::Key_F: return TKey::F;
    case Qt::Key_B: return TKey::B;
    case Qt::Key_Left: return TKey::Left;
    case Qt::Key_Right: return TKey::Right;
    case Qt::Key_Asterisk: return keypad ? TKey::KeypadMultiply : TKey::Other;
    case Qt::Key_Plus: return keypad ? TKey::KeypadPlus : TKey::Other;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_unknown:
      return std::nullopt;
    default:
      return TKey::Other;
  }
}

bool TScoringForm::IsEditableTextField(const QWidget* w) {
  for (; w; w = w->parentWidget()) {
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return !e->isReadOnly() && e->isEnabled();
    if (auto* s = qobject_cast<const QAbstractSpinBox*>(w)) return !s->isReadOnly() && s->isEnabled();
    if (auto* t = qobject_cast<const QTextEdit*>(w)) return !t->isReadOnly();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return !p->isReadOnly();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->isEditable();
    if (w->isWindow()) break;
    // A text field's viewport or inner widgets ask their owner.
    if (!qobject_cast<const QAbstractScrollArea*>(w->parentWidget()) &&
        !qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) &&
        !qobject_cast<const QComboBox*>(w->parentWidget()))
      break;
  }
  return false;
}

bool TScoringForm::FormKeyDown(int qtKey, Qt::KeyboardModifiers modifiers) {
  const std::optional<TKey> key = MapScoringKey(qtKey, modifiers);
  if (!key) return false;
  if (PassRunning()) return true;  // the pass holds the recording: the key does nothing
  Guarded([this, &key] { HandleScoringKey(*key); });
  return *key != TKey::Other;
}

bool TScoringForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || closing_) return false;
  auto* receiver = qobject_cast<QWidget*>(watched);
  if (!receiver || (receiver != this && !isAncestorOf(receiver))) return false;
  // A key reaches the handler once: at the widget that receives it first (the
  // focus widget, or the window itself when the focus lies elsewhere), not
  // again while it travels up to the parents.
  QWidget* focus = QApplication::focusWidget();
  const bool focusInside = focus && (focus == this || isAncestorOf(focus));
  if (receiver != (focusInside ? focus : this)) return false;
  if (IsEditableTextField(focusInside ? focus : receiver)) return false;
  auto* ke = static_cast<QKeyEvent*>(event);
  return FormKeyDown(ke->key(), ke->modifiers());
}

void TScoringForm::HandleScoringKey(TKey key) {
  WithPageMemory([this, key] {
    const TOpenRecording::TKeyOutcome out = Recording.PressKey(key);
    if (!out.Acted) return;
    if (out.PageLoaded) InvalidateEnvelopes();
    ApplyOutcome(out);
  });
}

std::int64_t TScoringForm::PageStartSegment() const {
  const std::int32_t loaded = Recording.LoadedPageStart();
  return loaded >= 0 ? loaded : static_cast<std::int64_t>(Recording.CurrentPage()) * Recording.PageSegments;
}

void TScoringForm::DrawCursorAt(TColor color) {
  const std::int64_t start = PageStartSegment();
  const std::int64_t c = Recording.CurrentSegment;
  if (Recording.LoadedPageStart() < 0 || c < start || c >= start + Recording.PageSegments) return;
  DrawCursorCell(static_cast<int>(c - start), color);
  DrawSegmentColumn(c, StateColor(c));
}

void TScoringForm::ApplyOutcome(const TOpenRecording::TKeyOutcome& out) {
  if (out.PageLoaded) {
    LayoutViews();
    ReadPageSpectra();
    DrawPage();
  } else {
    const std::int64_t start = PageStartSegment();
    if (out.OldCursorCell >= 0) {
      DrawCursorCell(out.OldCursorCell, BackgroundColorBox->Selected());
      DrawSegmentColumn(start + out.OldCursorCell, StateColor(start + out.OldCursorCell));
    }
    if (out.FirstCell >= 0) {
      for (int cell = out.FirstCell; cell < out.EndCell; ++cell)
        if (cell != out.OldCursorCell) DrawSegmentColumn(start + cell, StateColor(start + cell));
    }
    DrawCursorAt(VerticalBarColorBox->Selected());
    DrawExpandedView();
    DrawSpectra();
  }
  UpdateSegmentLabels();
  SetBarsQuietly();
  TimeLabelText();
  if (out.SummaryChanged) emit SummaryChanged();
  if (out.PageLoaded) emit PagesLoaded();
  emit CurrentSegmentChanged(Recording.CurrentSegment);
}

void TScoringForm::SetBarsQuietly() {
  barsQuiet_ = true;
  SegmentTrackBar->setValue(Recording.CursorCell);
  PageTrackBar->setValue(Recording.CurrentPage());
  barsQuiet_ = false;
}

// ---------------------------------------------------------------------------
// Track bars and channel controls

void TScoringForm::SegmentTrackBarChange() {
  // Tool windows (focus view, HRV, EMG, correlation) follow the move through
  // the "current segment changed" signal ApplyOutcome emits.
  if (barsQuiet_ || !SegmentTrackBar->isEnabled() || !Recording.IsScoring()) return;
  const TOpenRecording::TKeyOutcome out = Recording.MoveToCell(SegmentTrackBar->value());
  if (out.Acted) ApplyOutcome(out);
}

void TScoringForm::PageTrackBarChange() {
  if (barsQuiet_ || !PageTrackBar->isEnabled() || !Recording.IsScoring()) return;
  const TOpenRecording::TKeyOutcome out = Recording.MoveToPage(PageTrackBar->value());
  if (!out.Acted) return;
  InvalidateEnvelopes();
  ApplyOutcome(out);
}

void TScoringForm::ChannelListBoxMouseUp() {
  const int row = ChannelListBox->currentRow();
  if (row < 0 || !Recording.SelectChannel(row)) return;
  if (Recording.SelectedClass != ChannelKind::AnalogIn) return;
  const TFileConfig& fft = Recording.FFTFileConfig;
  const std::size_t i = static_cast<std::size_t>(Recording.SelectedIndex);
  const QSignalBlocker block(FFTBinsUpDown);
  if (i < Count(fft.Info.ADCount, fft.ADChannels) && fft.ADChannels[i].FFTEnabled) {
    FFTBinsUpDown->setMaximum(std::max(0, fft.ADChannels[i].FFTHighBin));
    FFTBinsUpDown->setValue(fft.ADChannels[i].FFTBinsDrawn);
    FFTBinsUpDown->setEnabled(true);
  } else {
    FFTBinsUpDown->setValue(0);
    FFTBinsUpDown->setEnabled(false);
  }
}

void TScoringForm::CButtonClick(int channel) {
  const TFileConfig& fc = Recording.FileConfig;
  if (channel < 0 || static_cast<std::size_t>(channel) >= Count(fc.Info.ADTotal, fc.ADChannels)) return;
  if (!Recording.SelectChannel(channel)) return;
  {
    const QSignalBlocker block(ChannelListBox);
    ChannelListBox->setCurrentRow(channel);
  }
  const int cell = Recording.CurrentSegment % std::max(Recording.PageSegments, 1);
  TScoringToolHooks& hooks = ScoringToolHooks();
  switch (fc.ADChannels[static_cast<std::size_t>(channel)].ChannelType) {
    case ChannelTypeId::ECG:
      if (hooks.ShowHRV) hooks.ShowHRV(*this, channel, cell);
      break;
    case ChannelTypeId::RSP:
      if (hooks.ShowRespiration) hooks.ShowRespiration(*this, channel);
      break;
    case ChannelTypeId::EMG:
      if (hooks.ShowEMG) hooks.ShowEMG(*this, channel);
      break;
    default: break;
  }
}

void TScoringForm::ExpandedImageDblClick() {
  TScoringToolHooks& hooks = ScoringToolHooks();
  if (!hooks.ShowFocusView) return;
  hooks.ShowFocusView(*this, Recording.CurrentSegment % std::max(Recording.PageSegments, 1));
  Recording.FocusShown = true;
}

void TScoringForm::ShowChannel(bool visible) {
  TFileConfig& fc = Recording.FileConfig;
  const int row = Recording.SelectedRow;
  const std::size_t index = static_cast<std::size_t>(std::max(Recording.SelectedIndex, 0));
  if (row < 0 || static_cast<std::size_t>(row) >= Count(fc.Info.ChannelTotal, fc.ChanConfigs)) return;
  const std::uint8_t flag = visible ? 1 : 0;
  if (Recording.SelectedClass == ChannelKind::AnalogIn && index < fc.ADChannels.size()) {
    fc.ADChannels[index].Visible = flag;
  } else if (Recording.SelectedClass == ChannelKind::DigitalOut && index < fc.DOChannels.size()) {
    fc.DOChannels[index].Visible = flag;
  } else {
    return;  // analog-output and digital-input channels are not drawn
  }
  fc.ChanConfigs[static_cast<std::size_t>(row)].Visible = flag;
  fc.CountVisibleChannels();
  LayoutViews();
  DrawPage();
  if (ScoringToolHooks().FocusSetChannels) ScoringToolHooks().FocusSetChannels(*this, fc.Info.ADTotal);
}

void TScoringForm::OnClick() { ShowChannel(true); }
void TScoringForm::OffClick() { ShowChannel(false); }

void TScoringForm::ZoomChannel(double factor) {
  TFileConfig& fc = Recording.FileConfig;
  const std::size_t row = static_cast<std::size_t>(std::max(Recording.SelectedRow, 0));
  if (Recording.SelectedClass != ChannelKind::AnalogIn || row >= Count(fc.Info.ADTotal, fc.ADChannels)) return;
  fc.ADChannels[row].DisplayGain = static_cast<float>(fc.ADChannels[row].DisplayGain * factor);
  LayoutViews();
  DrawPage();
}

void TScoringForm::MoveChannel(double pixels) {
  TFileConfig& fc = Recording.FileConfig;
  if (Recording.SelectedClass == ChannelKind::AnalogIn) {
    const std::size_t row = static_cast<std::size_t>(std::max(Recording.SelectedRow, 0));
    if (row >= Count(fc.Info.ADTotal, fc.ADChannels)) return;
    fc.ADChannels[row].DisplayOffset = static_cast<float>(fc.ADChannels[row].DisplayOffset + pixels);
  } else if (Recording.SelectedClass == ChannelKind::DigitalOut) {
    const std::size_t i = static_cast<std::size_t>(std::max(Recording.SelectedIndex, 0));
    if (i >= fc.DOChannels.size()) return;
    fc.DOChannels[i].DisplayOffset = static_cast<float>(fc.DOChannels[i].DisplayOffset + pixels);
  } else {
    return;
  }
  LayoutViews();
  DrawPage();
}

void TScoringForm::FFTOnButtonClick() {
  const int row = ChannelListBox->currentRow();
  const TFileConfig& fc = Recording.FileConfig;
  TFileConfig& fft = Recording.FFTFileConfig;
  if (row < 0 || static_cast<std::size_t>(row) >= Count(fc.Info.ChannelTotal, fc.ChanConfigs)) return;
  const TChanConfig& e = fc.ChanConfigs[static_cast<std::size_t>(row)];
  const std::size_t i = static_cast<std::size_t>(std::max(e.Index, 0));
  if (e.Kind != ChannelKind::AnalogIn || i >= Count(fft.Info.ADCount, fft.ADChannels)) return;
  fft.ADChannels[i].ShowSpectrum = 1;
  DrawSpectra();
}

void TScoringForm::FFTOffButtonClick() {
  TFileConfig& fft = Recording.FFTFileConfig;
  const std::size_t row = static_cast<std::size_t>(std::max(Recording.SelectedRow, 0));
  if (Recording.SelectedClass != ChannelKind::AnalogIn || row >= Count(fft.Info.ADCount, fft.ADChannels)) return;
  fft.ADChannels[row].ShowSpectrum = 0;
  DrawSpectra();
}

void TScoringForm::ZoomSpectra(double factor) {
  TFileConfig& fft = Recording.FFTFileConfig;
  for (std::size_t i = 0; i < Count(fft.Info.ADCount, fft.ADChannels); ++i)
    fft.ADChannels[i].SpectrumGain = static_cast<float>(fft.ADChannels[i].SpectrumGain * factor);
  DrawSpectra();
}

void TScoringForm::FFTBinsUpDownChange() {
  TFileConfig& fft = Recording.FFTFileConfig;
  const std::size_t row = static_cast<std::size_t>(std::max(Recording.SelectedRow, 0));
  if (Recording.SelectedClass != ChannelKind::AnalogIn || row >= Count(fft.Info.ADCount, fft.ADChannels)) return;
  fft.ADChannels[row].FFTBinsDrawn = FFTBinsUpDown->value();
  DrawSpectra();
}

void TScoringForm::ColorOKButtonClick() {
  TColorBox* boxes[5] = {UnscoredColorBox, WakeColorBox, NREMSColorBox, REMSColorBox, UndefinedColorBox};
  for (int i = 0; i < 5; ++i) Colors[static_cast<std::size_t>(i)] = boxes[i]->Selected();
  SetTextColor(WakeLabel, Colors[1]);
  SetTextColor(NREMSLabel, Colors[2]);
  SetTextColor(REMSLabel, Colors[3]);
  ApplyLabelColors(BackgroundColorBox->Selected(), TextLabelColorBox->Selected());
  SetWidgetColors(KeyPanel, BackgroundColorBox->Selected(), std::nullopt);
  LayoutViews();
  DrawPage();
}

void TScoringForm::TimeButtonMouseUp() {
  if (TimeButton->text() == QStringLiteral("Elapse")) {
    TimeButton->setText(QStringLiteral("Real"));
    TimeButton->setAccessibleName(QStringLiteral("Real"));
    CurrentStaticText->setText(Q(Recording.RealTimeText()));
  } else {
    TimeButton->setText(QStringLiteral("Elapse"));
    TimeButton->setAccessibleName(QStringLiteral("Elapse"));
    CurrentStaticText->setText(Q(Recording.ElapsedTimeText()));
  }
}

void TScoringForm::VideoOnBitBtnClick() {
  TScoringToolHooks& hooks = ScoringToolHooks();
  if (!hooks.OpenVideoPlayer || !Recording.VideoMarkFile.IsOpen()) return;
  const std::int32_t saved = Recording.CurrentSegment;
  Recording.ReadVideoMarkHeader();  // a short mark file leaves the rest zero, never stale
  hooks.OpenVideoPlayer(*this);
  Recording.CurrentSegment = saved;
  Recording.VideoOn = true;
  VideoTimer->start();
}

void TScoringForm::SyncVideo() {
  if (Recording.VideoOn && ScoringToolHooks().SyncVideo) ScoringToolHooks().SyncVideo(*this);
}

void TScoringForm::EraseVideoCursor() {
  // The window marks no video cursor line as shown: nothing to remove.
}

// ---------------------------------------------------------------------------
// Summary and texts

void TScoringForm::ShowSummary() { SummaryPanel->Recount(); }

void TScoringForm::FillSummaryGrid() { SummaryPanel->Fill(); }

QString TScoringForm::TimeLabelText() {
  const bool real = TimeButton->text() == QStringLiteral("Real");
  const QString text = Q(Recording.TimeLabelText(real));
  CurrentStaticText->setText(text);
  return text;
}

void TScoringForm::UpdateSegmentLabels() {
  const auto labels = Recording.SegmentLabels(TotalSegmentRadioButton->isChecked());
  PSegmentLabel->setText(QString::number(labels[0]));
  CSegmentLabel->setText(QString::number(labels[1]));
  NSegmentLabel->setText(QString::number(labels[2]));
  for (QLabel* l : {PSegmentLabel, CSegmentLabel, NSegmentLabel}) l->adjustSize();
}

void TScoringForm::CopyBitBtnClick() { SummaryPanel->CopyBitBtnClick(); }

void TScoringForm::SaveBitBtnClick() { SummaryPanel->SaveBitBtnClick(); }

// ---------------------------------------------------------------------------
// Closing

bool TScoringForm::FormCloseQuery() {
  if (!Recording.HasUnsavedScore()) return true;
  if (Recording.WriteScoreFile()) return true;
  return MessageBox(UnsavedScoreQuestion(Recording.UnsavedSegmentCount()), kMessageCaption, Buttons::OkCancel) ==
         Answer::Ok;
}

std::string UnsavedScoreQuestion(std::int64_t segments) {
  // What is at stake, however many page writes failed.
  return std::to_string(segments) + (segments == 1 ? " scored segment is" : " scored segments are") +
         " not stored in the score file. Close the window anyway?";
}

void TScoringForm::CloseWindow() {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
  else close();
}

void TScoringForm::closeEvent(QCloseEvent* event) {
  if (PassRunning()) {
    // The pass holds the recording: the runner closes the window once it has
    // ended (its filter sees the close first; this is the last line).
    event->ignore();
    return;
  }
  if (!closing_) {
    bool mayClose = true;
    Guarded([this, &mayClose] { mayClose = FormCloseQuery(); });
    if (!mayClose) {
      event->ignore();
      return;
    }
    closing_ = true;
    if (Recording.IsOpen()) Guarded([this] { emit RecordingClosing(); });
    Guarded([this] { Recording.Close(); });
    if (MainForm) MainForm->ManualScoringActive = 0;
    if (ScoringToolHooks().FormClosed) ScoringToolHooks().FormClosed(*this);
    // Closed from inside (the configuration window): the MDI frame goes too.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
      QTimer::singleShot(0, sub, [sub] { sub->close(); });
  }
  event->accept();
}

void TScoringForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!layoutDone_) return;
  QTimer::singleShot(0, this, [this] {
    if (PassRunning()) return;  // the pass's end lays the views out
    Guard([this] {
      LayoutViews();
      if (Recording.IsScoring()) DrawPage();
    }, false);
  });
}

void TScoringForm::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  TakeFocus();
}

// ---------------------------------------------------------------------------
// Colours and layout

void TScoringForm::SetColorScheme(int scheme) {
  if (scheme < 1 || scheme > 3) return;
  const TColorScheme& k = kSchemes[scheme - 1];
  TColorBox* boxes[5] = {UnscoredColorBox, WakeColorBox, NREMSColorBox, REMSColorBox, UndefinedColorBox};
  for (int i = 0; i < 5; ++i) {
    Colors[static_cast<std::size_t>(i)] = k.States[i];
    boxes[i]->SetSelected(k.States[i]);
  }
  SetTextColor(WakeLabel, k.States[1]);
  SetTextColor(NREMSLabel, k.States[2]);
  SetTextColor(REMSLabel, k.States[3]);
  SetWidgetColors(KeyPanel, k.KeyPanel, k.KeyPanelFont);
  SetTextColor(KeyPanelCaption, k.KeyPanelFont);
  FFTColorBox->SetSelected(k.FFT);
  BackgroundColorBox->SetSelected(k.Background);
  FrameColorBox->SetSelected(k.Frame);
  MajorGridColorBox->SetSelected(k.Frame);
  MinorGridColorBox->SetSelected(k.MinorGrid);
  VerticalBarColorBox->SetSelected(clAqua);
  TextLabelColorBox->SetSelected(k.TextLabel);
  ApplyLabelColors(k.Labels, k.LabelFont);
}

void TScoringForm::ApplyLabelColors(TColor background, TColor text) {
  for (QLabel* l : {PSegmentLabel, CSegmentLabel, NSegmentLabel, SEF50Label, SEF75Label, SEF90Label, SEF95Label})
    SetWidgetColors(l, background, text);
  SetWidgetColors(ExpandedImagePanel, background, std::nullopt);
}

TColor TScoringForm::StateColor(std::int64_t segment) const {
  const auto& segments = Recording.Score.Segments;
  if (segment < 0 || segment >= static_cast<std::int64_t>(segments.size())) return Colors[0];
  return Colors[static_cast<std::size_t>(segments[static_cast<std::size_t>(segment)].ShownState())];
}

TExpandedGeometry TScoringForm::ExpandedGeometry() const {
  TExpandedGeometry g;
  g.Margin = ExpandedMargin;
  g.Width = ExpandedImage->Canvas().Width();
  g.Height = ExpandedImage->Canvas().Height();
  return g;
}

int TScoringForm::VisibleRowCount() { return Recording.FileConfig.CountVisibleChannels(); }

// The compressed page's frame, background and column grid (a major line
// every 12 columns).
void TScoringForm::DrawCompressedGrid(TCanvas& cc) {
  cc.Pen.Color = FrameColorBox->Selected();
  cc.Brush.Color = BackgroundColorBox->Selected();
  cc.Brush.Style = TBrushStyle::bsSolid;
  cc.Rectangle(0, 0, cc.Width(), cc.Height());
  for (int i = 0; i <= compressed_.PageSegments; ++i) {
    const int x = compressed_.ColumnLeft(i);
    cc.Pen.Color = TCompressedGeometry::IsMajorGridLine(i) ? MajorGridColorBox->Selected()
                                                          : MinorGridColorBox->Selected();
    cc.MoveTo(x, 0);
    cc.LineTo(x, cc.Height());
  }
}

void TScoringForm::LayoutViews() {
  layoutDone_ = true;
  // 1. Heights: the expanded view and the compressed view share what the
  // score panel and the spectrum strip leave.
  if (QLayout* l = layout()) l->activate();
  const bool fft = FFTCheckBox->isChecked();
  const int fftHeight = fft ? kFFTImageHeight : 1;
  const int client = ClientPanel->height();
  const int score = ScorePanel->height();
  int panel = fft ? (client - kFFTImageHeight - score) / 2 + kFFTImageHeight : (client - score) / 2;
  panel = std::max(panel, fftHeight + 1);
  ExpandedPanel->setFixedHeight(panel);
  if (QLayout* l = ClientPanel->layout()) l->activate();
  if (QLayout* l = ExpandedPanel->layout()) l->activate();
  const int width = std::max(ExpandedImagePanel->width(), 1);
  const int expandedHeight = std::max(panel - fftHeight, 1);
  ExpandedImage->setGeometry(0, 0, width, expandedHeight);
  ExpandedImage->SetImageSize(width, expandedHeight);
  FFTImage->setGeometry(0, expandedHeight, width, fftHeight);
  FFTImage->SetImageSize(width, fftHeight);

  // 2, 3. The expanded view cleared, with its frame.
  ExpandedMargin = 60.0f;
  TCanvas& ec = ExpandedImage->Canvas();
  ec.Pen.Color = FrameColorBox->Selected();
  ec.Brush.Color = BackgroundColorBox->Selected();
  ec.Brush.Style = TBrushStyle::bsSolid;
  ec.Rectangle(0, 0, ec.Width(), ec.Height());
  DrawExpandedFrame();

  // 4, 5. Buttons and labels.
  PlaceChannelButtons();
  const double m = ExpandedMargin;
  const double w = ec.Width();
  const int sefLeft = static_cast<int>(m + (w - m) * 0.5);
  const int tops[4] = {10, 25, 40, 55};
  QLabel* sef[4] = {SEF50Label, SEF75Label, SEF90Label, SEF95Label};
  for (int i = 0; i < 4; ++i) {
    sef[i]->adjustSize();
    sef[i]->move(sefLeft, expandedHeight + tops[i]);
    sef[i]->raise();
  }
  PSegmentLabel->move(static_cast<int>(m + (w - m) / 6.0 - 5.0), 2);
  CSegmentLabel->move(static_cast<int>(m + (w - m) / 2.0 - 5.0), 2);
  NSegmentLabel->move(static_cast<int>(m + 5.0 * (w - m) / 6.0 - 5.0), 2);
  for (QLabel* l : {PSegmentLabel, CSegmentLabel, NSegmentLabel}) l->raise();

  // 6. Page geometry by screen width; a change reloads the pages it describes.
  const int screen = ScreenWidth();
  const std::int32_t pageSegments = PageSegmentsForScreen(screen);
  if (pageSegments != Recording.PageSegments) {
    Recording.SetPageSegments(pageSegments);
    SegmentTrackBar->setMaximum(pageSegments - 1);
    if (Recording.IsScoring()) {
      PageTrackBar->setMaximum(std::max(0, Recording.LastPage()));
      LoadPages();
      SetBarsQuietly();
    }
  }

  // 7, 8, 9. The compressed view: columns centred, grid lines.
  CompressedImage->SetImageSize(std::max(CompressedImage->width(), 1), std::max(CompressedImage->height(), 1));
  TCanvas& cc = CompressedImage->Canvas();
  compressed_ = CompressedLayout(screen, cc.Width(), cc.Height());
  ColumnWidth = compressed_.ColumnWidth;
  Recording.ViewColumnPixels = std::max(1, static_cast<int>(ColumnWidth));
  CompressedMargin = compressed_.CompressedMargin;
  CompressedWidth = compressed_.CompressedWidth;
  CompressedHeight = compressed_.CompressedHeight;
  InvalidateEnvelopes();
  DrawCompressedGrid(cc);

  // 10. The spectrum strip cleared.
  TCanvas& fc = FFTImage->Canvas();
  fc.Brush.Color = BackgroundColorBox->Selected();
  fc.Brush.Style = TBrushStyle::bsSolid;
  fc.Pen.Color = FrameColorBox->Selected();
  fc.Rectangle(0, 0, fc.Width(), fc.Height());

  ExpandedImage->update();
  FFTImage->update();
  CompressedImage->update();
}

void TScoringForm::PlaceChannelButtons() {
  const TFileConfig& fc = Recording.FileConfig;
  const std::size_t rows = Count(fc.Info.ChannelTotal, fc.ChanConfigs);
  const int visible = static_cast<int>(std::count_if(fc.ChanConfigs.begin(), fc.ChanConfigs.begin() +
                                                         static_cast<std::ptrdiff_t>(rows),
                                                     [](const TChanConfig& e) { return e.Visible != 0; }));
  const int h = RowHeight(ExpandedImage->Canvas().Height(), visible);
  int n = 0;
  for (std::size_t r = 0; r < ChannelButtons.size(); ++r) {
    QPushButton* b = ChannelButtons[r];
    if (r >= rows || !fc.ChanConfigs[r].Visible) {
      b->hide();
      continue;
    }
    const TChanConfig& e = fc.ChanConfigs[r];
    const std::size_t index = static_cast<std::size_t>(std::max(e.Index, 0));
    double offset = 0.0;
    if (e.Kind == ChannelKind::AnalogIn && index < fc.ADChannels.size()) offset = fc.ADChannels[index].DisplayOffset;
    if (e.Kind == ChannelKind::DigitalOut && index < fc.DOChannels.size()) offset = fc.DOChannels[index].DisplayOffset;
    const double top = h * (n + 0.5) - 12.0 - offset;
    b->setGeometry(8, static_cast<int>(std::clamp(top, -1.0e6, 1.0e6)), static_cast<int>(ExpandedMargin) - 16, 24);
    b->show();
    b->raise();
    ++n;
  }
}

// ---------------------------------------------------------------------------
// Drawing

void TScoringForm::InvalidateEnvelopes() {
  std::fill(envelopes_.Valid.begin(), envelopes_.Valid.end(), 0);
}

const std::vector<TEnvelopePixel>* TScoringForm::ColumnEnvelope(int channel, int column) {
  const TFileConfig& fc = Recording.FileConfig;
  const int P = Recording.PageSegments;
  const int pixels = static_cast<int>(ColumnWidth);
  const int channels = static_cast<int>(Count(fc.Info.ADTotal, fc.ADChannels));
  if (channel < 0 || channel >= channels || column < 0 || column >= P || pixels <= 0) return nullptr;
  if (envelopes_.Pixels != pixels || envelopes_.PageSegments != P || envelopes_.Channels != channels) {
    envelopes_.Pixels = pixels;
    envelopes_.PageSegments = P;
    envelopes_.Channels = channels;
    envelopes_.Columns.assign(static_cast<std::size_t>(channels) * static_cast<std::size_t>(P), {});
    envelopes_.Valid.assign(envelopes_.Columns.size(), 0);
  }
  const std::size_t slot = static_cast<std::size_t>(channel) * static_cast<std::size_t>(P) + static_cast<std::size_t>(column);
  std::vector<TEnvelopePixel>& out = envelopes_.Columns[slot];
  if (envelopes_.Valid[slot]) return &out;
  envelopes_.Valid[slot] = 1;
  Samples().Envelope(channel, std::int64_t{Recording.LoadedPageStart()} + column, pixels, ColumnWidth, out);
  return &out;
}

bool TScoringForm::WithPageMemory(const std::function<void()>& f) {
  try {
    f();
    return true;
  } catch (const std::bad_alloc&) {
    // Everything the pages hold goes back first, so that the box can be shown.
    envelopes_ = TEnvelopeCache();
    std::vector<TTracePoint>().swap(trace_);
    Recording.ReleasePageBuffers();
    MessageBox("Not enough memory to show the pages of " + Recording.RecordingPath + " (" +
                   BytesText(Recording.PageMemoryNeeded(Recording.SegmentLength()).Total()) +
                   "). Scoring is stopped in this window.",
               kErrorCaption, Buttons::Ok);
    return false;
  }
}

void TScoringForm::DrawPage() { WithPageMemory([this] { DrawPageNow(); }); }

void TScoringForm::DrawPageNow() {
  InvalidateEnvelopes();
  if (!layoutDone_) LayoutViews();
  if (Recording.LoadedPageStart() < 0 || !Recording.IsOpen()) {
    DrawExpandedView();
    return;
  }
  // The page is drawn on a clean grid, whatever an earlier page left there.
  TCanvas& cc = CompressedImage->Canvas();
  DrawCompressedGrid(cc);
  const std::int64_t start = PageStartSegment();
  if (Recording.CurrentSegment >= start && Recording.CurrentSegment < start + Recording.PageSegments)
    DrawCursorCell(Recording.CursorCell, VerticalBarColorBox->Selected());
  for (int i = 0; i < Recording.PageSegments; ++i) DrawSegmentColumn(start + i, StateColor(start + i));
  DrawExpandedView();
  DrawSpectra();
}

void TScoringForm::DrawCursorCell(int column, TColor color) {
  if (column < 0 || column >= compressed_.PageSegments) return;
  const TLayoutRect r = compressed_.CursorCell(column);
  TCanvas& cc = CompressedImage->Canvas();
  cc.Pen.Color = color;
  cc.Brush.Color = color;
  cc.Brush.Style = TBrushStyle::bsSolid;
  cc.Rectangle(r.x1, r.y1, r.x2, r.y2);
  CompressedImage->update();
}

void TScoringForm::DrawSegmentColumn(std::int64_t segment, TColor color) {
  const int P = Recording.PageSegments;
  if (P <= 0 || segment < 0 || P != compressed_.PageSegments) return;
  const int c = static_cast<int>(segment % P);
  TCanvas& cc = CompressedImage->Canvas();
  const int x0 = compressed_.ColumnLeft(c);
  TFileConfig& fc = Recording.FileConfig;
  const int h = RowHeight(CompressedHeight, VisibleRowCount());
  const TSegmentAccessor samples = Samples();
  const std::int64_t pageStart = Recording.LoadedPageStart();
  int n = 0;
  for (std::size_t i = 0; i < Count(fc.Info.ADTotal, fc.ADChannels); ++i) {
    const TADChannelConfig& ch = fc.ADChannels[i];
    if (!ch.Visible) continue;
    const double y0 = RowCentre(h, n++, ch.DisplayOffset);
    const double g = EffectiveGain(ch.DisplayGain, ch.ChannelType);
    const std::vector<TEnvelopePixel>* env = ColumnEnvelope(static_cast<int>(i), c);
    if (!env || env->empty()) continue;
    const auto y = [&](float v) { return SampleY(y0, g, v); };
    cc.Pen.Color = color;
    cc.MoveTo(x0, y((*env)[0].LineTo));
    for (std::size_t j = 1; j < env->size(); ++j) {
      const TEnvelopePixel& p = (*env)[j];
      const int x = x0 + static_cast<int>(j);
      cc.LineTo(x, y(p.LineTo));
      cc.MoveTo(x, y(p.Min));
      cc.LineTo(x, y(p.Max));
      cc.MoveTo(x, y(p.MoveTo));
    }
    cc.Pen.Color = clAqua;
    cc.MoveTo(x0, y((*env)[0].Min));
    cc.LineTo(x0, y((*env)[0].Max));
  }
  for (std::size_t k = 0; k < fc.DOChannels.size() && k < Count(fc.Info.DOCount, fc.DOChannels); ++k) {
    const TDOChannelConfig& ch = fc.DOChannels[k];
    if (!ch.Visible) continue;
    const double y0d = RowCentre(h, n++, ch.DisplayOffset);
    const int y0 = SampleY(y0d, 0.0, 0.0);
    cc.Pen.Color = color;
    cc.MoveTo(x0, y0);
    cc.LineTo(static_cast<int>(x0 + ColumnWidth - 1.0f), y0);
    const std::span<const std::uint8_t> column = samples.Digital(static_cast<int>(k), pageStart + c);
    if (column.empty()) continue;
    FoldDigitalColumn(column.data(), static_cast<std::int64_t>(column.size()), ColumnWidth, digital_);
    for (const TDigitalPixel& p : digital_) {
      if (p.Max > 0) {
        cc.MoveTo(x0 + p.Offset, y0);
        cc.LineTo(x0 + p.Offset, y0 - p.Max);
      }
      if (p.Min < 0) {
        cc.MoveTo(x0 + p.Offset, y0);
        cc.LineTo(x0 + p.Offset, y0 - p.Min);
      }
    }
  }
  CompressedImage->update();
}

void TScoringForm::DrawExpandedFrame() {
  TCanvas& ec = ExpandedImage->Canvas();
  const TExpandedGeometry g = ExpandedGeometry();
  ec.Pen.Color = FrameColorBox->Selected();
  ec.Brush.Color = BackgroundColorBox->Selected();
  ec.Brush.Style = TBrushStyle::bsSolid;
  ec.Rectangle(0, 0, ec.Width(), ec.Height());
  for (int i = 0; i < 3; ++i) {
    const int x = g.SeparatorX(i);
    ec.MoveTo(x, 0);
    ec.LineTo(x, ec.Height());
  }
  ExpandedImage->update();
}

void TScoringForm::DrawExpandedView() {
  DrawExpandedFrame();
  TFileConfig& fc = Recording.FileConfig;
  const int P = Recording.PageSegments;
  if (!Recording.IsOpen() || Recording.LoadedPageStart() < 0 || P <= 0) return;
  // Reads the loaded pages through the accessor only: nothing here writes
  // into a sample buffer (page loading put zeros around the window).
  TCanvas& ec = ExpandedImage->Canvas();
  const TExpandedGeometry g = ExpandedGeometry();
  const double m = g.Margin;
  const double span = g.Width - m;
  if (span <= 0) return;
  fc.Info.CountChannels();
  const int h = RowHeight(g.Height, VisibleRowCount());
  const TColor pen = UnscoredColorBox->Selected();
  ec.Pen.Color = pen;
  const std::int64_t c = Recording.CurrentSegment;
  const TSegmentAccessor samples = Samples();
  TScoringToolHooks& hooks = ScoringToolHooks();
  std::vector<double> peakValues;
  std::vector<std::int32_t> peakPositions;
  auto polyline = [&](std::size_t used) {
    if (Points.size() < used) Points.resize(used);
    for (std::size_t k = 0; k < used; ++k) Points[k] = QPoint(trace_[k].x, trace_[k].y);
    ec.Pen.Color = pen;
    ec.Polyline(Points.data(), used);
  };
  int n = 0;
  for (std::size_t i = 0; i < Count(fc.Info.ADTotal, fc.ADChannels); ++i) {
    const TADChannelConfig& ch = fc.ADChannels[i];
    if (!ch.Visible) continue;
    const double y0 = RowCentre(h, n++, ch.DisplayOffset);
    const double gain = EffectiveGain(ch.DisplayGain, ch.ChannelType);
    if (samples.SegmentSamplesOf(static_cast<int>(i)) <= 0) continue;
    if (ch.ChannelType == ChannelTypeId::RSP && hooks.BreathStats) {
      peakValues.clear();
      peakPositions.clear();
      if (hooks.BreathStats(*this, static_cast<int>(c), peakValues, peakPositions))
        DrawBreathMarkers(static_cast<int>(i), peakValues, peakPositions);
    }
    const TSegmentSamples around = samples.Around(static_cast<int>(i));
    if (around.Empty()) continue;
    if (!around.Int16.empty())
      polyline(ExpandedTrace(around.Int16.data(), around.Size(), m, span, y0, gain, trace_));
    else
      polyline(ExpandedTrace(around.Float.data(), around.Size(), m, span, y0, gain, trace_));
  }
  for (std::size_t k = 0; k < Count(fc.Info.DOCount, fc.DOChannels); ++k) {
    const TDOChannelConfig& ch = fc.DOChannels[k];
    if (!ch.Visible) continue;
    const int y0 = SampleY(RowCentre(h, n++, ch.DisplayOffset), 0.0, 0.0);
    ec.Pen.Color = pen;
    ec.MoveTo(static_cast<int>(m), y0);
    ec.LineTo(g.Width, y0);
    const std::span<const std::uint8_t> three = samples.Digital(static_cast<int>(k), c - 1, 3);
    if (three.empty()) continue;
    const std::int64_t count = static_cast<std::int64_t>(three.size());
    const TBrush saved = ec.Brush;
    ec.Brush.Color = clWhite;
    ec.Brush.Style = TBrushStyle::bsSolid;
    const double f = span / static_cast<double>(count);
    if (f >= 0.25) {
      for (std::int64_t l = 0; l < count; ++l) {
        const int v = static_cast<std::int8_t>(three[static_cast<std::size_t>(l)]);
        if (v == 0) continue;
        ec.Rectangle(static_cast<int>(m + f * l), y0, static_cast<int>(m + f * (l + 1)), y0 - v);
      }
    } else {
      // Many samples a pixel: one bar per pixel up to its extreme values.
      std::int64_t l = 0;
      while (l < count) {
        const int x = static_cast<int>(m + f * l);
        int hi = 0, lo = 0;
        for (; l < count && static_cast<int>(m + f * l) == x; ++l) {
          const int v = static_cast<std::int8_t>(three[static_cast<std::size_t>(l)]);
          hi = std::max(hi, v);
          lo = std::min(lo, v);
        }
        if (hi > 0) ec.Rectangle(x, y0, x + 1, y0 - hi);
        if (lo < 0) ec.Rectangle(x, y0, x + 1, y0 - lo);
      }
    }
    ec.Brush = saved;
  }
  ExpandedImage->update();
}

void TScoringForm::DrawBreathMarkers(int channel, const std::vector<double>& peakValues,
                                     const std::vector<std::int32_t>& peakPositions) {
  TFileConfig& fc = Recording.FileConfig;
  if (channel < 0 || static_cast<std::size_t>(channel) >= Count(fc.Info.ADTotal, fc.ADChannels)) return;
  const TADChannelConfig& ch = fc.ADChannels[static_cast<std::size_t>(channel)];
  if (!ch.Visible) return;
  int n = 0;
  for (int i = 0; i < channel; ++i) n += fc.ADChannels[static_cast<std::size_t>(i)].Visible ? 1 : 0;
  const TExpandedGeometry g = ExpandedGeometry();
  const int h = RowHeight(g.Height, VisibleRowCount());
  const double y0 = RowCentre(h, n, ch.DisplayOffset);
  const double gain = EffectiveGain(ch.DisplayGain, ch.ChannelType);
  const double samples = static_cast<double>(TSegmentAccessor::SamplesPerSegment(ch.SampleRate, Recording.SegmentLength()));
  if (samples <= 0) return;
  const double t = g.ColumnWidth();
  const double x1 = g.Margin + t;
  TCanvas& ec = ExpandedImage->Canvas();
  const TColor saved = ec.Pen.Color;
  ec.Pen.Color = clYellow;
  const std::size_t peaks = std::min(peakValues.size(), peakPositions.size());
  for (std::size_t q = 0; q < peaks; ++q) {
    if (peakPositions[q] < 0 || peakPositions[q] >= samples) continue;
    const int x = static_cast<int>(x1 + t * peakPositions[q] / samples);
    const int y = SampleY(y0, gain, peakValues[q]);
    ec.MoveTo(x, 0);
    ec.LineTo(x, y);
    ec.MoveTo(x - 2, y - 6);
    ec.LineTo(x, y - 16);
    ec.LineTo(x + 2, y - 6);
  }
  ec.Pen.Color = saved;
  ExpandedImage->update();
}

void TScoringForm::MarkTimeSpan(double startMs, double endMs) {
  TCanvas& ec = ExpandedImage->Canvas();
  const TExpandedGeometry g = ExpandedGeometry();
  const TSpanEdges e = TimeSpanEdges(g, startMs, endMs, Recording.SegmentLength());
  const TColor saved = ec.Pen.Color;
  ec.Pen.Color = clRed;
  ec.MoveTo(e.xa, 0);
  ec.LineTo(e.xa, g.Height - 1);
  ec.LineTo(e.xb, g.Height - 1);
  ec.LineTo(e.xb, 0);
  ec.LineTo(e.xa, 0);
  ec.Pen.Color = saved;
  ExpandedImage->update();
}

void TScoringForm::ReadPageSpectra() {
  if (!Recording.SpectrumFile.IsOpen()) return;
  morvane::ReadPageSpectra(Recording);
  DrawSpectra();
}

void TScoringForm::DrawSpectra() {
  TCanvas& fc = FFTImage->Canvas();
  fc.Pen.Color = FFTColorBox->Selected();
  fc.Brush.Color = BackgroundColorBox->Selected();
  fc.Brush.Style = TBrushStyle::bsSolid;
  fc.Rectangle(0, 0, fc.Width(), fc.Height());
  if (!Recording.SpectrumFile.IsOpen()) {
    FFTImage->update();
    return;
  }
  const int m = static_cast<int>(ExpandedMargin);
  const int cw = (fc.Width() - m) / 3;
  const int base = fc.Height() - 15;
  const std::int64_t P = Recording.PageSegments;
  const std::int64_t c = Recording.CurrentSegment;
  const TFileConfig& rc = Recording.FileConfig;
  const TFileConfig& fft = Recording.FFTFileConfig;
  const TSegmentAccessor samples = Samples();
  const std::size_t channels = std::min(Count(rc.Info.ADCount, rc.ADChannels), fft.ADChannels.size());
  // A bar's end, truncated toward zero and kept within the strip (a corrupt
  // spectrum may hold any float: an infinite power is a bar of the whole
  // strip, a NaN none).
  const double top = -1.0, bottom = static_cast<double>(fc.Height());
  int last = -1;  // the last channel drawn: its SEF labels are shown
  for (std::size_t i = 0; i < channels && P > 0 && c >= 0; ++i) {
    const TADChannelConfig& ch = fft.ADChannels[i];
    if (!ch.FFTEnabled || !ch.ShowSpectrum) continue;
    const std::int64_t R = static_cast<std::int64_t>(ch.FFTHighBin) - ch.FFTLowBin;
    if (ch.FFTLowBin < 0 || R <= 0) continue;
    const std::int64_t bins = std::clamp<std::int64_t>(ch.FFTBinsDrawn, 0, R);
    for (int column = c == 0 ? 1 : 0; column < 3; ++column) {
      const std::span<const float> spectrum = samples.Spectrum(static_cast<int>(i), c + column - 1);
      if (static_cast<std::int64_t>(spectrum.size()) < bins || (bins > 0 && spectrum.empty())) continue;
      const std::int64_t x0 = static_cast<std::int64_t>(m) + static_cast<std::int64_t>(cw) * column +
                              150 * static_cast<std::int64_t>(i) + 5;
      for (std::int64_t k = 0; k < bins; ++k) {
        const double h = static_cast<double>(ch.SpectrumGain) * spectrum[static_cast<std::size_t>(k)];
        if (std::isnan(h)) continue;
        const std::int64_t x = x0 + 3 * k;
        if (x >= fc.Width()) break;
        fc.MoveTo(static_cast<int>(x), base);
        fc.LineTo(static_cast<int>(x), static_cast<int>(std::clamp(std::trunc(base - std::trunc(h)), top, bottom)));
      }
    }
    last = static_cast<int>(i);
    Recording.SpectraDrawn = true;
  }
  const TChannelResults* results = last >= 0 ? Recording.Results.FindChannel(last) : nullptr;
  if (Recording.SefComputed && results) {
    const char* names[4] = {"SEF50: ", "SEF75: ", "SEF90: ", "SEF95: "};
    QLabel* labels[4] = {SEF50Label, SEF75Label, SEF90Label, SEF95Label};
    for (std::size_t h = 0; h < 4; ++h) {
      const std::vector<float>& series = results->SEF.Series[h];
      if (c >= static_cast<std::int64_t>(series.size())) continue;
      labels[h]->setText(Q(names[h] + FloatText(series[static_cast<std::size_t>(c)]) + "Hz"));
      labels[h]->adjustSize();
    }
  }
  FFTImage->update();
}

// ---------------------------------------------------------------------------
// Long passes

int TScoringForm::RunningPasses() { return TPassRunner::RunningPasses(); }

bool TScoringForm::PassRunning() const { return Runner && Runner->Running(); }

void TScoringForm::BuildRunner() {
  Runner = new TPassRunner(this);
  Runner->setObjectName(QStringLiteral("Runner"));
  Runner->UseDialog = true;
  Runner->DialogCaption = QStringLiteral("Score");
  Runner->Disable = {ToolPanel, ClientPanel};
  // A pass of a day ends in a few tens of milliseconds: the panels keep their
  // look unless it lasts longer than the progress dialog's delay.
  Runner->DisableDelayMs = TPassRunner::kDialogDelayMs;
  Runner->OnText = [this](const std::string& text) { sink_.Status(text); };
  Runner->CloseAction = [this] { CloseWindow(); };
  connect(Runner, &TPassRunner::CloseDeferred, this,
          [this] { sink_.Status("The window closes when the running pass has finished"); });
}

// Runs `pass` on the runner with the recording's messages kept until it ended
// (then shown here in order), and `done` afterwards on this thread.
template <class R>
bool TScoringForm::StartPass(std::function<R(TProgress&, MessageSink&)> pass,
                             std::function<void(R, TDeferredSink&)> done) {
  if (RunningPasses() > 0 || closing_ || !Recording.IsOpen()) return false;
  auto deferred = std::make_shared<TDeferredSink>(&Runner->Progress());
  Recording.SetMessageSink(deferred.get());
  const bool started = Runner->Start<R>(
      [deferred, pass = std::move(pass)](TProgress& p) { return pass(p, *deferred); },
      [this, deferred, done = std::move(done)](R result) {
        Recording.SetMessageSink(&sink_);
        if (done) done(std::move(result), *deferred);
        deferred->Replay(sink_);  // what `done` did not show yet
      });
  if (!started) Recording.SetMessageSink(&sink_);
  return started;
}

bool TScoringForm::StartSpectra(const TFFTPassSettings& settings, std::int32_t segmentLength) {
  if (RunningPasses() > 0 || closing_ || !Recording.IsOpen()) return false;
  // A recording sharing its companions writes no spectrum file: refused
  // before any question.
  if (!Recording.CompanionClash.empty()) {
    MessageBox(Recording.CompanionClash, kErrorCaption, Buttons::Ok);
    return false;
  }
  TFFTPassSettings s = settings;
  s.Window = PowerWindow;
  // The one question of the pass is asked here, before it starts.
  const std::string question = FFTSegmentLengthQuestion(Recording, segmentLength);
  if (!question.empty() && !s.SegmentLengthConfirmed) {
    if (MessageBox(question, kMessageCaption, Buttons::OkCancel) == Answer::Cancel) {
      LastFFTPass = TFFTPassResult{};
      LastFFTPass.Outcome = TFFTPassOutcome::Declined;
      LastFFTPass.Window = PowerWindow;
      return false;
    }
    s.SegmentLengthConfirmed = true;
  }
  auto table = std::make_shared<TSefTable>();
  sink_.Status(FFTProgressText(1));
  return StartPass<TFFTPassResult>(
      [this, s, segmentLength, table](TProgress& progress, MessageSink& sink) mutable {
        s.Progress = &progress;
        return morvane::ComputeSpectra(Recording, s, segmentLength, sink, table.get());
      },
      [this, table](TFFTPassResult result, TDeferredSink& messages) {
        // The pass's own error first, then what the recording said meanwhile.
        if (!result.Error.Text.empty()) MessageBox(result.Error.Text, result.Error.Caption, Buttons::Ok);
        messages.Replay(sink_);
        AfterSpectra(std::move(result), std::move(*table));
      });
}

void TScoringForm::AfterSpectra(TFFTPassResult result, TSefTable table) {
  LastFFTPass = std::move(result);
  PowerWindow = LastFFTPass.Window;
  const TFFTPassOutcome outcome = LastFFTPass.Outcome;
  if (outcome == TFFTPassOutcome::Completed) {
    // A result of the recording; the SEF list window shows it on "spectrum file changed".
    static std::uint64_t serial = 0;
    TSefListResult& list = Recording.Results.Get<TSefListResult>();
    list.Table = std::move(table);
    list.Serial = ++serial;
  }
  const bool ran = outcome == TFFTPassOutcome::Completed || outcome == TFFTPassOutcome::Stopped ||
                   outcome == TFFTPassOutcome::Failed;
  if (ran && Recording.IsOpen()) {
    // The pass read pages into the sample buffers and emptied them: keys and
    // track bars stay inert until scoring starts again.
    SegmentTrackBar->setEnabled(false);
    PageTrackBar->setEnabled(false);
    InvalidateEnvelopes();
    ShowSpectrumFileState();
    emit SpectrumFileChanged();
    LayoutViews();
    ShowFirstSpectraAfterPass();
    emit PagesLoaded();
  } else {
    RestoreTrackBars();
  }
}

bool TScoringForm::ComputeSpectra(const TFFTPassSettings& settings, std::int32_t segmentLength) {
  if (!StartSpectra(settings, segmentLength)) return false;
  Runner->WaitForFinished(-1);
  return LastFFTPass.Outcome == TFFTPassOutcome::Completed;
}

void TScoringForm::ShowFirstSpectraAfterPass() {
  // The pass leaves the cursor a page past the last page it read, where no
  // spectrum is: the strip would stay empty and the spectrum controls ("FFT
  // Bins", show, zoom) would seem to do nothing. It shows the spectra of the
  // first segments instead.
  Recording.CurrentSegment = 0;
  ReadPageSpectra();
}

void TScoringForm::RestoreTrackBars() {
  // The track bars act only on a scoring run with loaded pages.
  const bool scoring = Recording.IsScoring();
  SegmentTrackBar->setEnabled(scoring);
  PageTrackBar->setEnabled(scoring);
}

bool TScoringForm::RunAutoScoring(int kind, std::int64_t startSeconds, std::int64_t endSeconds) {
  if (RunningPasses() > 0 || closing_ || !Recording.IsOpen()) return false;
  // Nothing is scored into a score file that cannot be written (read only, a
  // segment length not offered, shared with another recording): told again.
  if (!Recording.CanScore()) {
    MessageBox(Recording.ScoreFileUnwritable.empty() ? std::string("The recording has no score file. Scoring is not possible.")
                                                     : Recording.ScoreFileUnwritable,
               kErrorCaption, Buttons::Ok);
    return false;
  }
  // Set first: the score window sizes the automatic scoring's work vectors.
  Recording.AutoScored = true;
  Recording.AutoScoreKind = kind;
  if (!SetScoreWindow(startSeconds, endSeconds)) return false;
  if (!StartScoring()) return false;
  AutoScore(kind);
  return true;
}

bool TScoringForm::StartAutoScore(int kind) {
  sink_.Status(AutoScoreProgressText(0));
  return StartPass<TAutoScoreState>(
      [this, kind](TProgress& progress, MessageSink& sink) {
        TAutoScoreOptions options;
        options.Progress = &progress;
        return morvane::AutoScore(Recording, kind, sink, {}, options);
      },
      [this](TAutoScoreState state, TDeferredSink& messages) {
        messages.Replay(sink_);
        LastAutoScore = std::move(state);
        InvalidateEnvelopes();
        ShowSummary();
        LayoutViews();
        SetBarsQuietly();
        RestoreTrackBars();
        ReadPageSpectra();
        DrawPage();
        UpdateSegmentLabels();
        TimeLabelText();
        emit PagesLoaded();
        emit CurrentSegmentChanged(Recording.CurrentSegment);
      });
}

bool TScoringForm::StartHourlyTemperature(std::int32_t segmentLength) {
  if (RunningPasses() > 0 || closing_ || !Recording.IsOpen() || !HasTemperatureChannel(Recording)) return false;
  if (const auto question = TemperatureLengthQuestion(Recording, segmentLength))
    if (MessageBox(*question, kMessageCaption, Buttons::OkCancel) == Answer::Cancel) return false;
  // The buffers are grown here, on the window's thread, before the pass reads into them.
  std::string error;
  if (!SizeTemperatureBuffers(Recording, segmentLength, &error)) {
    MessageBox(error, kErrorCaption);
    return false;
  }
  LastTemperatureColumn.clear();
  return StartPass<THourlyTemperatureResult>(
      [this, segmentLength](TProgress& progress, MessageSink&) {
        return morvane::HourlyTemperature(Recording, segmentLength, progress);
      },
      [this](THourlyTemperatureResult r, TDeferredSink& messages) {
        ClearPassProgressLine();
        messages.Replay(sink_);
        for (const std::string& line : r.Skipped) sink_.Status(line);
        if (r.Error) MessageBox(*r.Error, kErrorCaption);
        if (r.Completed && !r.Column.empty()) {
          // Shown on the summary tab, brought to the front first: showing the
          // tab counts the summary again, which writes the seconds.
          if (PageControl1->currentWidget() != SummaryTabSheet) PageControl1->setCurrentWidget(SummaryTabSheet);
          LastTemperatureColumn = r.Column;
          if (SumSG->RowCount() < static_cast<int>(r.Column.size())) SumSG->SetRowCount(static_cast<int>(r.Column.size()));
          for (std::size_t h = 0; h < r.Column.size(); ++h) SumSG->SetCells(4, static_cast<int>(h), r.Column[h]);
        }
        // The pass read pages into the sample buffers: the page shown comes back.
        if (Recording.IsScoring()) {
          LoadPages();
          DrawPage();
        }
      });
}

void TScoringForm::ClearPassProgressLine() { sink_.Status(std::string()); }

bool TScoringForm::HourlyTemperature(std::int32_t segmentLength) {
  if (!StartHourlyTemperature(segmentLength)) return false;
  Runner->WaitForFinished(-1);
  return !LastTemperatureColumn.empty();
}

void TScoringForm::AutoScore(int kind) {
  if (StartAutoScore(kind)) Runner->WaitForFinished(-1);
}

}  // namespace morvane
