// The video player opened from a scoring window's video button: loading the
// recording's video, following the scoring window's segment by time, the
// track bar, the speed buttons, closing, and a video that does not load.
// The test video is made by Debian's ffmpeg at test time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QThread>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>

#include "gui/shared/Windows.h"
#include "core/scoring/VideoSync.h"
#include "gui/scoring/Playerunit.h"
#include "gui/scoring/Scoringunit.h"
#include "platform/Controls.h"
#include "platform/MessageBox.h"
#include "support/RecordingWriter.h"
#include "support/TempDir.h"
#include "support/gui/ScoringWindow.h"
#include "support/gui/ScoringControls.h"

namespace morvane {
namespace {

using test::RecordingWriter;

bool WaitFor(const std::function<bool()>& done, int ms = 120000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
      GTEST_SKIP() << "ffmpeg not found: it makes the test video (see scripts/deps)";
  }

  bool MakeVideo(const std::string& path) {
    return QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=30",
                                        "-c:v", "mjpeg", "-pix_fmt", "yuvj420p", QString::fromStdString(path)}) == 0;
  }

  // A 10-minute recording with the video flag and a mark file beside it.
  void Open() {
    RecordingWriter w;
    w.RecordDuration(10).AddAd({.channelType = 0, .label = "EEG", .typeName = "EEG", .sampleRate = 16});
    w.VideoFlag(true).Records(60);
    w.Write(Dir.File("RAT1.ODF"));
    { std::ofstream(Dir.File("RAT1.VMK"), std::ios::binary) << std::string(200, 'M'); }
    Form = test::ShowScoringWindow();
    ASSERT_TRUE(test::OpenAndStartScoring(*Form, Dir.File("RAT1.ODF"), 600));
  }

  test::TempDir Dir;
  std::unique_ptr<TScoringForm> Form;
};

TEST_F(PlayerTest, FollowsTheScoringWindowByTimeUntilClosed) {
  ASSERT_TRUE(MakeVideo(Dir.File("rat1.AVI")));  // found whatever its case
  Open();
  ASSERT_TRUE(ControlsOf(*Form).VideoOnBitBtn->isEnabled());
  ControlsOf(*Form).VideoOnBitBtn->click();
  auto* player = Form->findChild<TPlayerForm*>();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->windowTitle(), "Video Player");
  EXPECT_EQ(player->size(), QSize(347, 366));
  EXPECT_EQ(player->y(), 95);
  EXPECT_TRUE(player->isVisible());
  EXPECT_TRUE(Form->Recording.VideoOn());
  EXPECT_EQ(Form->Recording.VideoMarkHeader()[0], 'M');  // its first 112 bytes were read
  ASSERT_TRUE(WaitFor([&] { return player->Loaded() && player->FrameRate() > 0 && player->DurationMs() > 0; }));
  EXPECT_NEAR(player->DurationMs(), 30000, 10);
  EXPECT_DOUBLE_EQ(player->FrameRate(), 5.0);
  EXPECT_EQ(player->PlayerTrackBar->minimum(), 1);
  EXPECT_EQ(player->PlayerTrackBar->maximum(), 150);

  // Every move of the current segment seeks: segment 2 of 10 s is 20 s, frame bar 101.
  ASSERT_TRUE(Form->FormKeyDown(Qt::Key_1, Qt::NoModifier));
  ASSERT_TRUE(Form->FormKeyDown(Qt::Key_1, Qt::NoModifier));
  ASSERT_EQ(Form->Recording.CurrentSegment(), 2);
  EXPECT_EQ(player->PlayerTrackBar->value(), 101);
  EXPECT_EQ(player->Label1->text(), "101");
  EXPECT_TRUE(WaitFor([&] { return player->PositionMs() == 20000; }));

  // The bar dragged to 51: 10 s.
  player->PlayerTrackBar->setValue(51);
  EXPECT_EQ(player->Label1->text(), "51");
  EXPECT_TRUE(WaitFor([&] { return player->PositionMs() == 10000; }));

  player->FastForwardBitBtn->click();
  EXPECT_DOUBLE_EQ(player->Player()->playbackRate(), 2.0);
  player->PlayBitBtn->click();
  EXPECT_DOUBLE_EQ(player->Player()->playbackRate(), 1.0);
  EXPECT_EQ(player->Player()->playbackState(), QMediaPlayer::PlayingState);
  player->PauseBitBtn->click();
  EXPECT_EQ(player->Player()->playbackState(), QMediaPlayer::PausedState);
  // Stopped, the player is back at its first frame, and so are its bar and label.
  ASSERT_GT(player->PlayerTrackBar->value(), 1);
  player->StopBitBtn->click();
  EXPECT_EQ(player->Player()->playbackState(), QMediaPlayer::StoppedState);
  EXPECT_EQ(player->PlayerTrackBar->value(), 1);
  EXPECT_EQ(player->Label1->text(), "1");
  EXPECT_EQ(player->PositionMs(), 0);

  // Closed: stopped and hidden, and moves no longer seek.
  player->close();
  EXPECT_FALSE(player->isVisible());
  EXPECT_FALSE(Form->Recording.VideoOn());
  EXPECT_EQ(player->Player()->playbackState(), QMediaPlayer::StoppedState);
  const int seeks = player->SeekCount();
  ASSERT_TRUE(Form->FormKeyDown(Qt::Key_2, Qt::NoModifier));
  EXPECT_EQ(player->SeekCount(), seeks);
}

TEST_F(PlayerTest, OpeningWaitsForTheVideoThenSeeksToTheSegment) {
  ASSERT_TRUE(MakeVideo(Dir.File("RAT1.avi")));
  Open();
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(Form->FormKeyDown(Qt::Key_1, Qt::NoModifier));
  ControlsOf(*Form).VideoOnBitBtn->click();
  auto* player = Form->findChild<TPlayerForm*>();
  ASSERT_NE(player, nullptr);
  // The scoring window's timer seeks 50 ms later; the seek waits for the video.
  EXPECT_TRUE(WaitFor([&] { return player->Loaded() && player->PlayerTrackBar->value() == 101; }));
  EXPECT_TRUE(WaitFor([&] { return player->PositionMs() == 20000; }));
}

TEST_F(PlayerTest, OpenedAgainAfterClosingFollowsAgain) {
  ASSERT_TRUE(MakeVideo(Dir.File("RAT1.avi")));
  Open();
  ControlsOf(*Form).VideoOnBitBtn->click();
  auto* player = Form->findChild<TPlayerForm*>();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(WaitFor([&] { return player->Loaded() && player->FrameRate() > 0; }));
  player->close();
  ASSERT_TRUE(Form->FormKeyDown(Qt::Key_2, Qt::NoModifier));
  EXPECT_EQ(player->PlayerTrackBar->value(), 1);  // closed: not followed
  ControlsOf(*Form).VideoOnBitBtn->click();
  EXPECT_TRUE(player->isVisible());
  EXPECT_TRUE(Form->Recording.VideoOn());
  EXPECT_TRUE(WaitFor([&] { return player->Loaded() && player->PlayerTrackBar->value() == 51; }));
  ASSERT_TRUE(Form->FormKeyDown(Qt::Key_2, Qt::NoModifier));
  EXPECT_EQ(player->PlayerTrackBar->value(), 101);
  // Past the video's end the bar stays at its last frame.
  ASSERT_TRUE(Form->FormKeyDown(Qt::Key_2, Qt::NoModifier));
  ASSERT_TRUE(Form->FormKeyDown(Qt::Key_2, Qt::NoModifier));
  EXPECT_EQ(player->PlayerTrackBar->value(), 150);
}

TEST_F(PlayerTest, AVideoThatDoesNotLoadIsTold) {
  { std::ofstream(Dir.File("RAT1.avi"), std::ios::binary) << "not a video at all"; }
  Open();
  ScriptedMessageBoxes boxes(ScriptMode::Lenient);
  ControlsOf(*Form).VideoOnBitBtn->click();
  const std::string expected = "Cannot open video file " + Form->Recording.VideoFileName();
  EXPECT_TRUE(WaitFor([&] { return !boxes.Texts().empty(); }));
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0], expected);

  // A missing video is told at once.
  boxes.Clear();
  auto* player = Form->findChild<TPlayerForm*>();
  ASSERT_NE(player, nullptr);
  EXPECT_FALSE(player->OpenPlayer(QString::fromStdString(Dir.File("none.avi"))));
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0], "Cannot open video file " + Dir.File("none.avi"));
}

// A video whose header claims 5000 frames a second (its stream header's rate
// and scale rewritten) is refused with the file named; no rate is taken.
TEST_F(PlayerTest, AFrameRateOutsideTheSaneRangeIsRefused) {
  const std::string path = Dir.File("RAT1.avi");
  ASSERT_TRUE(MakeVideo(path));
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::size_t header = bytes.find("strh");
  ASSERT_NE(header, std::string::npos);
  const std::uint32_t scaleAndRate[2] = {1, 5000};  // rate / scale frames a second
  std::memcpy(&bytes[header + 8 + 20], scaleAndRate, sizeof scaleAndRate);
  { std::ofstream(path, std::ios::binary) << bytes; }
  Open();
  ScriptedMessageBoxes boxes(ScriptMode::Lenient);
  ControlsOf(*Form).VideoOnBitBtn->click();
  auto* player = Form->findChild<TPlayerForm*>();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(WaitFor([&] { return !boxes.Texts().empty(); }));
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0], video::FrameRateRefusal(Form->Recording.VideoFileName(), 5000.0));
  EXPECT_EQ(player->FrameRate(), 0.0);
  EXPECT_EQ(player->FrameCount(), 0);
}

TEST_F(PlayerTest, ClosingWithoutAScoringWindowOnlyStopsAndHides) {
  TPlayerForm player(nullptr);
  player.show();
  player.close();
  EXPECT_FALSE(player.isVisible());
  EXPECT_EQ(player.Player()->playbackState(), QMediaPlayer::StoppedState);
}

}  // namespace
}  // namespace morvane
