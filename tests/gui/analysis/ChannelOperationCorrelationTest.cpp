// The channel-operation and correlation windows on a scoring window that
// scores: duplicate, delete, add and its refusals, "=", and the correlation
// grid and map drawn from the computed numbers.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>
#include <memory>
#include <string>

#include "gui/analysis/Channeloperationunit.h"
#include "gui/analysis/Correlationunit.h"
#include "gui/shared/Windows.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Canvas.h"
#include "platform/Grid.h"
#include "platform/MessageBox.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"
#include "support/gui/ScoringWindow.h"
#include "support/gui/ScoringControls.h"

namespace morvane {
namespace {

using test::RecordingWriter;

class ToolWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const double pi = 3.141592653589793;
    RecordingWriter w;
    w.RecordDuration(10)
        .AddAd({.channelType = 0, .label = "EEG", .typeName = "EEG", .sampleRate = 128})
        .AddAd({.channelType = 0, .label = "EEG2", .typeName = "EEG", .sampleRate = 128})
        .AddAd({.channelType = 1, .label = "EMG", .typeName = "EMG", .sampleRate = 128})
        .AdSamples([pi](int c, std::int64_t k) -> double {
          if (c == 0) return std::lround(1000 * std::sin(2 * pi * k / 64));
          if (c == 1) return std::lround(1000 * std::sin(2 * pi * k / 64 + pi / 3));
          return 7;  // a constant channel: no r
        })
        .Records(360);
    w.Write(Dir.File("RAT1.ODF"));
    Form = test::ShowScoringWindow();
    ASSERT_TRUE(test::OpenRecordingIn(*Form, Dir.File("RAT1.ODF")));
  }
  void TearDown() override {
    Ops.reset();
    Corr.reset();
  }
  void Score() { ASSERT_TRUE(test::StartScoringIn(*Form, 3600)); }
  void Select(int row) { Ops->ChListBox->setCurrentRow(row); }
  void Add(const char* keyword, const char* p1, const char* p2 = "1") {
    Ops->OperatorEdit->setText(keyword);
    Ops->OP1NumIO->setText(p1);
    Ops->OP2NumIO->setText(p2);
    Ops->AddOperationButtonClick();
  }

  test::TempDir Dir;
  std::unique_ptr<TScoringForm> Form;
  std::unique_ptr<TChannelOperationForm> Ops = std::make_unique<TChannelOperationForm>();
  std::unique_ptr<TCorrelationForm> Corr = std::make_unique<TCorrelationForm>();
};

// After "Duplicate" the lists are back on row 0 while the property fields
// show the channel the duplicate was made from; the new channel has its
// type's default label.
TEST_F(ToolWindowsTest, DuplicateShowsTheSourcesProperties) {
  Ops->ShowFor(Form.get());
  Select(1);  // EEG2, an EEG channel labelled "EEG2"
  EXPECT_EQ(Ops->ChNameEdit->text(), "EEG2");
  Ops->Button2Click();
  ASSERT_EQ(Ops->ChListBox->count(), 4);
  EXPECT_EQ(Ops->ChListBox->currentRow(), 0);
  EXPECT_EQ(Ops->ChNameEdit->text(), "EEG2");
  EXPECT_EQ(Ops->ChTypeEdit->text(), "EEG");
  const TADChannelConfig& copy = Form->Recording.FileConfig().ADChannels[3];
  EXPECT_EQ(copy.LabelText(), "EEG");
  EXPECT_EQ(copy.TypeNameText(), "EEG-D");
  // A click shows the clicked channel again.
  Select(2);
  EXPECT_EQ(Ops->ChNameEdit->text(), "EMG");
  Select(3);
  EXPECT_EQ(Ops->ChNameEdit->text(), "EEG");
  EXPECT_EQ(Ops->ChTypeEdit->text(), "EEG-D");
}

TEST_F(ToolWindowsTest, DuplicateDeleteAndOperationLists) {
  Ops->ShowFor(Form.get());
  ASSERT_EQ(Ops->ChListBox->count(), 3);
  EXPECT_EQ(Ops->ChListBox->item(0)->text(), "Ch 1 EEG");

  // Before "Manual Score": the model changes, nothing is loaded or drawn.
  Select(0);
  Ops->Button2Click();
  ASSERT_EQ(Ops->ChListBox->count(), 4);
  EXPECT_EQ(Ops->ChListBox->item(3)->text(), "Ch 4 EEG-D");
  EXPECT_EQ(Ops->ChListBox->currentRow(), 0);
  EXPECT_FALSE(Form->Recording.IsScoring());

  Score();
  const TFileConfig& fc = Form->Recording.FileConfig();
  // The derived channel is filled from its source at the page load.
  EXPECT_EQ(Form->Samples().Current(3).At(16), Form->Samples().Current(0).At(16));
  EXPECT_EQ(ControlsOf(*Form).ChannelListBox->item(ControlsOf(*Form).ChannelListBox->count() - 1)->text(), "EEG-D");

  // "+" 5 on the derived channel, then "=": its samples are raised by 5.
  Select(3);
  Add("+", "5");
  ASSERT_EQ(Ops->ActionListBox->count(), 1);
  EXPECT_EQ(Ops->ActionListBox->item(0)->text(), "+ 5");
  EXPECT_EQ(Ops->ChOpListLabel->text(), "Channel Operation List - 1 operation(s)");
  Ops->EqualSignButtonClick();
  EXPECT_EQ(Form->Samples().Current(3).At(16), Form->Samples().Current(0).At(16) + 5);

  Add("moving everage", "5");
  Add("*", "2");
  Ops->ActionListBox->setCurrentRow(1);
  Ops->DelOperationButtonClick();
  ASSERT_EQ(Ops->ActionListBox->count(), 2);
  EXPECT_EQ(Ops->ActionListBox->item(1)->text(), "* 2");
  EXPECT_EQ(Ops->ChOpListLabel->text(), "Channel Operation List: 2 Operation(s)");
  // A click shows the channel's title and the stored (whole) descriptions.
  Select(0);
  Select(3);
  EXPECT_EQ(Ops->ChOpListLabel->text(), "Ch 4 EEG-D: Operation List - 2 operation(s)");

  // Refusals: a divisor of 0, a text that is no number, different types.
  {
    ScriptedMessageBoxes boxes;
    boxes.Expect("Cannot divide by 0", Answer::Ok);
    Add("/", "0");
    // A refused field is named, with what it takes.
    const struct {
      const char* keyword;
      const char* p1;
      const char* p2;
      const char* message;
    } refused[] = {
        {"+", "x", "1", "OP1/P1: 'x' is not a valid floating point value. Type a whole number (for example 1)."},
        {"+", "", "1", "OP1/P1 is empty. Type a whole number (for example 1)."},
        {"+", "2.5", "1", "OP1/P1: '2.5' is not a valid integer value. Type a whole number (for example 1)."},
        {"band pass", "1", " ", "OP2/P2 is empty. Type a whole number (for example 1)."},
        {"band pass", "1", "4.5", "OP2/P2: '4.5' is not a valid integer value. Type a whole number (for example 1)."},
    };
    for (const auto& c : refused) {
      boxes.Expect(c.message, Answer::Ok);
      Add(c.keyword, c.p1, c.p2);
    }
    Ops->SourceChComboBox1->setCurrentIndex(0);
    Ops->SourceChComboBox2->setCurrentIndex(2);
    boxes.Expect("Cannot add different types of channels", Answer::Ok);
    Ops->ChAdditionButtonClick();
    boxes.Expect("Cannot Deltete Original Channel", Answer::Ok);
    Select(0);
    Ops->DeleteChButtonClick();
  }
  EXPECT_EQ(fc.ADChannels[3].OperationCount, 2);
  EXPECT_EQ(fc.Info.ADTotal, 4);

  // C+C of channels 1 and 2 on channel 1: the row names both.
  Ops->SourceChComboBox2->setCurrentIndex(1);
  Ops->ChAdditionButtonClick();
  EXPECT_EQ(Ops->OperatorEdit->text(), "Ch Addition");
  Select(0);
  Ops->AddOperationButtonClick();
  EXPECT_EQ(Ops->ActionListBox->item(0)->text(), "Ch[1]+Ch[2]");
  ASSERT_TRUE(Ops->Form());
  Select(0);
  Ops->ClearOperationButtonClick();

  // Delete the derived channel: the lists and the scoring window follow.
  Select(3);
  Ops->DeleteChButtonClick();
  EXPECT_EQ(Ops->ChListBox->count(), 3);
  EXPECT_EQ(fc.Info.ADTotal, 3);
  EXPECT_EQ(ControlsOf(*Form).ChannelListBox->findItems("EEG-D", Qt::MatchExactly).size(), 0);
}

// Operator buttons whose word no list can hold are disabled with a tip; "Add"
// and "Insert" are enabled only for an operator the lists know, and "Insert"
// puts the entry before the selected row (at the end with none selected).
TEST_F(ToolWindowsTest, OnlyOperatorsTheListsKnowCanBeAddedOrInserted) {
  Ops->ShowFor(Form.get());
  for (const char* name : {"SinButton", "CosButton", "SkewnessButton", "KurtosisButton", "NormalizeButton",
                           "CountButton"}) {
    const auto* b = Ops->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    EXPECT_FALSE(b->isEnabled()) << name;
    EXPECT_TRUE(b->toolTip().contains("not available")) << name;
  }
  struct Case {
    const char* text;
    bool known;
  };
  const Case cases[] = {{"", false},     {"+", true},       {"sin", false}, {"Event Count", false},
                        {"+ ", false},   {"Ch Addition", true}, {"moving everage", true}, {"MEAN", false}};
  for (const Case& c : cases) {
    Ops->OperatorEdit->setText(c.text);
    EXPECT_EQ(Ops->AddButton->isEnabled(), c.known) << '"' << c.text << '"';
    EXPECT_EQ(Ops->InsertBitBtn->isEnabled(), c.known) << '"' << c.text << '"';
    if (!c.known) {
      EXPECT_TRUE(Ops->AddButton->toolTip().startsWith("Add: ")) << Ops->AddButton->toolTip().toStdString();
    }
  }

  Select(0);
  Ops->findChild<QPushButton*>("AddButtonOp")->click();  // "+"
  Ops->OP1NumIO->setText("5");
  ASSERT_TRUE(Ops->AddButton->isEnabled());
  Ops->AddButton->click();
  Ops->findChild<QPushButton*>("SubtractButtonOp")->click();  // "-"
  Ops->OP1NumIO->setText("3");
  Ops->InsertBitBtn->click();  // nothing selected: at the end
  Ops->findChild<QPushButton*>("MultiplyButtonOp")->click();  // "*"
  Ops->OP1NumIO->setText("2");
  Ops->ActionListBox->setCurrentRow(1);
  Ops->InsertBitBtn->click();
  ASSERT_EQ(Ops->ActionListBox->count(), 3);
  EXPECT_EQ(Ops->ActionListBox->item(0)->text(), "+ 5");
  EXPECT_EQ(Ops->ActionListBox->item(1)->text(), "* 2");
  EXPECT_EQ(Ops->ActionListBox->item(2)->text(), "- 3");
  const TADChannelConfig& ch = Form->Recording.FileConfig().ADChannels[0];
  EXPECT_EQ(ch.OperationCount, 3);
  ASSERT_EQ(ch.Operations.size(), 3u);
  EXPECT_EQ(std::string(ch.Operations[1].Description), "* 2");
  EXPECT_EQ(Ops->ChOpListLabel->text(), "Channel Operation List - 3 operation(s)");
}

// The frame's button brings a minimised window back.
TEST_F(ToolWindowsTest, ShowingAMinimisedToolWindowRestoresIt) {
  Ops->ShowFor(Form.get());
  Ops->showMinimized();
  ASSERT_TRUE(Ops->isMinimized());
  Ops->ShowFor(Form.get());
  EXPECT_FALSE(Ops->isMinimized());
  EXPECT_TRUE(Ops->isVisible());
  Corr->ShowFor(Form.get());
  Corr->showMinimized();
  ASSERT_TRUE(Corr->isMinimized());
  Corr->ShowFor(Form.get());
  EXPECT_FALSE(Corr->isMinimized());
}

TEST_F(ToolWindowsTest, CorrelationFollowsTheScoringWindow) {
  // Placeholder values: r = (rand mod 10) x 0.1, negated when a second rand is even.
  std::vector<int> values = {3, 1, 5, 0};
  std::size_t next = 0;
  Corr->Random = [&] { return values[next++ % values.size()]; };
  Corr->InitView();
  EXPECT_EQ(Corr->ChPairSG->Cells(2, 1), "0.30");
  EXPECT_EQ(Corr->ChPairSG->Cells(2, 2), "-0.50");
  EXPECT_EQ(Corr->ChPairSG->Cells(4, 0), "p value");
  Corr->ShowFor(Form.get());
  EXPECT_TRUE(Corr->isEnabled());
  Score();  // "Manual Score" computes at the first segment
  ASSERT_EQ(Corr->Pairs.PairCount, 3);
  EXPECT_EQ(Corr->ChPairSG->Cells(1, 1), "Ch 1--Ch 2");
  EXPECT_EQ(Corr->ChPairSG->Cells(2, 1), "0.50");
  EXPECT_EQ(Corr->ChPairSG->Cells(4, 0), "z value");
  EXPECT_EQ(Corr->ChPairSG->Cells(2, 2), "");  // a constant channel: blank, no line
  EXPECT_EQ(Corr->ChNumUpDown->value(), 3);
  // The map: a red line of width 5 from channel 1 to 2, none to channel 3.
  const auto& points = Corr->Points;
  ASSERT_EQ(points.size(), 3u);
  const TCanvas& c = Corr->Image->Canvas();
  const int mx = (points[0].X + points[1].X) / 2, my = (points[0].Y + points[1].Y) / 2;
  EXPECT_EQ(c.Pixels(mx, my), clRed);
  const int nx = (points[0].X + points[2].X) / 2, ny = (points[0].Y + points[2].Y) / 2;
  EXPECT_EQ(c.Pixels(nx, ny), clWhite);

  // A move of the scoring window recomputes; a closed window leaves it empty.
  ASSERT_TRUE(Form->FormKeyDown(Qt::Key_1, Qt::NoModifier));
  EXPECT_EQ(Corr->ChPairSG->Cells(2, 1), "0.50");
  Form.reset();
  EXPECT_EQ(Corr->Form(), nullptr);
  EXPECT_EQ(Corr->Pairs.PairCount, 0);
}

}  // namespace
}  // namespace morvane
