// The scoring window's controls: the tool panel, the views, the info panel's
// tabs and the score panel, and the handlers connected to them.

#include "gui/scoring/Scoringunit.h"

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
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/scoring/AutoScore.h"
#include "gui/shared/Windows.h"
#include "gui/scoring/Eventdataunit.h"
#include "gui/scoring/HourlySummaryPanel.h"
#include "gui/scoring/ScoringFormParts.h"
#include "gui/scoring/ScoringTool.h"
#include "gui/scoring/Stageplotunit.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/PassRunner.h"
#include "platform/Screen.h"
#include "core/common/Result.h"

namespace morvane {

using namespace scoring_parts;

// Builds the window's widget tree from top to bottom. First come the tool panel and the hidden
// score-file banner. Then the client panel stacks three parts: the expanded panel (views plus info
// panel), the compressed view and the score panel. The client panel takes stretch 1, so it gets
// all the height the fixed rows above it leave.
void TScoringForm::BuildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(BuildToolPanel());
  // The banner starts hidden. ShowScoreWriteState sets its text from the recording's score-write
  // refusal text and shows it only when that text is not empty.
  ScoreWriteStaticText = MakeValueLabel(this, "ScoreWriteStaticText", QStringLiteral("Score file"), {}, false);
  ScoreWriteStaticText->setWordWrap(true);
  ScoreWriteStaticText->setMargin(4);
  ScoreWriteStaticText->setAutoFillBackground(true);
  {
    // Pale fill with dark red bold text; the Window colour only paints because
    // setAutoFillBackground is on.
    QPalette warning = ScoreWriteStaticText->palette();
    warning.setColor(QPalette::Window, QColor(255, 236, 179));
    warning.setColor(QPalette::WindowText, QColor(128, 0, 0));
    ScoreWriteStaticText->setPalette(warning);
    QFont bold = ScoreWriteStaticText->font();
    bold.setBold(true);
    ScoreWriteStaticText->setFont(bold);
  }
  ScoreWriteStaticText->hide();
  outer->addWidget(ScoreWriteStaticText);

  ClientPanel = Named(new QWidget(this), "ClientPanel", {});
  auto* client = new QVBoxLayout(ClientPanel);
  client->setContentsMargins(0, 0, 0, 0);
  client->setSpacing(0);

  // The expanded panel holds the image panel and the info panel side by side; it is added to the
  // client layout without stretch.
  ExpandedPanel = Named(new QWidget(ClientPanel), "ExpandedPanel", {});
  auto* expanded = new QHBoxLayout(ExpandedPanel);
  expanded->setContentsMargins(0, 0, 0, 0);
  expanded->setSpacing(0);
  ExpandedImagePanel = Named(new QWidget(ExpandedPanel), "ExpandedImagePanel", {});
  // An Ignored policy on both axes lets the layout give this panel whatever width is left beside
  // the info panel, whatever size its children have.
  ExpandedImagePanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  // No layout is set on ExpandedImagePanel, so these images, the segment and SEF labels and the
  // channel buttons keep whatever geometry is set on them directly.
  ExpandedImage = Named(new TImage(ExpandedImagePanel), "ExpandedImage", QStringLiteral("Expanded view"));
  FFTImage = Named(new TImage(ExpandedImagePanel), "FFTImage", QStringLiteral("Spectra"));
  // Each label fills its own background so that SetWidgetColors can colour it. Its text starts as
  // its object name.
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
  // The SEF labels get their captions here. The three segment labels keep their object names as
  // text.
  SEF50Label->setText(QStringLiteral("SEF50"));
  SEF75Label->setText(QStringLiteral("SEF75"));
  SEF90Label->setText(QStringLiteral("SEF90"));
  SEF95Label->setText(QStringLiteral("SEF95"));
  // All kChannelButtons buttons are made up front, hidden and stored by index. ConnectHandlers
  // wires button i to CButtonClick(i), so a button's place in ChannelButtons is the index its
  // handler receives.
  for (int i = 0; i < kChannelButtons; ++i) {
    auto* b = new QPushButton(ExpandedImagePanel);
    b->setObjectName(QStringLiteral("ChannelButton%1").arg(i));
    // The template's caption until a channel's label is put on it.
    b->setText(QStringLiteral("CB"));
    b->setAccessibleName(QStringLiteral("CB"));
    b->setFocusPolicy(Qt::TabFocus);
    b->hide();
    ChannelButtons[static_cast<std::size_t>(i)] = b;
  }
  // The image panel takes the row's stretch, and the info panel beside it keeps its fixed
  // 300-pixel width.
  expanded->addWidget(ExpandedImagePanel, 1);
  expanded->addWidget(BuildInfoPanel());
  client->addWidget(ExpandedPanel);

  CompressedPanel = Named(new QWidget(ClientPanel), "CompressedPanel", {});
  auto* compressed = new QVBoxLayout(CompressedPanel);
  compressed->setContentsMargins(0, 0, 0, 0);
  CompressedImage = Named(new TImage(CompressedPanel), "CompressedImage", QStringLiteral("Compressed view"));
  // The compressed view also ignores its own size hint, so the layout alone sets its size.
  CompressedImage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  // The views are the page: Tab reaches them, a click gives the window the focus.
  ExpandedImage->setFocusPolicy(Qt::TabFocus);
  CompressedImage->setFocusPolicy(Qt::TabFocus);
  compressed->addWidget(CompressedImage);
  // With stretch 1, the compressed view takes the height left between the expanded panel and the
  // fixed-height score panel.
  client->addWidget(CompressedPanel, 1);
  client->addWidget(BuildScorePanel());
  outer->addWidget(ClientPanel, 1);
}

// Lays out the top row from left to right. SetTabOrder walks most of these controls in this same
// order, right after the two views.
QWidget* TScoringForm::BuildToolPanel() {
  ToolPanel = MakePanel(this, "ToolPanel");
  auto* row = new QHBoxLayout(ToolPanel);
  row->setContentsMargins(2, 2, 2, 2);

  Panel4 = MakePanel(ToolPanel, "Panel4");
  auto* p4 = new QHBoxLayout(Panel4);
  p4->setContentsMargins(2, 2, 2, 2);
  TimeButton = MakeButton(Panel4, "TimeButton", QStringLiteral("Elapse"), Qt::TabFocus);
  CurrentStaticText = MakeValueLabel(Panel4, "CurrentStaticText", QStringLiteral("Time"), {}, false);
  // Reserves at least 220 pixels for the time text beside the Elapse button.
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

  StageBitBtn = MakeButton(ToolPanel, "StageBitBtn", QStringLiteral("Stage Plot"), Qt::TabFocus);
  EventButton = MakeButton(ToolPanel, "EventButton", QStringLiteral("Event Data"), Qt::TabFocus);
  row->addWidget(StageBitBtn);
  row->addWidget(EventButton);

  Panel1 = MakePanel(ToolPanel, "Panel1");
  auto* p1 = new QHBoxLayout(Panel1);
  p1->setContentsMargins(2, 2, 2, 2);
  NarrowRadioButton = MakeRadio(Panel1, "NarrowRadioButton", QStringLiteral("Narrow"), true, Qt::TabFocus);
  WideRadioButton = MakeRadio(Panel1, "WideRadioButton", QStringLiteral("Wide"), false, Qt::TabFocus);
  p1->addWidget(NarrowRadioButton);
  p1->addWidget(WideRadioButton);
  // The Narrow/Wide group starts disabled, and no handler in ConnectHandlers is connected to
  // either of its buttons.
  Panel1->setEnabled(false);
  row->addWidget(Panel1);

  Panel8 = MakePanel(ToolPanel, "Panel8", QStringLiteral("  Segment"));
  auto* p8 = new QHBoxLayout(Panel8);
  p8->setContentsMargins(2, 2, 2, 2);
  p8->addWidget(new QLabel(QStringLiteral("  Segment"), Panel8));
  TotalSegmentRadioButton = MakeRadio(Panel8, "TotalSegmentRadioButton", QStringLiteral("T"), false, Qt::TabFocus);
  // H starts checked. A click on either segment radio button only calls UpdateSegmentLabels.
  HourSegmentRadioButton = MakeRadio(Panel8, "HourSegmentRadioButton", QStringLiteral("H"), true, Qt::TabFocus);
  p8->addWidget(TotalSegmentRadioButton);
  p8->addWidget(HourSegmentRadioButton);
  row->addWidget(Panel8);

  // FFT starts checked. A click runs the relayout lambda, which lays out the views and then
  // redraws the page.
  FFTCheckBox = MakeCheckBox(ToolPanel, "FFTCheckBox", QStringLiteral("FFT"), true, Qt::TabFocus);
  row->addWidget(FFTCheckBox);
  VideoOnBitBtn = MakePictureButton(ToolPanel, "VideoOnBitBtn", {}, QStringLiteral("Video"),
                                    QStyle::SP_MediaPlay, Qt::TabFocus);
  // The video button starts disabled. When enabled, its click goes to VideoOnBitBtnClick with
  // takeFocus false.
  VideoOnBitBtn->setEnabled(false);
  row->addWidget(VideoOnBitBtn);
  // CButton is hidden and is neither put in the row layout nor connected in ConnectHandlers.
  CButton = MakeButton(ToolPanel, "CButton", QStringLiteral("CB"), Qt::TabFocus);
  CButton->hide();
  row->addStretch(1);
  return ToolPanel;
}

// Builds the right-hand tab widget, 300 pixels wide, with four tabs in this order: Channel List,
// Summary, Video (hidden) and Color Options. ConnectHandlers refreshes the summary whenever the
// Summary tab becomes current.
QWidget* TScoringForm::BuildInfoPanel() {
  InfoPanel = Named(new QWidget(ExpandedPanel), "InfoPanel", {});
  InfoPanel->setFixedWidth(300);
  auto* v = new QVBoxLayout(InfoPanel);
  v->setContentsMargins(0, 0, 0, 0);
  PageControl1 = Named(new QTabWidget(InfoPanel), "PageControl1", {});
  // The tabs take the focus by Tab (the tab bar, not the tab widget, which
  // would hand it to the tab bar out of order).
  PageControl1->setFocusPolicy(Qt::NoFocus);
  PageControl1->tabBar()->setFocusPolicy(Qt::TabFocus);
  v->addWidget(PageControl1);

  // "Channel List".
  ChannelListTabSheet = Named(new QWidget, "ChannelListTabSheet", QStringLiteral("Channel List"));
  auto* cl = new QGridLayout(ChannelListTabSheet);
  ChannelListBox = Named(new QListWidget(ChannelListTabSheet), "ChannelListBox", QStringLiteral("Channel List"));
  ChannelListBox->setFocusPolicy(Qt::StrongFocus);
  // The list spans both grid columns in row 0 and the label-mode panel takes row 1. The button
  // pairs fill the rows from 2 on.
  cl->addWidget(ChannelListBox, 0, 0, 1, 2);
  Panel6 = MakePanel(ChannelListTabSheet, "Panel6", QStringLiteral("Channel Label"));
  auto* p6 = new QHBoxLayout(Panel6);
  p6->addWidget(new QLabel(QStringLiteral("Channel Label"), Panel6));
  // Type starts checked. A click on either label-mode button lays out the views again and redraws
  // the page.
  ChTypeRadioButton = MakeRadio(Panel6, "ChTypeRadioButton", QStringLiteral("Type"), true, Qt::TabFocus);
  ChNameRadioButton = MakeRadio(Panel6, "ChNameRadioButton", QStringLiteral("Name"), false, Qt::TabFocus);
  p6->addWidget(ChTypeRadioButton);
  p6->addWidget(ChNameRadioButton);
  cl->addWidget(Panel6, 1, 0, 1, 2);
  On = MakeButton(ChannelListTabSheet, "On", QStringLiteral("Show Ch"), Qt::TabFocus);
  Off = MakeButton(ChannelListTabSheet, "Off", QStringLiteral("Hide Ch"), Qt::TabFocus);
  FFTOnButton = MakeButton(ChannelListTabSheet, "FFTOnButton", QStringLiteral("Show FFT"), Qt::TabFocus);
  FFTOffButton = MakeButton(ChannelListTabSheet, "FFTOffButton", QStringLiteral("Hide FFT"), Qt::TabFocus);
  ZoomIn = MakePictureButton(ChannelListTabSheet, "ZoomIn", QStringLiteral("Ch"), QStringLiteral("Zoom In Ch"),
                             QStyle::SP_ArrowUp, Qt::TabFocus);
  ZoomOut = MakePictureButton(ChannelListTabSheet, "ZoomOut", QStringLiteral("Ch"),
                              QStringLiteral("Zoom Out Ch"), QStyle::SP_ArrowDown, Qt::TabFocus);
  ZoomInFFTBitBtn = MakePictureButton(ChannelListTabSheet, "ZoomInFFTBitBtn", QStringLiteral("FFT"),
                                      QStringLiteral("Zoom In FFT"), QStyle::SP_ArrowUp, Qt::TabFocus);
  ZoomOutFFTBitBtn = MakePictureButton(ChannelListTabSheet, "ZoomOutFFTBitBtn", QStringLiteral("FFT"),
                                       QStringLiteral("Zoom Out FFT"), QStyle::SP_ArrowDown, Qt::TabFocus);
  BitBtn1 = MakeButton(ChannelListTabSheet, "BitBtn1", QStringLiteral("++   Ch"), Qt::TabFocus);
  BitBtn4 = MakeButton(ChannelListTabSheet, "BitBtn4", QStringLiteral("--    Ch"), Qt::TabFocus);
  MoveUpBitBtn = MakePictureButton(ChannelListTabSheet, "MoveUpBitBtn", QStringLiteral("Ch"),
                                   QStringLiteral("Move Up Ch"), QStyle::SP_ArrowUp, Qt::TabFocus);
  MoveDownBitBtn = MakePictureButton(ChannelListTabSheet, "MoveDownBitBtn", QStringLiteral("Ch"),
                                     QStringLiteral("Move Down Ch"), QStyle::SP_ArrowDown, Qt::TabFocus);
  ShowSEFButton = MakeButton(ChannelListTabSheet, "ShowSEFButton", QStringLiteral("Show SEF"), Qt::TabFocus);
  HideSEFButton = MakeButton(ChannelListTabSheet, "HideSEFButton", QStringLiteral("Hide SEF"), Qt::TabFocus);
  // Each pair takes one grid row, first button in column 0 and second in column 1. The seven pairs
  // fill rows 2 to 8, so r ends at 9 for the FFT Bins row.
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
  FFTBinsUpDown->setFocusPolicy(Qt::StrongFocus);
  // Looks up the spin box's inner line edit so it can get its own name. findChild returns null
  // when there is none, hence the check.
  FFTBinsEdit = FFTBinsUpDown->findChild<QLineEdit*>();
  if (FFTBinsEdit) Named(FFTBinsEdit, "FFTBinsEdit", QStringLiteral("FFT Bins"));
  cl->addWidget(FFTBinsUpDown, r, 1);
  PageControl1->addTab(ChannelListTabSheet, QStringLiteral("Channel List"));

  // "Summary".
  SummaryTabSheet = Named(new QWidget, "SummaryTabSheet", QStringLiteral("Summary"));
  auto* sv = new QVBoxLayout(SummaryTabSheet);
  // The summary panel creates its radio buttons, save and copy buttons and grid. The form copies
  // those pointers into its own members so the form's code can reach them directly.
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
  // The Video tab is still added so VideoTabSheet sits in the tab widget, but setTabVisible hides
  // its tab.
  const int videoTab = PageControl1->addTab(VideoTabSheet, QStringLiteral("Video"));
  PageControl1->setTabVisible(videoTab, false);

  // "Color Options".
  ColorTabSheet = Named(new QWidget, "ColorTabSheet", QStringLiteral("Color Options"));
  auto* cg = new QGridLayout(ColorTabSheet);
  // Each entry ties a form member to an object name and caption. The loop stores the new colour
  // box through Target.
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
  // Each colour box gets one row: a label in column 0 with the box as its buddy, and the box in
  // column 1. The twelve entries fill rows 0 to 11.
  for (const Box& b : boxes) {
    const QString caption = QString::fromLatin1(b.Caption);
    auto* l = new QLabel(caption, ColorTabSheet);
    *b.Target = Named(new TColorBox(ColorTabSheet), b.Name, caption);
    l->setBuddy(*b.Target);
    cg->addWidget(l, row, 0);
    cg->addWidget(*b.Target, row, 1);
    ++row;
  }
  Button1 = MakeButton(ColorTabSheet, "Button1", QStringLiteral("Option 1"), Qt::TabFocus);
  Button2 = MakeButton(ColorTabSheet, "Button2", QStringLiteral("Option 2"), Qt::TabFocus);
  Button3 = MakeButton(ColorTabSheet, "Button3", QStringLiteral("Option 3"), Qt::TabFocus);
  ColorOKButton = MakeButton(ColorTabSheet, "ColorOKButton", QStringLiteral("Change"), Qt::TabFocus);
  // The three scheme buttons and Change take the two rows after the boxes. The stretch on the row
  // below them keeps the whole grid at the top of the tab.
  cg->addWidget(Button1, row, 0);
  cg->addWidget(Button2, row, 1);
  cg->addWidget(Button3, row + 1, 0);
  cg->addWidget(ColorOKButton, row + 1, 1);
  cg->setRowStretch(row + 2, 1);
  PageControl1->addTab(ColorTabSheet, QStringLiteral("Color Options"));
  return InfoPanel;
}

// Builds the bottom strip at a fixed 64-pixel height. The segment slider and one play button sit
// on row 0, the page slider and the other play button on row 1.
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
  // The page bar's values are page numbers, so a tick marks every sixth page.
  PageTrackBar->setTickInterval(6);
  SegmentTrackBar->setEnabled(false);
  PageTrackBar->setEnabled(false);
  PlayBitBtn1 = MakePictureButton(ScorePanel, "PlayBitBtn1", {}, QStringLiteral("Play"), QStyle::SP_MediaPlay, Qt::NoFocus);
  PlayBitBtn2 = MakePictureButton(ScorePanel, "PlayBitBtn2", {}, QStringLiteral("Play"), QStyle::SP_MediaPlay, Qt::NoFocus);
  // Nothing plays from here: the sliders move by hand and the recording's
  // video plays in the video player.
  for (QPushButton* b : {PlayBitBtn1, PlayBitBtn2}) {
    b->setEnabled(false);
    b->setToolTip(QStringLiteral("Play: not available here (move the slider; the video button opens the video player)"));
  }
  g->addWidget(SegmentTrackBar, 0, 0);
  g->addWidget(PlayBitBtn1, 0, 1);
  g->addWidget(PageTrackBar, 1, 0);
  g->addWidget(PlayBitBtn2, 1, 1);
  return ScorePanel;
}

// Connects each control's signal to its handler. Every connection runs through Guard with a flag
// as its second argument. The flag is true by default and false for the stage plot, event list,
// video, SEF buttons, sliders, FFT bins, tab change and double click. The tab order is set last.
void TScoringForm::ConnectHandlers() {
  // click binds a member-function handler and clickDo binds any callable; both default takeFocus
  // to true.
  auto click = [this](QAbstractButton* b, void (TScoringForm::*handler)(), bool takeFocus = true) {
    connect(b, &QAbstractButton::clicked, this, [this, handler, takeFocus] {
      Guard([this, handler] { (this->*handler)(); }, takeFocus);
    });
  };
  auto clickDo = [this](QAbstractButton* b, std::function<void()> f, bool takeFocus = true) {
    connect(b, &QAbstractButton::clicked, this, [this, f, takeFocus] { Guard(f, takeFocus); });
  };
  click(TimeButton, &TScoringForm::TimeButtonMouseUp);
  // ShowScoringTool can return null, so Prepare runs only when a stage plot form comes back.
  clickDo(StageBitBtn, [this] { if (TStagePlotForm* plot = ShowScoringTool<TStagePlotForm>(this)) plot->Prepare(); }, false);
  // The event list is the frame's one window; it shows the newest scoring window's events.
  clickDo(EventButton, [] { if (TEventDataForm* list = Windows().Find<TEventDataForm>()) list->show(); }, false);
  click(VideoOnBitBtn, &TScoringForm::VideoOnBitBtnClick, false);
  click(On, &TScoringForm::OnClick);
  click(Off, &TScoringForm::OffClick);
  click(FFTOnButton, &TScoringForm::FFTOnButtonClick);
  click(FFTOffButton, &TScoringForm::FFTOffButtonClick);
  // Channel zoom uses steps of 1.1 and 0.9, the ++ and -- buttons use 2.0 and 0.5, and the move
  // buttons shift by +2.0 or -2.0.
  clickDo(ZoomIn, [this] { ZoomChannel(1.1); });
  clickDo(ZoomOut, [this] { ZoomChannel(0.9); });
  clickDo(BitBtn1, [this] { ZoomChannel(2.0); });
  clickDo(BitBtn4, [this] { ZoomChannel(0.5); });
  clickDo(MoveUpBitBtn, [this] { MoveChannel(2.0); });
  clickDo(MoveDownBitBtn, [this] { MoveChannel(-2.0); });
  clickDo(ZoomInFFTBitBtn, [this] { ZoomSpectra(1.1); });
  clickDo(ZoomOutFFTBitBtn, [this] { ZoomSpectra(0.9); });
  // The SEF buttons only show or hide the four SEF labels; they trigger no redraw.
  auto sefLabels = [this](bool visible) {
    for (QLabel* l : {SEF50Label, SEF75Label, SEF90Label, SEF95Label}) l->setVisible(visible);
  };
  clickDo(ShowSEFButton, [sefLabels] { sefLabels(true); }, false);
  clickDo(HideSEFButton, [sefLabels] { sefLabels(false); }, false);
  // Label mode, colour scheme and the FFT box change what the views show, so the views are laid
  // out again before the page is redrawn.
  auto relayout = [this] {
    LayoutViews();
    DrawPage();
  };
  clickDo(ChTypeRadioButton, relayout);
  clickDo(ChNameRadioButton, relayout);
  // Each scheme button first applies its scheme, numbered 1 to 3, and then relays out and redraws.
  clickDo(Button1, [this, relayout] { SetColorScheme(1); relayout(); });
  clickDo(Button2, [this, relayout] { SetColorScheme(2); relayout(); });
  clickDo(Button3, [this, relayout] { SetColorScheme(3); relayout(); });
  click(ColorOKButton, &TScoringForm::ColorOKButtonClick);
  clickDo(TotalSegmentRadioButton, [this] { UpdateSegmentLabels(); });
  clickDo(HourSegmentRadioButton, [this] { UpdateSegmentLabels(); });
  clickDo(FFTCheckBox, relayout);
  // i is captured by value, so each button reports its own index.
  for (int i = 0; i < kChannelButtons; ++i)
    clickDo(ChannelButtons[static_cast<std::size_t>(i)], [this, i] { CButtonClick(i); });

  // SetBarsQuietly raises barsQuiet_ around its own setValue calls. These handlers therefore also
  // run for programmatic moves, with that flag set.
  connect(SegmentTrackBar, &QSlider::valueChanged, this,
          [this] { Guard([this] { SegmentTrackBarChange(); }, false); });
  connect(PageTrackBar, &QSlider::valueChanged, this,
          [this] { Guard([this] { PageTrackBarChange(); }, false); });
  connect(ChannelListBox, &QListWidget::itemClicked, this,
          [this] { Guard([this] { ChannelListBoxMouseUp(); }); });
  // Every change of the FFT bins value, typed or stepped, calls FFTBinsUpDownChange.
  connect(FFTBinsUpDown, &QSpinBox::valueChanged, this,
          [this] { Guard([this] { FFTBinsUpDownChange(); }, false); });
  // Only a switch to the Summary tab does anything, and that is to show the summary.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
    Guard([this, index] {
      if (PageControl1->widget(index) == SummaryTabSheet) ShowSummary();
    }, false);
  });
  // A double click on the expanded view opens the same action as Enter on the page. A single click
  // on either view only takes the focus.
  connect(ExpandedImage, &TImage::DoubleClicked, this, [this] { Guard([this] { ExpandedImageDblClick(); }, false); });
  connect(ExpandedImage, &TImage::Clicked, this, [this] { TakeFocus(); });
  connect(CompressedImage, &TImage::Clicked, this, [this] { TakeFocus(); });
  SetTabOrder();
}

void TScoringForm::SetTabOrder() {
  // The page, its two views, then the tool bar from left to right; after it
  // the controls in the order they stand (the channel label buttons, the tabs
  // and the controls of the tab shown).
  QWidget* const chain[] = {this,        ExpandedImage, CompressedImage,   TimeButton,
                            StageBitBtn, EventButton,   NarrowRadioButton, WideRadioButton,
                            TotalSegmentRadioButton,    HourSegmentRadioButton, FFTCheckBox, VideoOnBitBtn};
  // Each neighbouring pair is linked, so Tab moves from chain[i-1] to chain[i]. The twelve entries
  // make eleven setTabOrder calls, starting with the window and ending at the video button.
  for (std::size_t i = 1; i < std::size(chain); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

}  // namespace morvane
