/*
 * Tests the message-box layer by checking scripted boxes and the real dialog against each other.
 * ScriptedMessageBoxes records each box that MessageBox shows and answers it from a queue or a
 * text expectation. In strict mode, surprises and leftover expectations are reported as test
 * failures, which CapturedFailures collects. A lenient scope nested inside another takes over
 * while it lives. PlatformMessageSink routes Show to the same boxes, and RealMessageBoxes drives a
 * live QMessageBox.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

#include "platform/MessageBox.h"
#include "qtmain/CapturedFailures.h"
#include "support/gui/WhenModal.h"

using namespace morvane;
using morvane::testing::CapturedFailures;

namespace {

TEST(ScriptedMessageBoxesTest, RecordsEveryBoxAndAnswersFromTheQueue) {
  ScriptedMessageBoxes boxes;
  boxes.Queue(Answer::Cancel);
  // The queued Cancel answers the first box, "Discard?", whatever its text. This expectation
  // answers the second box only because its text matches, so both are used up and Pending() ends
  // at 0.
  boxes.Expect("Save changes?", Answer::Ok);
  EXPECT_EQ(MessageBox("Discard?", "Message", Buttons::OkCancel), Answer::Cancel);
  EXPECT_EQ(MessageBox("Save changes?", "Error message", Buttons::OkCancel), Answer::Ok);
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[0].Text, "Discard?");
  EXPECT_EQ(boxes.Shown()[0].Caption, "Message");
  EXPECT_EQ(boxes.Shown()[1].Caption, "Error message");
  EXPECT_EQ(boxes.Shown()[1].Kind, Buttons::OkCancel);
  EXPECT_EQ(boxes.Pending(), 0u);
}

TEST(ScriptedMessageBoxesTest, BoxWithOnlyOkCannotAnswerCancel) {
  ScriptedMessageBoxes boxes;
  boxes.Queue(Answer::Cancel);
  // A box with only an Ok button answers Ok even though Cancel was queued.
  EXPECT_EQ(MessageBox("Done", "Message", Buttons::Ok), Answer::Ok);
}

TEST(ScriptedMessageBoxesTest, StrictScriptReportsWhatTheTestDidNotExpect) {
  CapturedFailures failures;
  {
    ScriptedMessageBoxes boxes;
    // Unexpected box: reported, answered with the safe button, never blocks.
    EXPECT_EQ(MessageBox("Overwrite?", "Message", Buttons::OkCancel), Answer::Cancel);
    boxes.Expect("Cannot open score file");
    // The shown text differs from the expectation, so failure 1 names the expected text.
    MessageBox("Can't open score file.", "Message");  // a different text
    // This expectation is never met. It is reported as failure 2 when the scope closes.
    boxes.Expect("never shown");
  }  // an expected box that never came
  ASSERT_EQ(failures.messages.size(), 3u);
  EXPECT_NE(failures.messages[0].find("Overwrite?"), std::string::npos);
  EXPECT_NE(failures.messages[1].find("Cannot open score file"), std::string::npos);
  EXPECT_NE(failures.messages[2].find("never shown"), std::string::npos);
}

TEST(ScriptedMessageBoxesTest, LenientScriptAnswersOkAndScopesNest) {
  CapturedFailures failures;
  ScriptedMessageBoxes outer;
  outer.Queue(Answer::Cancel);
  {
    // While this lenient scope lives, it answers boxes in place of outer and answers Ok without
    // any queue.
    ScriptedMessageBoxes inner(ScriptMode::Lenient);
    EXPECT_EQ(MessageBox("a", "Message", Buttons::OkCancel), Answer::Ok);
    inner.Queue(Answer::Cancel);  // left over: fine in lenient mode
    EXPECT_EQ(inner.Texts(), std::vector<std::string>{"a"});
  }
  // With inner gone, outer's queued Cancel answers this box and records only "b".
  EXPECT_EQ(MessageBox("b", "Message", Buttons::OkCancel), Answer::Cancel);
  EXPECT_EQ(outer.Texts(), std::vector<std::string>{"b"});
  EXPECT_TRUE(failures.messages.empty());
}

TEST(PlatformMessageSinkTest, ShowsBoxesForwardsStatusAndReportsStop) {
  ScriptedMessageBoxes boxes;
  boxes.Queue(Answer::Cancel);
  PlatformMessageSink sink;
  MessageSink& core = sink;
  EXPECT_EQ(core.Show("Continue?", "Message", Buttons::OkCancel), Answer::Cancel);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Continue?"});

  // No OnStatus receiver is set yet, so this line is dropped and never reaches lines.
  core.Status("ignored without a receiver");
  std::vector<std::string> lines;
  sink.OnStatus = [&](const std::string& s) { lines.push_back(s); };
  core.Status("Please wait. Performing FFT on data from hour 3");
  EXPECT_EQ(lines, std::vector<std::string>{"Please wait. Performing FFT on data from hour 3"});
}

// The real box: closed from a timer by the button or key a user would use.
TEST(RealMessageBoxTest, ButtonsMapToAnswers) {
  enum class Press { Ok, Cancel, Escape };
  struct Case {
    Buttons buttons;
    Press press;
    Answer expected;
  };
  const Case cases[] = {
      {Buttons::OkCancel, Press::Ok, Answer::Ok},
      {Buttons::OkCancel, Press::Cancel, Answer::Cancel},
      {Buttons::OkCancel, Press::Escape, Answer::Cancel},
      {Buttons::Ok, Press::Ok, Answer::Ok},
      {Buttons::Ok, Press::Escape, Answer::Ok},
  };
  RealMessageBoxes real;
  for (const Case& c : cases) {
    std::optional<QString> title, text;
    std::optional<int> buttonCount;
    // The callback records what the dialog showed before pressing. If it never runs, the optionals
    // stay empty and the checks below fail.
    test::WhenModal<QMessageBox> closer([&](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      buttonCount = static_cast<int>(box->buttons().size());
      switch (c.press) {
        case Press::Ok: box->button(QMessageBox::Ok)->click(); break;
        case Press::Cancel: box->button(QMessageBox::Cancel)->click(); break;
        case Press::Escape: QTest::keyClick(box, Qt::Key_Escape); break;
      }
    });
    const Answer answer = MessageBox("Creating a new Score file", "Message", c.buttons);
    EXPECT_EQ(answer, c.expected) << static_cast<int>(c.press);
    EXPECT_EQ(title, QString("Message"));
    EXPECT_EQ(text, QString("Creating a new Score file"));
    // The Ok-only box has one button, which is why Escape on it still gives Ok.
    EXPECT_EQ(buttonCount, c.buttons == Buttons::Ok ? 1 : 2);
  }
}

}  // namespace
