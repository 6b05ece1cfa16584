/*
 * Builds and runs the main MDI frame. The constructor lays the tool bar above the MDI area, builds
 * the menus, connects each entry and button that has a handler through GuardedSlot, and starts a
 * one-shot timer. The Score, Sleep and FFT handlers add a new child to the MDI area, set a flag
 * and refresh Open and Save; the other handlers look a tool window up in the registry and show it.
 * UpdateFileCommands also runs on each activation change and before the File menu opens, so Open
 * and Save follow the active child. closeEvent asks the original-data export and then each child,
 * and emits Closed only when all agree.
 */
#include "gui/app/Mainunit.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "gui/analysis/Channeloperationunit.h"
#include "gui/analysis/Correlationunit.h"
#include "gui/app/Aboutunit.h"
#include "gui/dsp/Filterunit.h"
#include "gui/export/Originaldatalistunit.h"
#include "gui/lists/Scorelistunit.h"
#include "gui/lists/Stimdatalistunit.h"
#include "gui/lists/Stimulationsumunit.h"
#include "gui/scoring/Scoringunit.h"
#include "gui/summaries/Fftunit.h"
#include "gui/summaries/Sleepunit.h"
#include "gui/shared/CloseQuery.h"
#include "gui/shared/Windows.h"
#include "platform/Application.h"

namespace morvane {

namespace {

enum class Glyph { Open, Save, Copy, Print, ChOperation, Correlation, Filter, Frame };

// The small pictures of the tool buttons and the frame's icon, drawn here so
// that no image files are needed.
QIcon DrawGlyph(Glyph glyph) {
  // The frame icon is 32 px square and each tool-button picture 20 px, the icon size the tool bar
  // sets.
  const int s = glyph == Glyph::Frame ? 32 : 20;
  QPixmap pm(s, s);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor ink(40, 40, 40);
  p.setPen(QPen(ink, 1.2));
  switch (glyph) {
    case Glyph::Open:
      p.setBrush(QColor(240, 200, 90));
      p.drawRect(QRectF(2.5, 6.5, 15, 10));
      p.drawRect(QRectF(2.5, 4.5, 6, 2));
      break;
    case Glyph::Save:
      p.setBrush(QColor(70, 110, 190));
      p.drawRect(QRectF(2.5, 2.5, 15, 15));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(5.5, 2.5, 9, 6));
      break;
    case Glyph::Copy:
      p.setBrush(Qt::white);
      p.drawRect(QRectF(2.5, 2.5, 10, 12));
      p.drawRect(QRectF(7.5, 5.5, 10, 12));
      break;
    case Glyph::Print:
      p.setBrush(Qt::white);
      p.drawRect(QRectF(5.5, 2.5, 9, 6));
      p.setBrush(QColor(160, 160, 160));
      p.drawRect(QRectF(2.5, 8.5, 15, 7));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(5.5, 13.5, 9, 4));
      break;
    case Glyph::ChOperation:
      p.drawLine(QPointF(3, 6), QPointF(9, 6));
      p.drawLine(QPointF(6, 3), QPointF(6, 9));
      p.drawLine(QPointF(11, 14), QPointF(17, 14));
      p.drawLine(QPointF(3, 17), QPointF(17, 3));
      break;
    case Glyph::Correlation:
      p.setBrush(ink);
      for (const QPointF& c : {QPointF(4, 15), QPointF(7, 12), QPointF(9, 11), QPointF(12, 8),
                               QPointF(14, 7), QPointF(16, 4)}) {
        p.drawEllipse(c, 1.2, 1.2);
      }
      break;
    case Glyph::Filter:
    case Glyph::Frame: {
      QPainterPath path;
      const double h = s / 2.0;
      path.moveTo(1, h);
      // The zigzag runs around the middle row h. Points with x % 4 of 0 or 1 lie above it and 2 or
      // 3 below, and odd x swing half as far. For the filter (s = 20, h = 10), x = 1 gives 10 -
      // 0.35*20*0.5 = 6.5 and x = 2 gives 10 + 7 = 17. From x = 10 on, the amplitude drops to
      // 0.08; the frame icon uses 0.3 throughout.
      for (int x = 1; x < s; ++x) {
        const double a = glyph == Glyph::Filter ? (x < s / 2 ? 0.35 : 0.08) : 0.3;
        path.lineTo(x, h - a * s * ((x % 4 < 2) ? 1 : -1) * (x % 2 ? 0.5 : 1.0));
      }
      // Only the frame icon gets a dark rounded tile behind a green trace; the filter picture
      // keeps the ink pen.
      if (glyph == Glyph::Frame) {
        p.setBrush(QColor(30, 50, 90));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(0, 0, s, s), 5, 5);
        p.setPen(QPen(QColor(120, 230, 140), 1.6));
        p.setBrush(Qt::NoBrush);
      }
      p.drawPath(path);
      break;
    }
  }
  return QIcon(pm);
}

QAction* AddAction(QMenu* menu, const QString& text, const char* name) {
  QAction* a = menu->addAction(text);
  a->setObjectName(QString::fromLatin1(name));
  return a;
}

// Asks one child whether it may close, without closing it: through
// TCloseQuery when the window (or its sub-window) implements it, else with a
// close event its closeEvent() may ignore. Sending the event alone does not
// close the widget.
bool ChildAgreesToClose(QMdiSubWindow* sub) {
  // The sub-window's own answer wins. The content widget is asked only when the sub-window does
  // not implement TCloseQuery, and a sub-window with no content counts as agreeing.
  if (auto* query = dynamic_cast<TCloseQuery*>(sub)) return query->FormCloseQuery();
  QWidget* w = sub->widget();
  if (!w) return true;
  if (auto* query = dynamic_cast<TCloseQuery*>(w)) return query->FormCloseQuery();
  // A QCloseEvent starts out accepted, so a content widget whose closeEvent() does not call
  // ignore() counts as agreeing.
  QCloseEvent event;
  QCoreApplication::sendEvent(w, &event);
  return event.isAccepted();
}

}  // namespace

TMainForm::TMainForm(QWidget* parent)
    : TFrameWindow(parent), OpenDialog(&SharedOpenDialog()), SaveDialog(&SharedSaveDialog()) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Morvane"));
  setWindowIcon(DrawGlyph(Glyph::Frame));

  // The tool bar is created with the frame as parent and then moved into this central widget.
  // There it sits above the MDI area in one margin-free vertical layout, and the area takes all
  // spare height (stretch 1).
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildToolBar();
  ToolBar->setParent(central);
  layout->addWidget(ToolBar);
  MdiArea = new QMdiArea(central);
  MdiArea->setObjectName(QStringLiteral("MdiArea"));
  layout->addWidget(MdiArea, 1);
  setCentralWidget(central);
  // BuildMenu must run before the connect to File1 and the setToolTipsVisible call below; both use
  // the menu it creates.
  BuildMenu();
  // Activation changes, and a closed child is gone only after the signal.
  connect(MdiArea, &QMdiArea::subWindowActivated, this, GuardedSlot([this] {
            UpdateFileCommands();
            QTimer::singleShot(0, this, GuardedSlot([this] { UpdateFileCommands(); }));
          }));
  connect(File1, &QMenu::aboutToShow, this, GuardedSlot([this] { UpdateFileCommands(); }));
  // The children in turn from the keyboard, as the MDI area offers it.
  const auto cycle = [this](const char* name, QList<QKeySequence> keys, void (QMdiArea::*step)()) {
    auto* a = new QAction(this);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcuts(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
    connect(a, &QAction::triggered, MdiArea, step);
    return a;
  };
  NextChild = cycle("NextChild", {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_F6)},
                    &QMdiArea::activateNextSubWindow);
  // Shift+Tab is bound both as Backtab and as Tab, because the key may be reported either way.
  PreviousChild = cycle("PreviousChild",
                        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6)},
                        &QMdiArea::activatePreviousSubWindow);
  File1->setToolTipsVisible(true);
  UpdateFileCommands();

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setInterval(kTimerInterval);
  Timer->setSingleShot(true);
  connect(Timer, &QTimer::timeout, this, GuardedSlot([this] { TimerTimer(); }));

  // Constructor steps: the timer, then the correlation window's pair grid and channel map.
  Timer->start();
  // Runs only if the correlation window was registered before the frame was built; otherwise its
  // view is not set up here.
  if (auto* correlation = Windows().Find<TCorrelationForm>()) correlation->InitView();
}

TMainForm::~TMainForm() {
  // The children go after this body, and the area activates its remaining
  // sub-windows as they close: none of that may reach a frame that is half
  // destroyed.
  if (MdiArea) MdiArea->disconnect(this);
  if (File1) File1->disconnect(this);
}

void TMainForm::BuildMenu() {
  QMenuBar* bar = menuBar();
  File1 = bar->addMenu(QStringLiteral("&File"));
  File1->setObjectName(QStringLiteral("File1"));
  Open1 = AddAction(File1, QStringLiteral("Open"), "Open1");
  Save1 = AddAction(File1, QStringLiteral("Save"), "Save1");
  SaveAs1 = AddAction(File1, QStringLiteral("Save As"), "SaveAs1");
  Close1 = AddAction(File1, QStringLiteral("Close"), "Close1");
  // "Save As" and "Close" have no action: disabled so that the user can tell.
  SaveAs1->setEnabled(false);
  Close1->setEnabled(false);

  // Score and About are actions on the menu bar itself, so one click runs them without a
  // drop-down.
  Score1 = bar->addAction(QStringLiteral("&Score"));
  Score1->setObjectName(QStringLiteral("Score1"));

  Group1 = bar->addMenu(QStringLiteral("&Group"));
  Group1->setObjectName(QStringLiteral("Group1"));
  Sleep1 = AddAction(Group1, QStringLiteral("Sleep"), "Sleep1");
  FFT1 = AddAction(Group1, QStringLiteral("FFT"), "FFT1");

  Utility1 = bar->addMenu(QStringLiteral("&Utility"));
  Utility1->setObjectName(QStringLiteral("Utility1"));
  O1 = AddAction(Utility1, QStringLiteral("Original Data"), "O1");
  ScoreData1 = AddAction(Utility1, QStringLiteral("Score List"), "ScoreData1");
  DOList1 = AddAction(Utility1, QStringLiteral("DO List"), "DOList1");
  StimulationData1 = AddAction(Utility1, QStringLiteral("Stimulation Data"), "StimulationData1");
  SEF1 = AddAction(Utility1, QStringLiteral("SEF List"), "SEF1");

  Help1 = bar->addAction(QStringLiteral("&About"));
  Help1->setObjectName(QStringLiteral("Help1"));

  const auto on = [this](QAction* a, void (TMainForm::*handler)()) {
    connect(a, &QAction::triggered, this, GuardedSlot([this, handler] { (this->*handler)(); }));
  };
  on(Open1, &TMainForm::OpenClick);
  on(Save1, &TMainForm::SaveClick);
  on(Score1, &TMainForm::Score1Click);
  on(Sleep1, &TMainForm::Sleep1Click);
  on(FFT1, &TMainForm::FFT1Click);
  on(O1, &TMainForm::O1Click);
  on(ScoreData1, &TMainForm::ScoreData1Click);
  on(DOList1, &TMainForm::DOList1Click);
  on(StimulationData1, &TMainForm::StimulationData1Click);
  on(SEF1, &TMainForm::SEF1Click);
  on(Help1, &TMainForm::Help1Click);
}

void TMainForm::BuildToolBar() {
  ToolBar = new QFrame(this);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setAccessibleName(QStringLiteral("Tool bar"));
  ToolBar->setFixedHeight(29);
  ToolBar->setMinimumWidth(260);

  struct ButtonDef {
    QToolButton** button;
    const char* name;
    int left;
    const char* hint;  // accessible name; also the tip when showTip
    bool showTip;
    Glyph glyph;
    void (TMainForm::*handler)();
  };
  // Buttons are placed by hand, 32 px apart at y = 2 in the 29 px bar (2 + 25 + 2). The jump from
  // 104 to 168 separates the chart buttons from the tool-window buttons, and the last button ends
  // at 257, inside the 260 px minimum width.
  const ButtonDef buttons[] = {
      {&FileOpenBitBtn, "FileOpenBitBtn", 8, "Open File", true, Glyph::Open, &TMainForm::OpenClick},
      {&SaveBitBtn, "SaveBitBtn", 40, "Save", true, Glyph::Save, &TMainForm::SaveClick},
      {&CopyBitBtn, "CopyBitBtn", 72, "Copy Chart", true, Glyph::Copy, nullptr},
      {&PrintBitBtn, "PrintBitBtn", 104, "Print Chart", true, Glyph::Print, nullptr},
      {&ChOperationBitBtn, "ChOperationBitBtn", 168, "Channel Operation", false, Glyph::ChOperation,
       &TMainForm::ChOperationBitBtnClick},
      {&CorrelationBitBtn, "CorrelationBitBtn", 200, "Correlation", false, Glyph::Correlation,
       &TMainForm::CorrelationBitBtnClick},
      {&FilterBitBtn, "FilterBitBtn", 232, "Filter", false, Glyph::Filter, &TMainForm::FilterBitBtnClick},
  };
  for (const ButtonDef& s : buttons) {
    auto* b = new QToolButton(ToolBar);
    b->setObjectName(QString::fromLatin1(s.name));
    b->setAccessibleName(QString::fromLatin1(s.hint));
    if (s.showTip) b->setToolTip(QString::fromLatin1(s.hint));
    b->setIcon(DrawGlyph(s.glyph));
    b->setIconSize(QSize(20, 20));
    b->setGeometry(s.left, 2, 25, 25);
    // A definition without a handler still has its button stored through s.button below, so every
    // button pointer is set.
    if (s.handler) {
      const auto handler = s.handler;
      connect(b, &QToolButton::clicked, this, GuardedSlot([this, handler] { (this->*handler)(); }));
    } else {
      b->setEnabled(false);  // no action (copy and print chart): the user can tell
    }
    *s.button = b;
  }
}

bool TMainForm::IsActiveChild(const QWidget* w) const {
  if (!w) return false;
  // w may be either the QMdiSubWindow itself or the widget it wraps. With no current sub-window,
  // the answer is false.
  const QMdiSubWindow* sub = MdiArea->currentSubWindow();
  if (!sub) return false;
  return sub == w || sub->widget() == w;
}

void TMainForm::UpdateFileCommands() {
  // Open needs the newest scoring window to be the active child, not just any scoring window. With
  // windows A and B open, B newest and A active, canOpen is false. Save likewise needs the newest
  // Sleep or FFT summary to be active.
  const bool canOpen = ScoringOpen && IsActiveChild(Windows().Find<TScoringForm>());
  const bool canSave = (SleepSummaryOpen && IsActiveChild(Windows().Find<TSleepForm>())) ||
                       (FFTSummaryOpen && IsActiveChild(Windows().Find<TFFTForm>()));
  const QString openTip = canOpen ? QStringLiteral("Open File")
                                  : QStringLiteral("Open File: not available (it opens another recording in the "
                                                   "active scoring window; \"Score\" opens one)");
  const QString saveTip = canSave ? QStringLiteral("Save")
                                  : QStringLiteral("Save: not available (it saves the active group summary, "
                                                   "Sleep or FFT)");
  if (Open1) {
    Open1->setEnabled(canOpen);
    Open1->setToolTip(openTip);
  }
  if (Save1) {
    Save1->setEnabled(canSave);
    Save1->setToolTip(saveTip);
  }
  if (FileOpenBitBtn) {
    FileOpenBitBtn->setEnabled(canOpen);
    FileOpenBitBtn->setToolTip(openTip);
  }
  if (SaveBitBtn) {
    SaveBitBtn->setEnabled(canSave);
    SaveBitBtn->setToolTip(saveTip);
  }
}

void TMainForm::AddChild(QWidget* w) {
  if (!w) return;
  QMdiSubWindow* sub = nullptr;
  // Walks up from w looking for a QMdiSubWindow of this frame's area, which the creator may
  // already have wrapped w in. Only when none is found is w wrapped here, so it never gets a
  // second sub-window.
  for (QWidget* p = w; p && !sub; p = p->parentWidget()) {
    auto* candidate = qobject_cast<QMdiSubWindow*>(p);
    if (candidate && candidate->mdiArea() == MdiArea) sub = candidate;
  }
  if (!sub) sub = MdiArea->addSubWindow(w);
  sub->show();
  MdiArea->setActiveSubWindow(sub);
}

void TMainForm::OpenClick() {
  TScoringForm* newest = Windows().Find<TScoringForm>();
  // Repeats the canOpen test, so the handler does nothing whenever the command would be disabled.
  if (ScoringOpen && IsActiveChild(newest)) newest->OpenRecording();
}

void TMainForm::SaveClick() {
  // Only one child is active at a time, so at most one of the two saves runs.
  if (SleepSummaryOpen && IsActiveChild(Windows().Find<TSleepForm>())) Windows().Find<TSleepForm>()->FrameSave();
  if (FFTSummaryOpen && IsActiveChild(Windows().Find<TFFTForm>())) Windows().Find<TFFTForm>()->FrameSave();
}

void TMainForm::Score1Click() {
  showMaximized();
  // The registry's newest scoring window is taken before CreateScoringWindow runs, so it can be
  // restored below; as a QPointer it reads null if that window is freed meanwhile.
  const QPointer<TScoringForm> previous = Windows().Find<TScoringForm>();
  TScoringForm* form = CreateScoringWindow(MdiArea);
  AddChild(form);
  // created turns null if OpenRecording frees the new window, so the test below reads Recording
  // only from a live window. Example: A is newest, Score creates B, and the dialog is cancelled; B
  // closes and A is set back as newest.
  const QPointer<TScoringForm> created = form;
  // A cancelled dialog (or a recording that does not open) closes the new
  // window again: the scoring window that was newest before is again the one
  // "Open" acts on.
  if (!form->OpenRecording() && (!created || !created->Recording.IsOpen()) && previous)
    Windows().Set<TScoringForm>(previous.data());
  // The flag is set even when the new window closed again; Open is then gated only by which
  // scoring window is newest and active.
  ScoringOpen = 1;
  UpdateFileCommands();
}

void TMainForm::Sleep1Click() {
  showMaximized();
  AddChild(CreateSleepWindow(MdiArea));
  SleepSummaryOpen = 1;
  UpdateFileCommands();
}

void TMainForm::FFT1Click() {
  showMaximized();
  AddChild(CreateFFTWindow(MdiArea));
  FFTSummaryOpen = 1;
  UpdateFileCommands();
}

void TMainForm::O1Click() {
  // Tool-window entries look their window up at click time and do nothing when it is not
  // registered.
  if (auto* list = Windows().Find<TOriginalDataListForm>()) list->ShowWindow();
}

void TMainForm::ScoreData1Click() {
  // One list window serves both entries: ShowAs(false) gives the score list and ShowAs(true) the
  // SEF list.
  if (auto* list = Windows().Find<TScoreListForm>()) list->ShowAs(false);
}

void TMainForm::DOList1Click() {
  if (auto* list = Windows().Find<TStimDataListForm>()) {
    list->show();
    list->raise();
  }
}

void TMainForm::StimulationData1Click() {
  if (auto* summary = Windows().Find<TStimSumForm>()) summary->ShowAsStimulationList();
}

void TMainForm::SEF1Click() {
  if (auto* list = Windows().Find<TScoreListForm>()) list->ShowAs(true);
}

void TMainForm::Help1Click() {
  if (!Windows().Find<TAboutForm>()) return;
  Windows().Find<TAboutForm>()->show();
  Windows().Find<TAboutForm>()->raise();
  Windows().Find<TAboutForm>()->activateWindow();
}

void TMainForm::ChOperationBitBtnClick() {
  if (auto* operation = Windows().Find<TChannelOperationForm>()) operation->ShowFor(Windows().Find<TScoringForm>());
}

void TMainForm::CorrelationBitBtnClick() {
  if (auto* correlation = Windows().Find<TCorrelationForm>()) correlation->ShowFor(Windows().Find<TScoringForm>());
}

void TMainForm::FilterBitBtnClick() {
  Windows().Show<TFilterForm>();
}

void TMainForm::TimerTimer() {
  // Runs once, kTimerInterval (2000 ms) after construction, and writes the name and version line
  // into the about box when that window is registered.
  Timer->stop();
  if (Windows().Find<TAboutForm>()) {
    Windows().Find<TAboutForm>()->InfoLabel->setText(QStringLiteral("Morvane %1: analysis of sleep recordings")
                                      .arg(QStringLiteral("0.1")));
  }
}

bool TMainForm::FormCloseQuery() {
  // An export of the original-data window (a window of its own, not a child)
  // stops first; the frame closes once it has ended.
  if (auto* list = Windows().Find<TOriginalDataListForm>(); list && list->AskToStopBeforeClose(this)) return false;
  // subWindowList(StackingOrder) puts the topmost window last, hence the reversal below.
  QList<QMdiSubWindow*> children = MdiArea->subWindowList(QMdiArea::StackingOrder);
  std::reverse(children.begin(), children.end());  // front-most first
  for (QMdiSubWindow* sub : children) {
    // The first refusal ends the query. Children asked before it have agreed but stay open, and
    // later ones are not asked.
    if (!ChildAgreesToClose(sub)) return false;
  }
  return true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  bool agreed = false;
  // agreed stays false when FormCloseQuery throws, because Guarded catches the exception; the
  // close is then ignored.
  Guarded([&] { agreed = FormCloseQuery(); });
  if (!agreed) {
    event->ignore();
    return;
  }
  event->accept();
  emit Closed();
}

}  // namespace morvane
