/*
 * Builds widgets that carry names and accessible names, and adds what assistive tools need on top
 * of Qt's defaults. A factory installed once gives value labels, non-checkable group boxes and
 * push buttons with an attached menu their own accessibility interfaces, which read the shown text
 * or title each time they are asked. TValueLabel keeps its accessible description and, when
 * elided, its tool tip in step with its text: every set, change event and paint calls Expose. A
 * menu is tied to a button through a dynamic property, so AttachedMenu, AttachMenu and the menu
 * button interface all go through that property. FitToText only ever widens a widget to fit its
 * caption.
 */
#include "platform/Controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTextDocumentFragment>

#include <algorithm>

namespace morvane {

namespace {

// The shown text without markup.
QString PlainText(const QLabel* l) {
  const QString t = l->text();
  // Only text in a non-plain format that Qt::mightBeRichText accepts is parsed as HTML and
  // flattened, so "<b>5</b> V" gives "5 V"; all other text comes back unchanged.
  if (l->textFormat() == Qt::PlainText || !Qt::mightBeRichText(t)) return t;
  return QTextDocumentFragment::fromHtml(t).toPlainText();
}

// A value label for assistive tools: named by its caption, its value and
// description the text it shows at the moment it is asked.
class TValueLabelAccessible : public QAccessibleWidget {
 public:
  explicit TValueLabelAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::StaticText) {}
  QString text(QAccessible::Text t) const override {
    const auto* l = static_cast<const QLabel*>(widget());
    switch (t) {
      case QAccessible::Name: {
        // An empty accessible name falls back to the shown text, so an unnamed label is still
        // announced.
        const QString name = l->accessibleName();
        return name.isEmpty() ? PlainText(l) : name;
      }
      // Description and Value are read from the label on every query, so they never lag behind the
      // text.
      case QAccessible::Description:
      case QAccessible::Value:
        return PlainText(l);
      default:
        return QAccessibleWidget::text(t);
    }
  }
};

// A caption without its mnemonic ampersands ("&Save" reads "Save", "&&" "&").
QString StripAmpersands(const QString& caption) {
  QString out;
  out.reserve(caption.size());
  // A lone '&' is dropped and "&&" gives one '&' with the second skipped; "A&&&B" gives "A&B", and
  // a trailing '&' disappears.
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == QLatin1Char('&')) {
      if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) out += caption[++i];
      continue;
    }
    out += caption[i];
  }
  return out;
}

// A group box, named by the title it shows at the moment it is asked (a title
// may carry values: "File Information: 2 AD Channels 0 DO Channels").
class TGroupBoxAccessible : public QAccessibleWidget {
 public:
  explicit TGroupBoxAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Grouping) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      // Names the box by its current title; an empty title falls back to the accessible name.
      const QString title = StripAmpersands(static_cast<const QGroupBox*>(widget())->title());
      return title.isEmpty() ? widget()->accessibleName() : title;
    }
    return QAccessibleWidget::text(t);
  }
};

// Dynamic property on the button that holds the attached menu as a QObject*; AttachMenu sets it,
// AttachedMenu reads it, and the menu's destruction clears it.
const char kMenuProperty[] = "morvaneAttachedMenu";

// A push button that pops up a menu: its widget children, then the menu.
class TMenuButtonAccessible : public QAccessibleWidget {
 public:
  explicit TMenuButtonAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::ButtonMenu) {}
  QPushButton* Button() const { return static_cast<QPushButton*>(widget()); }
  QMenu* Menu() const { return AttachedMenu(widget()); }

  QString text(QAccessible::Text t) const override {
    QString s = QAccessibleWidget::text(t);
    // Uses the caption, without mnemonics, only when no accessible name was set.
    if (s.isEmpty() && t == QAccessible::Name) s = StripAmpersands(Button()->text());
    return s;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    // Expanded is reported only while a menu is attached and visible.
    s.hasPopup = true;
    s.pressed = Button()->isDown();
    if (QMenu* m = Menu()) s.expanded = m->isVisible();
    return s;
  }
  QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }
  void doAction(const QString& action) override {
    // Both actions click the button, and only while it is enabled.
    if ((action == pressAction() || action == showMenuAction()) && Button()->isEnabled()) Button()->click();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  // The menu is appended after the widget children, so its index equals the widget child count;
  // indexOfChild maps it back to that index.
  int childCount() const override { return QAccessibleWidget::childCount() + (Menu() ? 1 : 0); }
  QAccessibleInterface* child(int index) const override {
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets) return QAccessibleWidget::child(index);
    if (index == widgets && Menu()) return QAccessible::queryAccessibleInterface(Menu());
    return nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child && Menu() && child->object() == Menu()) return QAccessibleWidget::childCount();
    return QAccessibleWidget::indexOfChild(child);
  }
};

QAccessibleInterface* KitFactory(const QString& className, QObject* object) {
  // Returning nullptr leaves the object to Qt's default interfaces. This covers checkable group
  // boxes, and buttons that had no menu when first queried (see AttachMenu).
  if (!object || !object->isWidgetType()) return nullptr;
  auto* w = static_cast<QWidget*>(object);
  if (className == QLatin1String("morvane::TValueLabel")) return new TValueLabelAccessible(w);
  if (className == QLatin1String("QGroupBox") && !static_cast<QGroupBox*>(w)->isCheckable())
    return new TGroupBoxAccessible(w);
  if (className == QLatin1String("QPushButton") && AttachedMenu(w)) return new TMenuButtonAccessible(w);
  return nullptr;
}

// A check box or radio button.
template <class B>
B* MakeToggle(QWidget* parent, const char* name, const QString& caption, bool checked, Qt::FocusPolicy focus) {
  auto* b = Named(new B(caption, parent), name, caption);
  b->setChecked(checked);
  b->setFocusPolicy(focus);
  return b;
}

}  // namespace

void InstallKitAccessibility() {
  // The static local runs the lambda once, so the factory is installed only once however often
  // this is called.
  static const bool installed = [] {
    QAccessible::installFactory(KitFactory);
    return true;
  }();
  (void)installed;
}

// ---------------------------------------------------------------------------
// TValueLabel

TValueLabel::TValueLabel(const QString& caption, QWidget* parent) : QLabel(parent) {
  // Expose runs at construction, so the description and tool tip match the initial text.
  InstallValueLabelAccessibility();
  setAccessibleName(caption);
  Expose();
}

void TValueLabel::setText(const QString& text) {
  QLabel::setText(text);
  Expose();
}

void TValueLabel::SetElided(bool elided) {
  if (elided_ == elided) return;
  elided_ = elided;
  // Turning elision on or off clears the tool tip; Expose sets it again only when elided. Geometry
  // is updated because both size hints depend on the flag.
  setWordWrap(false);
  setToolTip(QString());
  Expose();
  updateGeometry();
  update();
}

QString TValueLabel::OneLine() const {
  QString t = PlainText(this);
  // Newlines and Unicode line separators become spaces, so the elided text fits on one line.
  t.replace(QLatin1Char('\n'), QLatin1Char(' '));
  t.replace(QChar::LineSeparator, QLatin1Char(' '));
  return t;
}

QRect TValueLabel::TextRect() const {
  const int m = margin();
  QRect r = contentsRect().adjusted(m, m, -m, -m);
  // An explicit indent wins; otherwise a framed label indents by half an 'x', which matches
  // QLabel's effective indent, so cut text lines up with normally painted text.
  const int i = indent() > 0 ? indent() : (frameWidth() > 0 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0);
  return r.adjusted(i, 0, 0, 0);
}

QString TValueLabel::Shown() const {
  if (!elided_) return PlainText(this);
  // The width is clamped to 0 so that a label squeezed smaller than its margins does not pass a
  // negative width.
  return fontMetrics().elidedText(OneLine(), Qt::ElideRight, std::max(TextRect().width(), 0));
}

QSize TValueLabel::LineSize(int chars) const {
  const QFontMetrics fm = fontMetrics();
  const QMargins cm = contentsMargins();
  const int m = 2 * margin();
  const int frame = 2 * frameWidth();
  const int indentation = fm.horizontalAdvance(QLatin1Char('x'));
  // Sized from the average character width plus one 'x' of indent, margins, frame and contents
  // margins. For example, 40 characters at 7 px, an 'x' of 6 px and a 1 px frame give 280 + 6 + 2
  // = 288 px.
  return {chars * fm.averageCharWidth() + indentation + m + frame + cm.left() + cm.right(),
          fm.height() + m + frame + cm.top() + cm.bottom()};
}

QSize TValueLabel::sizeHint() const {
  if (!elided_) return QLabel::sizeHint();
  // Elided labels ask for 40 characters but accept 4, so layouts can shrink them and let the text
  // be cut.
  return LineSize(40);
}

QSize TValueLabel::minimumSizeHint() const {
  if (!elided_) return QLabel::minimumSizeHint();
  return LineSize(4);
}

QString TValueLabel::Spoken() const {
  const QString value = PlainText(this);
  // Gives "caption: value", or just the caption while the label shows nothing.
  return value.isEmpty() ? accessibleName() : accessibleName() + QStringLiteral(": ") + value;
}

void TValueLabel::Expose() {
  const QString value = PlainText(this);
  if (elided_ && toolTip() != value) setToolTip(value);
  // The early return matters because every paint calls Expose; without it, accessibility events
  // would be sent on each repaint.
  if (accessibleDescription() == value) return;
  setAccessibleDescription(value);
  if (QAccessible::isActive()) {
    QAccessibleEvent description(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&description);
    QAccessibleValueChangeEvent changed(this, value);
    QAccessible::updateAccessibility(&changed);
  }
}

void TValueLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  Expose();
}

void TValueLabel::paintEvent(QPaintEvent* event) {
  // Text set through a plain QLabel pointer is exposed here at the latest.
  Expose();
  // Multi-line text in an elided label never equals its one-line form, so it always takes the
  // custom path and is drawn on one line.
  if (!elided_ || Shown() == PlainText(this)) {
    QLabel::paintEvent(event);
    return;
  }
  // Too long for the line: the frame, and the text cut to fit.
  QFrame::paintEvent(event);
  QPainter painter(this);
  // visualAlignment swaps left and right in right-to-left layouts.
  const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
  style()->drawItemText(&painter, TextRect(), static_cast<int>(align | Qt::TextSingleLine), palette(), isEnabled(),
                        Shown(), foregroundRole());
}

// ---------------------------------------------------------------------------
// Menus and sizes

QMenu* AttachedMenu(const QWidget* button) {
  // A null button, a missing property or an object that is not a QMenu all give nullptr.
  return button ? qobject_cast<QMenu*>(button->property(kMenuProperty).value<QObject*>()) : nullptr;
}

void AttachMenu(QPushButton* button, QMenu* menu) {
  if (!button || !menu) return;
  InstallKitAccessibility();
  // An unnamed menu takes the button's accessible name.
  if (menu->accessibleName().isEmpty()) menu->setAccessibleName(button->accessibleName());
  button->setProperty(kMenuProperty, QVariant::fromValue<QObject*>(menu));
  // An interface made before the menu was attached is a plain button's: drop
  // it so that the next question gets the menu button's.
  if (QAccessibleInterface* old = QAccessible::queryAccessibleInterface(button);
      old && !dynamic_cast<TMenuButtonAccessible*>(old))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
  // The button is the connection context, so the lambda is dropped if the button dies first.
  QObject::connect(menu, &QObject::destroyed, button, [button] { button->setProperty(kMenuProperty, QVariant()); });
}

int TextWidth(const QWidget* w, const QStringList& texts) {
  const QFontMetrics fm = w->fontMetrics();
  int widest = 0;
  // Multi-line texts count by their widest line, across all given texts.
  for (const QString& t : texts)
    for (const QString& line : t.split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

void FitToText(QWidget* w) {
  if (!w) return;
  w->ensurePolished();
  int need = 0;
  if (auto* b = qobject_cast<QPushButton*>(w)) {
    // The caption, the picture and the frame; not the style's preferred
    // width, so that a grid of buttons may be as narrow as its captions.
    const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    // For example, a 60 px caption with a 2 px frame needs 60 + 4 + 4 = 68 px, and a 16 px icon
    // adds 20 more.
    need = TextWidth(b, {StripAmpersands(b->text())}) + 2 * frame + 4;
    if (!b->icon().isNull()) need += b->iconSize().width() + 4;
  } else {
    need = w->sizeHint().width();
  }
  // Labels without word wrap must also fit their whole plain text on one line.
  if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap()) {
    const QMargins m = l->contentsMargins();
    need = std::max(need, TextWidth(l, {PlainText(l)}) + m.left() + m.right() + 2 * l->frameWidth() +
                              2 * l->margin() + 2);
  }
  // The maximum is raised before the minimum so that the minimum never exceeds it; all three steps
  // only widen the widget and never narrow it.
  if (w->maximumWidth() < need) w->setMaximumWidth(need);
  if (w->minimumWidth() < need) w->setMinimumWidth(need);
  if (w->width() < need) w->resize(need, w->height());
}

// ---------------------------------------------------------------------------
// Makers

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, Qt::FocusPolicy focus) {
  // Installing the factory here means later queries for this button can get the menu button
  // interface once a menu is attached.
  InstallKitAccessibility();
  auto* b = Named(new QPushButton(caption, parent), name, caption);
  b->setFocusPolicy(focus);
  return b;
}

QPushButton* MakePictureButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                               QStyle::StandardPixmap picture, Qt::FocusPolicy focus) {
  // Named by the hint, which is also the tool tip, rather than by the caption.
  auto* b = Named(new QPushButton(caption, parent), name, hint);
  b->setIcon(b->style()->standardIcon(picture));
  b->setToolTip(hint);
  b->setFocusPolicy(focus);
  return b;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption, bool checked,
                        Qt::FocusPolicy focus) {
  return MakeToggle<QCheckBox>(parent, name, caption, checked, focus);
}

QRadioButton* MakeRadio(QWidget* parent, const char* name, const QString& caption, bool checked,
                        Qt::FocusPolicy focus) {
  return MakeToggle<QRadioButton>(parent, name, caption, checked, focus);
}

QSpinBox* MakeSpinBox(QWidget* parent, const char* name, const QString& caption, int min, int max, int value) {
  auto* s = Named(new QSpinBox(parent), name, caption);
  s->setRange(min, max);
  s->setValue(value);
  return s;
}

QComboBox* MakeComboBox(QWidget* parent, const char* name, const QString& caption, const QStringList& items,
                        int current) {
  auto* c = Named(new QComboBox(parent), name, caption);
  c->addItems(items);
  // The current index is set only when there are items.
  if (!items.isEmpty()) c->setCurrentIndex(current);
  return c;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& caption, const QString& text) {
  return Named(new QLineEdit(text, parent), name, caption);
}

QFrame* MakePanel(QWidget* parent, const char* name, const QString& caption) {
  auto* f = Named(new QFrame(parent), name, caption);
  f->setFrameShape(QFrame::StyledPanel);
  return f;
}

QGroupBox* MakeGroupBox(QWidget* parent, const char* name, const QString& caption) {
  InstallKitAccessibility();
  return Named(new QGroupBox(caption, parent), name, caption);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, QWidget* buddy) {
  auto* l = new QLabel(caption, parent);
  // Unlike the other makers, an empty or null name leaves the object name unset.
  if (name && *name) l->setObjectName(QString::fromLatin1(name));
  l->setAccessibleName(caption);
  if (buddy) l->setBuddy(buddy);
  return l;
}

TValueLabel* MakeValueLabel(QWidget* parent, const char* name, const QString& caption, const QString& text,
                            bool framed) {
  auto* l = new TValueLabel(caption, parent);
  l->setObjectName(QString::fromLatin1(name));
  if (framed) l->setFrameShape(QFrame::StyledPanel);
  // Called through the TValueLabel pointer, so the text is exposed at once and not just at the
  // next paint.
  l->setText(text);
  return l;
}

TValueLabel* MakeMessageLine(QWidget* parent, const char* name, const QString& caption, const QString& text,
                             bool framed) {
  TValueLabel* l = MakeValueLabel(parent, name, caption, text, framed);
  // A message line is a value label cut to one line, with its full text in the tool tip.
  l->SetElided(true);
  return l;
}

QProgressBar* MakeProgressBar(QWidget* parent, const char* name, const QString& caption) {
  auto* p = Named(new QProgressBar(parent), name, caption);
  // A full bar is 1000.
  p->setRange(0, 1000);
  p->setValue(0);
  return p;
}

QSlider* MakeTrackBar(QWidget* parent, const char* name, const QString& caption, int min, int max,
                      Qt::Orientation orientation, Qt::FocusPolicy focus) {
  auto* s = Named(new QSlider(orientation, parent), name, caption);
  s->setRange(min, max);
  s->setFocusPolicy(focus);
  return s;
}

}  // namespace morvane
