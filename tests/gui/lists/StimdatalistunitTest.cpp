/*
 * Tests the stimulation data list window. Opening a recording through its Open button lists the
 * recording's channels and rates in the grid and writes a text list beside the recording; a
 * missing recording is reported while the grid keeps its rows.
 */
#include "gui/lists/Stimdatalistunit.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <fstream>

#include "platform/Controls.h"
#include "platform/Grid.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"
#include "support/PassWait.h"

namespace morvane {
namespace {

TEST(StimDataListFormTest, ListsTheFactsAndWritesTheTextBesideTheRecording) {
  test::TempDir dir;
  test::RecordingWriter w;
  // Four analog channels at 4, 2, 1 and 8 Hz and one digital output at 1 Hz, over two 10-s
  // records.
  w.RecordDuration(10).AddAd({.sampleRate = 4}).AddAd({.sampleRate = 2}).AddAd({.sampleRate = 1});
  w.AddAd({.sampleRate = 8}).AddDo({.sampleRate = 1}).Records(2);
  const std::string path = dir.File("rat01.ODF");
  w.Write(path);

  TStimDataListForm form;
  EXPECT_EQ(form.windowTitle(), "Stimulation Data List");
  EXPECT_EQ(form.size(), QSize(520, 360));
  EXPECT_FALSE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form.FileSG->ColCount(), 5);
  ScriptedFileDialogs dialogs;
  dialogs.QueueFile(path);
  form.OpenBitBtn->click();
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  EXPECT_EQ(form.windowTitle().toStdString(), "Original Data - " + path);
  EXPECT_EQ(dialogs.Calls().at(0).Filter, "Original Data File (*.ODF)|*.ODF");
  // The text list is written beside the recording, under its stem with ".Txt".
  EXPECT_EQ(form.InfoPanel->text().toStdString(), "Digital Output List is saved to file: " + dir.File("rat01.Txt"));
  EXPECT_EQ(form.FileSG->ColCount(), 6);  // four analog rates widen the grid
  EXPECT_EQ(form.FileSG->Cells(5, 7), "8");
  EXPECT_EQ(form.FileSG->Cells(1, 8), "1");
  EXPECT_EQ(form.FileSG->Cells(0, 6), "No. of Segments");
  std::ifstream text(dir.File("rat01.Txt"));
  int lines = 0;
  for (std::string line; std::getline(text, line);) ++lines;
  EXPECT_EQ(lines, 21);

  // A missing recording is told and the grid keeps what it showed.
  ScriptedMessageBoxes boxes;
  boxes.Expect("Cannot open original data file");
  // ListFile returns true for a missing file as well. The failure shows in the box once the runner
  // ends.
  EXPECT_TRUE(form.ListFile(dir.File("none.ODF")));
  ASSERT_TRUE(morvane::test::WaitForFinished(form.Runner));
  EXPECT_EQ(form.FileSG->Cells(5, 7), "8");
}

}  // namespace
}  // namespace morvane
