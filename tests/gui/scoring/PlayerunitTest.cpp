// The video player opened from a scoring window's video button: loading the
// recording's video, following the scoring window's segment by time, the
// track bar, the speed buttons, closing, and a video that does not load.
// The test video is made by Debian's ffmpeg at test time.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMediaPlayer>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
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
#include "support/gui/WhenModal.h"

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

// A file that is no playable video is refused with what is wrong with it and
// what to do; a pipe is refused without being opened (its open would wait
// for a writer that never comes).
TEST_F(PlayerTest, AVideoThatCannotBeOpenedIsToldWithItsReasonAndWhatToDo) {
  namespace fs = std::filesystem;
  using video::TVideoFault;
  const std::string path = Dir.File("RAT1.avi");
  struct Case {
    const char* name;
    std::function<bool()> make;
    TVideoFault fault;
  };
  const Case cases[] = {
      {"text file", [&] { return static_cast<bool>(std::ofstream(path, std::ios::binary) << "not a video at all"); },
       TVideoFault::NotAVideo},
      {"0-byte file", [&] { return std::ofstream(path, std::ios::binary).is_open(); }, TVideoFault::Empty},
      {"pipe", [&] { return ::mkfifo(path.c_str(), 0600) == 0; }, TVideoFault::NotAFile},
      {"folder", [&] { return fs::create_directory(path); }, TVideoFault::Folder},
      {"missing", [] { return true; }, TVideoFault::Missing},
  };
  Open();
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path);
    ASSERT_TRUE(c.make());
    ScriptedMessageBoxes boxes(ScriptMode::Lenient);
    if (first) {
      // As the user opens it: the scoring window's video button.
      ControlsOf(*Form).VideoOnBitBtn->click();
      first = false;
    } else {
      auto* player = Form->findChild<TPlayerForm*>();
      ASSERT_NE(player, nullptr);
      EXPECT_FALSE(player->OpenPlayer(QString::fromStdString(path)));
    }
    // Told at once, before the player is given the file.
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], video::VideoRefusal(path, c.fault));
    const TPlayerForm* player = Form->findChild<TPlayerForm*>();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->Player()->source().isEmpty());
  }
  // Each says why and what to do.
  for (TVideoFault fault : {TVideoFault::Missing, TVideoFault::Folder, TVideoFault::NotAFile, TVideoFault::Empty,
                            TVideoFault::NotAVideo}) {
    const std::string text = video::VideoRefusal(path, fault);
    EXPECT_EQ(text.rfind("Cannot open video file " + path + ": ", 0), 0u) << text;
    EXPECT_NE(text.find(". "), std::string::npos) << text;
  }
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A few-KB Flash video whose metadata gives `fps` frames a second: ffmpeg's
// file cut after its first video tag, the double after "framerate" set.
bool MakeFlvWithRate(const std::string& path, double fps) {
  const std::string base = path + ".base.flv";
  if (QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=2",
                                   "-c:v", "flv1", QString::fromStdString(base)}) != 0)
    return false;
  std::string bytes = ReadAll(base);
  std::remove(base.c_str());
  // FLV header (9 bytes, then the 4-byte size of no tag), the metadata tag and
  // the first video tag, each an 11-byte head, its data and its 4-byte size.
  std::size_t end = 13;
  for (int tag = 0; tag < 2; ++tag) {
    if (bytes.size() < end + 11) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + end);
    end += 11 + ((std::size_t{b[1]} << 16) | (std::size_t{b[2]} << 8) | b[3]) + 4;
  }
  const std::size_t key = bytes.find("framerate");
  if (key == std::string::npos || end > bytes.size() || bytes[key + 9] != 0) return false;  // 0: a number
  std::uint64_t bits = 0;
  std::memcpy(&bits, &fps, sizeof bits);
  for (int i = 0; i < 8; ++i) bytes[key + 10 + i] = static_cast<char>(bits >> (56 - 8 * i));  // big-endian
  std::ofstream(path, std::ios::binary) << bytes.substr(0, end);
  return true;
}

// An MJPEG AVI whose first stream header claims rate / scale frames a second.
bool MakeAviWithRate(const std::string& path, std::uint32_t scale, std::uint32_t rate) {
  if (QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=5:duration=1",
                                   "-c:v", "mjpeg", "-pix_fmt", "yuvj420p", QString::fromStdString(path)}) != 0)
    return false;
  std::string bytes = ReadAll(path);
  const std::size_t header = bytes.find("strh");
  if (header == std::string::npos) return false;
  const std::uint32_t scaleAndRate[2] = {scale, rate};
  std::memcpy(&bytes[header + 8 + 20], scaleAndRate, sizeof scaleAndRate);
  std::ofstream(path, std::ios::binary) << bytes;
  return true;
}

// Videos whose frame rate is zero, negative, NaN, infinite or absurd are
// refused with the file named, through the real modal box (its own event
// loop, as the user sees it). The player never gets the file: its backend
// dies on a zero rate numerator even while letting go of a loaded file, and
// on one torn down inside its own signal. Play, Pause and segment moves do
// nothing afterwards, and no picture of the sane video opened first (the
// same crafted file at 5 frames a second) stays up.
TEST_F(PlayerTest, AFrameRateOutsideTheSaneRangeIsRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> make;
    std::optional<double> refused;  // the rate told; none: no rate given
    bool accepted = false;
  };
  const Case cases[] = {
      {"flv 5", [](const std::string& p) { return MakeFlvWithRate(p, 5.0); }, std::nullopt, true},
      {"flv 0", [](const std::string& p) { return MakeFlvWithRate(p, 0.0); }, 0.0},
      {"flv -25", [](const std::string& p) { return MakeFlvWithRate(p, -25.0); }, -25.0},
      {"flv NaN", [&](const std::string& p) { return MakeFlvWithRate(p, nan); }, std::nullopt},
      {"flv inf", [&](const std::string& p) { return MakeFlvWithRate(p, inf); }, std::nullopt},
      {"flv 1e300", [](const std::string& p) { return MakeFlvWithRate(p, 1e300); }, std::nullopt},
      {"avi 2e9/1", [](const std::string& p) { return MakeAviWithRate(p, 1, 2000000000); }, 2e9},
      {"avi 5000/1", [](const std::string& p) { return MakeAviWithRate(p, 1, 5000); }, 5000.0},
  };
  Open();
  RealMessageBoxes real;
  const std::string path = Dir.File("RAT1.avi");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.make(path));
    std::optional<QString> text;
    bool playerEmptyAtTheBox = false;
    test::WhenModal<QMessageBox> closer([&](QMessageBox* box) {
      text = box->text();
      const TPlayerForm* player = Form->findChild<TPlayerForm*>();
      playerEmptyAtTheBox = player && player->Player()->source().isEmpty() &&
                            player->Player()->mediaStatus() == QMediaPlayer::NoMedia;
      box->button(QMessageBox::Ok)->click();
    });
    ControlsOf(*Form).VideoOnBitBtn->click();
    auto* player = Form->findChild<TPlayerForm*>();
    ASSERT_NE(player, nullptr);
    if (c.accepted) {
      ASSERT_TRUE(WaitFor([&] { return player->Loaded(); }));
      EXPECT_FALSE(text.has_value());
      EXPECT_DOUBLE_EQ(player->FrameRate(), 5.0);
      // Its first frame is shown (the scoring window's seek).
      EXPECT_TRUE(WaitFor([&] { return player->VideoGrabber->videoSink()->videoFrame().isValid(); }));
      player->close();
      continue;
    }
    ASSERT_TRUE(WaitFor([&] { return text.has_value(); }));
    EXPECT_EQ(text->toStdString(), c.refused ? video::FrameRateRefusal(path, *c.refused)
                                             : video::NoFrameRateRefusal(path));
    EXPECT_TRUE(playerEmptyAtTheBox);
    // Nothing of the refused file is played, paused or sought afterwards.
    player->PlayBitBtn->click();
    player->PauseBitBtn->click();
    ASSERT_TRUE(Form->FormKeyDown(Qt::Key_1, Qt::NoModifier));
    QCoreApplication::processEvents();
    EXPECT_FALSE(player->Loaded());
    EXPECT_EQ(player->FrameRate(), 0.0);
    EXPECT_EQ(player->FrameCount(), 0);
    EXPECT_TRUE(player->Player()->source().isEmpty());
    EXPECT_EQ(player->Player()->playbackState(), QMediaPlayer::StoppedState);
    EXPECT_EQ(player->PlayerTrackBar->maximum(), 1);
    EXPECT_FALSE(player->VideoGrabber->videoSink()->videoFrame().isValid());  // no picture of another file
    player->close();
  }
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
