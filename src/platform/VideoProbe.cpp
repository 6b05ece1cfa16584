#include "platform/VideoProbe.h"

#include <limits>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace morvane {

double TVideoRate::Fps() const {
  if (Den == 0)
    return Num == 0 ? std::numeric_limits<double>::quiet_NaN()
                    : (Num > 0 ? 1.0 : -1.0) * std::numeric_limits<double>::infinity();
  return static_cast<double>(Num) / static_cast<double>(Den);
}

TVideoRate ProbeVideoFrameRate(const std::string& path) {
  TVideoRate result;
  AVDictionary* options = nullptr;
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
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    if (!chosen) chosen = stream;
    if (stream->disposition & AV_DISPOSITION_DEFAULT) {
      chosen = stream;
      break;
    }
  }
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
