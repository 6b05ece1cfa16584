#pragma once
// The frame rate of a video file, read before the file is handed to the media
// player.
//
// Qt 6.4's FFmpeg backend divides by the numerator of the video stream's
// average frame rate whenever it renders a frame, and it renders one on its
// own when a loaded file is stopped or replaced: a file whose rate numerator
// is 0 (a rate of 0, or NaN, which libavformat reads as 0/0) kills the
// program as soon as it has been loaded, whatever the program does after.
// So the rate is read here with the same library (libavformat) and the same
// choice of stream (the first video stream marked default, else the first
// video stream), and a file the player cannot show safely is never given to
// it.
//
// Contracts
//  - Any thread; opens only regular files (the file protocol alone: a
//    playlist naming network addresses is not followed). What the path names
//    is looked at first, without blocking: a missing file, a folder, a pipe
//    (whose open would wait for a writer), a device, a socket and an empty
//    file are told apart and never given to libavformat. No state of its own.
//  - Bounded by libavformat's probing limits (a few MB, a few seconds of the
//    stream); a corrupt file yields Unreadable or NoVideo, never a crash.
#include <cstdint>
#include <string>

namespace morvane {

struct TVideoRate {
  enum class Kind {
    Missing,     // no such file
    Folder,      // a folder
    NotAFile,    // a pipe, device or socket: never handed to libavformat
    Empty,       // 0 bytes
    CannotOpen,  // the system refused to open it (Error: errno)
    Unreadable,  // libavformat cannot open it or find its streams
    NoVideo,     // no video stream
    Rate,        // Num / Den of the stream the player shows (either may be 0 or negative)
  };
  Kind kind = Kind::Unreadable;
  std::int64_t Num = 0;
  std::int64_t Den = 0;
  int Error = 0;

  // Num / Den as a double (NaN or infinite when Den is 0).
  double Fps() const;
  // Both terms above 0: the backend can render it.
  bool Renderable() const { return kind == Kind::Rate && Num > 0 && Den > 0; }
};

TVideoRate ProbeVideoFrameRate(const std::string& path);

// The message refusing the video file `path` that `rate` describes (any kind
// but a renderable rate of a sane frame rate).
std::string VideoRateRefusal(const std::string& path, const TVideoRate& rate);

}  // namespace morvane
