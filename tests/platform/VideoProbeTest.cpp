// The frame rate read before a video reaches the player: files that are no
// video, or no file at all, are told apart from a rate; the rate is the
// stream's as libavformat gives it, zero denominators included.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/VideoProbe.h"

namespace {

using morvane::ProbeVideoFrameRate;
using morvane::TVideoRate;

TEST(VideoProbe, FilesThatAreNoVideoAndRatesOfEveryKind) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("morvane-probe-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string text = (dir / "notes.avi").string();
  std::ofstream(text) << "not a video at all";
  EXPECT_EQ(ProbeVideoFrameRate(text).kind, TVideoRate::Kind::Unreadable);
  // What is no regular file with bytes in it is told apart before
  // libavformat opens it: a pipe is never opened for a blocking read.
  const std::string empty = (dir / "empty.avi").string(), fifo = (dir / "fifo.avi").string(),
                    folder = (dir / "folder.avi").string();
  std::ofstream{empty};
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(folder);
  const std::pair<std::string, TVideoRate::Kind> kinds[] = {
      {(dir / "none.avi").string(), TVideoRate::Kind::Missing},
      {folder, TVideoRate::Kind::Folder},
      {fifo, TVideoRate::Kind::NotAFile},
      {"/dev/null", TVideoRate::Kind::NotAFile},
      {empty, TVideoRate::Kind::Empty},
  };
  for (const auto& [path, kind] : kinds) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ProbeVideoFrameRate(path).kind, kind);
  }

  if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) GTEST_SKIP() << "ffmpeg makes the test videos";
  const std::string avi = (dir / "RAT1.avi").string();
  ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=5:duration=1",
                                         "-c:v", "mjpeg", "-pix_fmt", "yuvj420p", QString::fromStdString(avi)}),
            0);
  std::string bytes;
  {
    std::ifstream in(avi, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::size_t header = bytes.find("strh");
  ASSERT_NE(header, std::string::npos);
  struct Case {
    std::uint32_t scale, rate;
    bool renderable;
    double fps;
  };
  const Case cases[] = {{1, 5, true, 5.0}, {1001, 30000, true, 30000.0 / 1001}, {1, 2000000000, true, 2e9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    std::string patched = bytes;
    const std::uint32_t scaleAndRate[2] = {c.scale, c.rate};
    std::memcpy(&patched[header + 8 + 20], scaleAndRate, sizeof scaleAndRate);
    std::ofstream(avi, std::ios::binary) << patched;
    const TVideoRate r = ProbeVideoFrameRate(avi);
    ASSERT_EQ(r.kind, TVideoRate::Kind::Rate);
    EXPECT_EQ(r.Renderable(), c.renderable);
    EXPECT_DOUBLE_EQ(r.Fps(), c.fps);
  }
  // Zero denominators: NaN for 0/0, infinite otherwise; neither renderable.
  EXPECT_TRUE(std::isnan(TVideoRate{TVideoRate::Kind::Rate, 0, 0}.Fps()));
  EXPECT_TRUE(std::isinf(TVideoRate{TVideoRate::Kind::Rate, 1, 0}.Fps()));
  EXPECT_FALSE((TVideoRate{TVideoRate::Kind::Rate, 1, 0}.Renderable()));
  EXPECT_FALSE((TVideoRate{TVideoRate::Kind::Rate, 0, 1}.Renderable()));
  std::filesystem::remove_all(dir);
}

}  // namespace
