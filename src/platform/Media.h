#pragma once
// The media backend the video player needs.
//
// Debian 12's default Qt Multimedia backend (GStreamer) plays MJPEG AVI only
// with further GStreamer plugins; the FFmpeg backend plays it with the
// installed libavcodec. PreferFfmpegMediaBackend sets QT_MEDIA_BACKEND=ffmpeg
// unless the environment already names a backend. It has to run before the
// first media object is created (main does it before the application).
//
// Contracts
//  - Any thread before Qt Multimedia is first used; later calls change
//    nothing that is already running.
#include <QByteArray>
#include <QtGlobal>

namespace morvane {

inline void PreferFfmpegMediaBackend() {
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", QByteArray("ffmpeg"));
}

}  // namespace morvane
