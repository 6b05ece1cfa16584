// The scoring window's keys: the Qt key to the core's key action, the
// window-wide key filter and the redraw each key action needs.

#include "gui/scoring/Scoringunit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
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
#include "gui/scoring/HourlySummaryPanel.h"
#include "gui/scoring/ScoringFormParts.h"
#include "gui/scoring/ScoringTool.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Grid.h"
#include "platform/PassRunner.h"
#include "platform/Screen.h"
#include "core/common/Result.h"

namespace morvane {

using namespace scoring_parts;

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
  if (RefusesCommands()) return true;  // a pass holds the recording: the key does nothing
  Guarded([this, &key] { HandleScoringKey(*key); });
  return *key != TKey::Other;
}

bool TScoringForm::IsPage(const QWidget* w) const {
  return w == this || w == ExpandedImage || w == CompressedImage || w == FFTImage;
}

bool TScoringForm::ControlTakesKey(const QWidget* w, int qtKey) {
  switch (qtKey) {
    case Qt::Key_Space:
      // Space presses a button, check box or radio button the keyboard reached.
      return qobject_cast<const QAbstractButton*>(w) != nullptr;
    case Qt::Key_Left:
    case Qt::Key_Right:
      // Arrows move within a group of radio buttons, the tabs, a list or a box.
      return qobject_cast<const QRadioButton*>(w) || qobject_cast<const QTabBar*>(w) ||
             qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QComboBox*>(w);
    default:
      return false;
  }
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
  // Tab and Shift+Tab move the focus through the window's controls.
  if (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) return false;
  if (focusInside && !IsPage(focus)) {
    // A control the keyboard reached keeps the keys it works with; the other
    // scoring keys still score.
    if (ControlTakesKey(focus, ke->key())) return false;
  } else if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && ke->modifiers() == Qt::NoModifier &&
             recording_.IsOpen() && !RefusesCommands()) {
    // Enter on the page opens the focus view at the current segment, as a
    // double click on the expanded view does.
    Guard([this] { ExpandedImageDblClick(); }, false);
    return true;
  }
  return FormKeyDown(ke->key(), ke->modifiers());
}

void TScoringForm::HandleScoringKey(TKey key) {
  WithPageMemory([this, key] {
    const TOpenRecording::TKeyOutcome out = recording_.PressKey(key);
    ShowNotices(out.Notices, sink_);
    ShowScoreWriteState();
    if (!out.Acted) {
      // A key the score file's failed write refuses is heard as well as read.
      if (out.WriteFailed) QApplication::beep();
      return;
    }
    if (out.PageLoaded) InvalidateEnvelopes();
    ApplyOutcome(out);
  });
}

std::int64_t TScoringForm::PageStartSegment() const {
  const std::int32_t loaded = recording_.LoadedPageStart();
  return loaded >= 0 ? loaded : static_cast<std::int64_t>(recording_.CurrentPage()) * recording_.PageSegments();
}

void TScoringForm::DrawCursorAt(TColor color) {
  const std::int64_t start = PageStartSegment();
  const std::int64_t c = recording_.CurrentSegment();
  if (recording_.LoadedPageStart() < 0 || c < start || c >= start + recording_.PageSegments()) return;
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
  emit CurrentSegmentChanged(recording_.CurrentSegment());
}

void TScoringForm::ShowScoreWriteState() {
  if (!ScoreWriteStaticText || PassRunning() || recording_.Leased()) return;
  const QString text = Q(recording_.ScoreWriteRefusalText());
  const bool shown = !text.isEmpty();
  if (ScoreWriteStaticText->text() != text) ScoreWriteStaticText->setText(text);
  if (ScoreWriteStaticText->isVisibleTo(this) == shown) return;
  ScoreWriteStaticText->setVisible(shown);
  // The page lost or gained the banner's height.
  RelayoutSoon();
}

void TScoringForm::SetBarsQuietly() {
  barsQuiet_ = true;
  SegmentTrackBar->setValue(recording_.CursorCell());
  PageTrackBar->setValue(recording_.CurrentPage());
  barsQuiet_ = false;
}

}  // namespace morvane
