/*
 * Reads the average frame rate of a video file's chosen stream with libavformat, after a
 * non-blocking look at what the path names, so that only a non-empty regular file reaches the
 * library. ProbeVideoFrameRate returns a TVideoRate whose kind records the step that stopped it,
 * and VideoRateRefusal turns that result into a refusal message. No state is kept between calls.
 */
#include "platform/VideoProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "core/common/FileUtil.h"
#include "core/scoring/VideoSync.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace morvane {

double TVideoRate::Fps() const {
  // With Den 0, 0/0 gives NaN and any other numerator gives infinity with its sign: 25/0 gives
  // +inf and -3/0 gives -inf.
  if (Den == 0)
    return Num == 0 ? std::numeric_limits<double>::quiet_NaN()
                    : (Num > 0 ? 1.0 : -1.0) * std::numeric_limits<double>::infinity();
  return static_cast<double>(Num) / static_cast<double>(Den);
}

namespace {

// What `path` names, looked at without blocking (a pipe opens at once with
// O_NONBLOCK); Rate when it is a regular file with bytes in it.
TVideoRate::Kind LookAt(const std::string& path, int& error) {
  // O_NONBLOCK makes opening a FIFO return at once instead of waiting for a writer. O_NOCTTY keeps
  // a terminal from becoming the controlling terminal.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = errno;
    struct stat st {};
    if (error == ENOENT || error == ENOTDIR) return TVideoRate::Kind::Missing;
    // Other failures, such as EACCES, are checked with stat so that a folder is told apart from
    // something that cannot be opened.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return TVideoRate::Kind::Folder;
    return TVideoRate::Kind::CannotOpen;
  }
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  error = known ? 0 : errno;
  ::close(fd);
  if (!known) return TVideoRate::Kind::CannotOpen;
  if (S_ISDIR(st.st_mode)) return TVideoRate::Kind::Folder;
  if (!S_ISREG(st.st_mode)) return TVideoRate::Kind::NotAFile;
  if (st.st_size == 0) return TVideoRate::Kind::Empty;
  return TVideoRate::Kind::Rate;
}

}  // namespace

std::string VideoRateRefusal(const std::string& path, const TVideoRate& rate) {
  using video::TVideoFault;
  switch (rate.kind) {
    case TVideoRate::Kind::Missing: return video::VideoRefusal(path, TVideoFault::Missing);
    case TVideoRate::Kind::Folder: return video::VideoRefusal(path, TVideoFault::Folder);
    case TVideoRate::Kind::NotAFile: return video::VideoRefusal(path, TVideoFault::NotAFile);
    case TVideoRate::Kind::Empty: return video::VideoRefusal(path, TVideoFault::Empty);
    case TVideoRate::Kind::CannotOpen:
      return video::VideoRefusal(path, TVideoFault::CannotRead, SystemReason(rate.Error));
    case TVideoRate::Kind::Unreadable: return video::VideoRefusal(path, TVideoFault::NotAVideo);
    case TVideoRate::Kind::NoVideo: return video::VideoRefusal(path, TVideoFault::NoVideoStream);
    case TVideoRate::Kind::Rate: break;
  }
  // Only Kind::Rate gets here. A zero or negative denominator gets the no-frame-rate message, and
  // any other rate gets the message that names Fps().
  return rate.Den <= 0 ? video::NoFrameRateRefusal(path) : video::FrameRateRefusal(path, rate.Fps());
}

TVideoRate ProbeVideoFrameRate(const std::string& path) {
  TVideoRate result;
  // libavformat's file protocol opens without O_NONBLOCK: a pipe would hold
  // this thread until something writes to it.
  result.kind = LookAt(path, result.Error);
  if (result.kind != TVideoRate::Kind::Rate) return result;
  // Until a stream list has been read, every early return reports Unreadable.
  result.kind = TVideoRate::Kind::Unreadable;
  AVDictionary* options = nullptr;
  // Only the file protocol is allowed, and the path gets a "file:" prefix, so a colon in it is
  // never read as another protocol.
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVFormatContext* context = nullptr;
  const int opened = avformat_open_input(&context, ("file:" + path).c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return result;
  if (avformat_find_stream_info(context, nullptr) < 0) {
    avformat_close_input(&context);
    return result;
  }
  const AVStream* chosen = nullptr;
  // Takes the first video stream marked default, else the first video stream seen. With video
  // streams 1 (unmarked) and 3 (default), stream 3 is chosen.
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    if (!chosen) chosen = stream;
    if (stream->disposition & AV_DISPOSITION_DEFAULT) {
      chosen = stream;
      break;
    }
  }
  // avg_frame_rate is copied unchanged, so 0/0 or negative terms still come back as Rate, and
  // Renderable() is what rejects them.
  result.kind = TVideoRate::Kind::NoVideo;
  if (chosen) {
    result.kind = TVideoRate::Kind::Rate;
    result.Num = chosen->avg_frame_rate.num;
    result.Den = chosen->avg_frame_rate.den;
  }
  avformat_close_input(&context);
  return result;
}

}  // namespace morvane
