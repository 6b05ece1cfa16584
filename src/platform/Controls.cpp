#include "platform/Controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTextDocumentFragment>

namespace morvane {

namespace {

// The shown text without markup.
QString PlainText(const QLabel* l) {
  const QString t = l->text();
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
        const QString name = l->accessibleName();
        return name.isEmpty() ? PlainText(l) : name;
      }
      case QAccessible::Description:
      case QAccessible::Value:
        return PlainText(l);
      default:
        return QAccessibleWidget::text(t);
    }
  }
};

QAccessibleInterface* ValueLabelFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("morvane::TValueLabel") && object && object->isWidgetType())
    return new TValueLabelAccessible(static_cast<QWidget*>(object));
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

void InstallValueLabelAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(ValueLabelFactory);
    return true;
  }();
  (void)installed;
}

// ---------------------------------------------------------------------------
// TValueLabel

TValueLabel::TValueLabel(const QString& caption, QWidget* parent) : QLabel(parent) {
  InstallValueLabelAccessibility();
  setAccessibleName(caption);
  Expose();
}

void TValueLabel::setText(const QString& text) {
  QLabel::setText(text);
  Expose();
}

QString TValueLabel::Spoken() const {
  const QString value = PlainText(this);
  return value.isEmpty() ? accessibleName() : accessibleName() + QStringLiteral(": ") + value;
}

void TValueLabel::Expose() {
  const QString value = PlainText(this);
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
  QLabel::paintEvent(event);
}

// ---------------------------------------------------------------------------
// Makers

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, Qt::FocusPolicy focus) {
  auto* b = Named(new QPushButton(caption, parent), name, caption);
  b->setFocusPolicy(focus);
  return b;
}

QPushButton* MakePictureButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                               QStyle::StandardPixmap picture, Qt::FocusPolicy focus) {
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
  return Named(new QGroupBox(caption, parent), name, caption);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, QWidget* buddy) {
  auto* l = new QLabel(caption, parent);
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
  l->setText(text);
  return l;
}

QProgressBar* MakeProgressBar(QWidget* parent, const char* name, const QString& caption) {
  auto* p = Named(new QProgressBar(parent), name, caption);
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
