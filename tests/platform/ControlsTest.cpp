// The control kit: object and accessible names, and value labels that expose
// the value they show.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include "platform/Controls.h"

namespace morvane {
namespace {

// Each maker is handed the same parent and its own object name and caption. The table then checks
// what every control shares, and the checks after the loop cover the extra arguments that only
// some makers take.
TEST(ControlsTest, EveryMakerNamesItsControl) {
  QWidget w;
  // One row pairs a control that has already been made with the object name and accessible name it
  // should carry. Both are kept as Latin-1 C strings and converted only when compared.
  struct Row {
    QWidget* Control;
    const char* Name;
    const char* Accessible;
  };
  // The trailing arguments are checked below. The spin box's last argument shows up as its value
  // of 41. The combo box's 1 selects "2", so that index counts from zero.
  const Row rows[] = {
      {MakeButton(&w, "OkButton", QStringLiteral("OK")), "OkButton", "OK"},
      {MakePictureButton(&w, "SaveBitBtn", {}, QStringLiteral("Save"), QStyle::SP_DialogSaveButton), "SaveBitBtn",
       "Save"},
      {MakeCheckBox(&w, "FFTCheckBox", QStringLiteral("FFT"), true), "FFTCheckBox", "FFT"},
      {MakeRadio(&w, "WideRadioButton", QStringLiteral("Wide")), "WideRadioButton", "Wide"},
      {MakeSpinBox(&w, "FFTBinsUpDown", QStringLiteral("FFT Bins"), 0, 81, 41), "FFTBinsUpDown", "FFT Bins"},
      {MakeComboBox(&w, "JumpComboBox", QStringLiteral("Jump"), {"1", "2"}, 1), "JumpComboBox", "Jump"},
      {MakeEdit(&w, "StartDayEdit", QStringLiteral("Start Day"), QStringLiteral("0")), "StartDayEdit", "Start Day"},
      {MakePanel(&w, "KeyPanel", QStringLiteral("Keys")), "KeyPanel", "Keys"},
      {MakeGroupBox(&w, "FilesGroupBox", QStringLiteral("Input and Output Files")), "FilesGroupBox",
       "Input and Output Files"},
      {MakeLabel(&w, "HighFrequencyLabel", QStringLiteral("To (Hz)")), "HighFrequencyLabel", "To (Hz)"},
      {MakeProgressBar(&w, "PassBar", QStringLiteral("Progress")), "PassBar", "Progress"},
      {MakeTrackBar(&w, "PageTrackBar", QStringLiteral("Page"), 0, 71), "PageTrackBar", "Page"},
  };
  for (const Row& r : rows) {
    // Tags any failure with the row's object name, so a broken maker is named in the output.
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(r.Control->objectName(), QString::fromLatin1(r.Name));
    EXPECT_EQ(r.Control->accessibleName(), QString::fromLatin1(r.Accessible));
    EXPECT_EQ(r.Control->parentWidget(), &w);
  }
  // findChild looks controls up by object name under the parent, so these lookups also depend on
  // the names checked above. The picture button's caption must reach its tooltip, and the standard
  // pixmap must give it an icon.
  auto* picture = w.findChild<QPushButton*>(QStringLiteral("SaveBitBtn"));
  EXPECT_EQ(picture->toolTip(), QStringLiteral("Save"));
  EXPECT_FALSE(picture->icon().isNull());
  EXPECT_EQ(w.findChild<QSpinBox*>(QStringLiteral("FFTBinsUpDown"))->value(), 41);
  EXPECT_EQ(w.findChild<QComboBox*>(QStringLiteral("JumpComboBox"))->currentText(), QStringLiteral("2"));
  EXPECT_TRUE(w.findChild<QCheckBox*>(QStringLiteral("FFTCheckBox"))->isChecked());
  // The optional last argument of MakeButton is passed through as the button's focus policy.
  EXPECT_EQ(MakeButton(&w, "NoFocus", QStringLiteral("x"), Qt::NoFocus)->focusPolicy(), Qt::NoFocus);
}

// The caption stays the accessible name, and the shown text becomes the description and the Value.
// Spoken joins the two with ": ", so "Sleep Data Length" and "0 Day 2 H 0 M 0 S" read as "Sleep
// Data Length: 0 Day 2 H 0 M 0 S".
TEST(ControlsTest, AValueLabelExposesTheValueItShowsInStep) {
  QWidget w;
  TValueLabel* l = MakeValueLabel(&w, "RawDataLengthStaticText", QStringLiteral("Sleep Data Length"));
  EXPECT_EQ(l->accessibleName(), QStringLiteral("Sleep Data Length"));
  l->setText(QStringLiteral("0 Day 2 H 0 M 0 S"));
  EXPECT_EQ(l->accessibleDescription(), QStringLiteral("0 Day 2 H 0 M 0 S"));
  EXPECT_EQ(l->Spoken(), QStringLiteral("Sleep Data Length: 0 Day 2 H 0 M 0 S"));
  // ASSERT rather than EXPECT, so the test stops before it dereferences a missing interface.
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(l);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Sleep Data Length"));
  EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("0 Day 2 H 0 M 0 S"));
  // Text set through a plain QLabel pointer is still what the interface reads.
  static_cast<QLabel*>(l)->setText(QStringLiteral("1 Day 0 H 0 M 0 S"));
  // QLabel::setText is not virtual, so the cast call bypasses any setText of TValueLabel's own.
  // Both Description and Value must still follow the new text.
  EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("1 Day 0 H 0 M 0 S"));
  EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("1 Day 0 H 0 M 0 S"));
}

// The accessible name is read from the current title each time it is asked for. The old interface
// `a` sees later titles too, and the mnemonic marker in "&Options" is dropped.
TEST(ControlsTest, AGroupBoxIsNamedByTheTitleItShowsNow) {
  QWidget w;
  QGroupBox* box = MakeGroupBox(&w, "InforGroupBox", QStringLiteral("Channel Information"));
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Channel Information"));
  EXPECT_EQ(a->role(), QAccessible::Grouping);
  box->setTitle(QStringLiteral("File Information: 2 AD Channels 0 DO Channels"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name),
            QStringLiteral("File Information: 2 AD Channels 0 DO Channels"));
  box->setTitle(QStringLiteral("&Options"));
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Options"));
}

// Attaching a menu turns the button into a ButtonMenu whose only accessible child is the menu. The
// menu is named after the button, and its entries are read without their mnemonic markers.
TEST(ControlsTest, AMenuButtonOffersItsMenuAndEntriesToAssistiveTools) {
  QWidget w;
  QPushButton* save = MakePictureButton(&w, "SaveBitBtn", {}, QStringLiteral("Save"), QStyle::SP_DialogSaveButton);
  // An interface asked for before the menu is attached is replaced.
  ASSERT_NE(QAccessible::queryAccessibleInterface(save), nullptr);
  auto* menu = new QMenu(&w);
  QAction* bitmap = menu->addAction(QStringLiteral("Save As &Bitmap (BMP)"));
  menu->addAction(QStringLiteral("Print &Portrait"));
  int clicks = 0, triggered = 0;
  QObject::connect(save, &QPushButton::clicked, [&] { ++clicks; });
  QObject::connect(bitmap, &QAction::triggered, [&] { ++triggered; });
  // AttachMenu records the menu so that AttachedMenu can return it, and it gives the menu the
  // button's accessible name.
  AttachMenu(save, menu);
  EXPECT_EQ(AttachedMenu(save), menu);
  EXPECT_EQ(menu->accessibleName(), QStringLiteral("Save"));

  // Queried again after AttachMenu, the interface reports the menu role, the popup state and the
  // menu as child 0.
  QAccessibleInterface* b = QAccessible::queryAccessibleInterface(save);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->role(), QAccessible::ButtonMenu);
  EXPECT_EQ(b->text(QAccessible::Name), QStringLiteral("Save"));
  EXPECT_TRUE(b->state().hasPopup);
  ASSERT_EQ(b->childCount(), 1);
  QAccessibleInterface* m = b->child(0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->object(), menu);
  EXPECT_EQ(b->indexOfChild(m), 0);
  EXPECT_EQ(m->text(QAccessible::Name), QStringLiteral("Save"));
  ASSERT_EQ(m->childCount(), 2);
  QAccessibleInterface* item = m->child(0);
  EXPECT_EQ(item->role(), QAccessible::MenuItem);
  EXPECT_EQ(item->text(QAccessible::Name), QStringLiteral("Save As Bitmap (BMP)"));
  EXPECT_EQ(m->child(1)->text(QAccessible::Name), QStringLiteral("Print Portrait"));
  // Pressing the entry runs its action; pressing the button clicks it.
  ASSERT_NE(item->actionInterface(), nullptr);
  // The entry's press action must fire its QAction, while the button's own press action clicks the
  // button. Each counter ends at exactly 1.
  item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(triggered, 1);
  b->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(clicks, 1);
  // A plain button stays a plain button.
  QPushButton* plain = MakeButton(&w, "OkButton", QStringLiteral("OK"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(plain)->role(), QAccessible::Button);
  // Deleting the menu clears the attachment: AttachedMenu returns null and the button reports no
  // children, so the link follows the menu's lifetime.
  delete menu;
  EXPECT_EQ(AttachedMenu(save), nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(save)->childCount(), 0);
}

// A maximum width of 20 is far too narrow for the caption. FitToText must raise the minimum to the
// caption's advance and lift the maximum so that it is never below the minimum.
TEST(ControlsTest, FitToTextShowsTheWholeCaption) {
  QWidget w;
  QPushButton* b = MakeButton(&w, "LowPassButton", QStringLiteral("Low pass filter"));
  b->setMaximumWidth(20);
  FitToText(b);
  EXPECT_GE(b->minimumWidth(), b->fontMetrics().horizontalAdvance(QStringLiteral("Low pass filter")));
  EXPECT_GE(b->maximumWidth(), b->minimumWidth());
  // After fitting, the label must be at least as wide as "Th1 -1234.5".
  TValueLabel* l = MakeValueLabel(&w, "Th1Label", QStringLiteral("Th1"), QStringLiteral("Th1 -1234.5"), false);
  FitToText(l);
  EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(QStringLiteral("Th1 -1234.5")));
  // Every string is split at line breaks and the widest single line wins. Here that is "abc",
  // wider than "a" and "x", so the result equals the advance of "abc".
  EXPECT_EQ(TextWidth(l, {QStringLiteral("a"), QStringLiteral("abc\nx")}),
            l->fontMetrics().horizontalAdvance(QStringLiteral("abc")));
}

}  // namespace
}  // namespace morvane
