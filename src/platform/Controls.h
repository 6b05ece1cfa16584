#pragma once
// The control kit: every window builds its named, accessible controls here.
//
// Each Make* function creates the control as a child of `parent`, sets its
// object name (`name`, the member's name, for scripts and tests) and its
// accessible name (its caption; for a picture button its hint; for a control
// without a caption the caption of the label beside it). A value label
// (TValueLabel) also exposes the value it shows: its accessible name is its
// caption and its accessible description is the text shown, kept in step
// whenever the text changes. A group box is named by the title it shows now
// (setTitle included), not only the caption it was built with. A button that
// pops up a menu (AttachMenu) offers that menu and its entries to assistive
// tools as its children, so a screen reader or a script reaches "Save As
// Bitmap" from the "Save" button although the menu is a hidden pop-up window.
// FitToText sizes buttons and labels to their captions.
//
// Contracts
//  - GUI thread. The controls are owned by `parent` (Qt ownership).
//  - Focus: buttons, check boxes and radio buttons take the focus policy
//    given (default Qt::StrongFocus); the scoring window passes Qt::NoFocus so
//    that keys keep reaching its key handler.
#include <QFrame>
#include <QLabel>
#include <QStringList>
#include <QStyle>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QWidget;

namespace morvane {

// The kit's text from the core's (UTF-8) string.
inline QString Q(const std::string& s) { return QString::fromStdString(s); }
// A count for a progress bar or spin box: clamped to [0, INT_MAX].
inline int ClampToInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, INT_MAX)); }

// Sets a control's object name and accessible name; returns it.
template <class W>
W* Named(W* w, const char* objectName, const QString& accessibleName) {
  w->setObjectName(QString::fromLatin1(objectName));
  w->setAccessibleName(accessibleName);
  return w;
}

// A label that shows a value ("0 Day 2 H 0 M 0 S", the message line, the
// elapsed time). Accessible name: `caption`; accessible description and
// value: the shown text, in step with every setText (use the TValueLabel
// pointer, or SetValue).
//
// A message line (SetElided(true), or MakeMessageLine) shows its text on one
// line within the width its layout gives it, cut with "..." when longer; the
// whole text stays its tool tip and its accessible description and value.
// Its size hints do not follow the text, so no message, however long, makes
// its window wider (or taller).
class TValueLabel : public QLabel {
  Q_OBJECT
 public:
  TValueLabel(const QString& caption, QWidget* parent = nullptr);
  // Shows `text` and exposes it (hides QLabel::setText on purpose).
  void setText(const QString& text);
  void SetValue(const QString& text) { setText(text); }
  QString Caption() const { return accessibleName(); }
  // The text assistive technology reads: "<caption>: <value>".
  QString Spoken() const;
  void SetElided(bool elided);
  bool Elided() const { return elided_; }
  // The text as drawn now (cut when the line is too narrow for it).
  QString Shown() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Expose();
  // The text on one line: line breaks become spaces.
  QString OneLine() const;
  // The room the text has inside the frame and margins.
  QRect TextRect() const;
  // The size of a line of `chars` average characters.
  QSize LineSize(int chars) const;

  bool elided_ = false;
};

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        Qt::FocusPolicy focus = Qt::StrongFocus);
// A button with a standard picture (and maybe a short caption), named by its
// hint, which is also its tool tip.
QPushButton* MakePictureButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                               QStyle::StandardPixmap picture, Qt::FocusPolicy focus = Qt::StrongFocus);
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption, bool checked = false,
                        Qt::FocusPolicy focus = Qt::StrongFocus);
QRadioButton* MakeRadio(QWidget* parent, const char* name, const QString& caption, bool checked = false,
                        Qt::FocusPolicy focus = Qt::StrongFocus);
// An up-down (spin box) over [min, max] at `value`.
QSpinBox* MakeSpinBox(QWidget* parent, const char* name, const QString& caption, int min, int max, int value);
QComboBox* MakeComboBox(QWidget* parent, const char* name, const QString& caption,
                        const QStringList& items = {}, int current = 0);
QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& caption, const QString& text = {});
// A framed panel (no caption shown; `caption` names it for assistive tools).
QFrame* MakePanel(QWidget* parent, const char* name, const QString& caption = {});
QGroupBox* MakeGroupBox(QWidget* parent, const char* name, const QString& caption);
// A plain caption label; `buddy` is the control it names.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, QWidget* buddy = nullptr);
// A value label (see TValueLabel); framed like a static text when `framed`.
TValueLabel* MakeValueLabel(QWidget* parent, const char* name, const QString& caption, const QString& text = {},
                            bool framed = true);
// A message line: a value label cut to its window's width (see TValueLabel).
TValueLabel* MakeMessageLine(QWidget* parent, const char* name, const QString& caption, const QString& text = {},
                             bool framed = true);
QProgressBar* MakeProgressBar(QWidget* parent, const char* name, const QString& caption);
// A track bar (slider) over [min, max].
QSlider* MakeTrackBar(QWidget* parent, const char* name, const QString& caption, int min, int max,
                      Qt::Orientation orientation = Qt::Horizontal, Qt::FocusPolicy focus = Qt::StrongFocus);

// Ties `menu` to the button that pops it up (the form still pops it up from
// the button's clicked signal). For assistive tools the button becomes a menu
// button whose last child is the menu, the menu's entries its children, each
// named by its text and pressed through the interface; the menu takes the
// button's accessible name when it has none. Call it once per menu.
void AttachMenu(QPushButton* button, QMenu* menu);
// The menu AttachMenu tied to `button`, or nullptr.
QMenu* AttachedMenu(const QWidget* button);

// The widest of `texts` as drawn in `w`'s font, in pixels.
int TextWidth(const QWidget* w, const QStringList& texts);
// Makes `w` (a button, label, check box or radio button) at least wide enough
// for its whole caption and never narrower (a layout may still widen it). A
// push button is fitted to its caption and picture alone (not the style's
// wider preferred size), so a grid of buttons may be as narrow as its captions.
void FitToText(QWidget* w);

// Installs the accessibility factories of the kit (value labels, group boxes,
// menu buttons); every maker calls it, and calling it again is harmless.
void InstallKitAccessibility();
inline void InstallValueLabelAccessibility() { InstallKitAccessibility(); }

}  // namespace morvane
