// The control kit: object and accessible names, and value labels that expose
// the value they show.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include "platform/Controls.h"

namespace morvane {
namespace {

TEST(ControlsTest, EveryMakerNamesItsControl) {
  QWidget w;
  struct Row {
    QWidget* Control;
    const char* Name;
    const char* Accessible;
  };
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
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(r.Control->objectName(), QString::fromLatin1(r.Name));
    EXPECT_EQ(r.Control->accessibleName(), QString::fromLatin1(r.Accessible));
    EXPECT_EQ(r.Control->parentWidget(), &w);
  }
  auto* picture = w.findChild<QPushButton*>(QStringLiteral("SaveBitBtn"));
  EXPECT_EQ(picture->toolTip(), QStringLiteral("Save"));
  EXPECT_FALSE(picture->icon().isNull());
  EXPECT_EQ(w.findChild<QSpinBox*>(QStringLiteral("FFTBinsUpDown"))->value(), 41);
  EXPECT_EQ(w.findChild<QComboBox*>(QStringLiteral("JumpComboBox"))->currentText(), QStringLiteral("2"));
  EXPECT_TRUE(w.findChild<QCheckBox*>(QStringLiteral("FFTCheckBox"))->isChecked());
  EXPECT_EQ(MakeButton(&w, "NoFocus", QStringLiteral("x"), Qt::NoFocus)->focusPolicy(), Qt::NoFocus);
}

TEST(ControlsTest, AValueLabelExposesTheValueItShowsInStep) {
  QWidget w;
  TValueLabel* l = MakeValueLabel(&w, "RawDataLengthStaticText", QStringLiteral("Sleep Data Length"));
  EXPECT_EQ(l->accessibleName(), QStringLiteral("Sleep Data Length"));
  l->setText(QStringLiteral("0 Day 2 H 0 M 0 S"));
  EXPECT_EQ(l->accessibleDescription(), QStringLiteral("0 Day 2 H 0 M 0 S"));
  EXPECT_EQ(l->Spoken(), QStringLiteral("Sleep Data Length: 0 Day 2 H 0 M 0 S"));
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(l);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Sleep Data Length"));
  EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("0 Day 2 H 0 M 0 S"));
  // Text set through a plain QLabel pointer is still what the interface reads.
  static_cast<QLabel*>(l)->setText(QStringLiteral("1 Day 0 H 0 M 0 S"));
  EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("1 Day 0 H 0 M 0 S"));
  EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("1 Day 0 H 0 M 0 S"));
}

}  // namespace
}  // namespace morvane
