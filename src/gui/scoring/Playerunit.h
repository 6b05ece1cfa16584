#pragma once
// "Video Player": plays the video recorded beside the served scoring window's
// recording (BaseName + ".avi", found in any letter case) so that the user
// can watch the animal while scoring. The track bar runs over the video's
// frames (1 .. frame count; position p shows frame p - 1); `Label1` shows its
// position. Play runs at rate 1.0, Fast Forward at 2.0; Pause and Stop.
//
// The scoring window's video button opens it (OpenVideo): the window is put
// at the information panel's left and 95 pixels from the top, the video is
// loaded and the scoring window sets VideoOn; from then on every move of the
// current segment seeks the video to it (SyncVideo: segment x L x 1000 ms,
// by time, so fractional frame rates land where they should). Closing the
// window ends that (EraseVideoCursor, VideoOn false), stops and hides it.
//
// Contracts
//  - GUI thread. Serves the scoring window it was opened from (TScoringTool,
//    QPointer); without one, closing only stops and hides.
//  - A video that does not load shows "Cannot open video file <path>" once
//    per opening ("Error message").
//  - The video's frame rate is read before the media player is given the
//    file (platform/VideoProbe.h): a rate that is not more than 0 and at most
//    1000 a second (NaN and infinite ones included), or a file libavformat
//    cannot read or that holds no video, is refused with a message naming
//    the file (and the rate) and never reaches the player, whose FFmpeg
//    backend would die on it even while letting go of it.
//  - The media player's signals only note what happened; loading, refusing
//    and every message follow once the signal has returned (queued), never
//    inside it: the backend carries on with its own state after the signal.
//  - A seek asked for before the video has loaded is done once it has; Play,
//    Fast Forward and Pause do nothing before then.
//  - Qt Multimedia with the FFmpeg backend (see platform/Media.h).
#include <QString>

#include <cstdint>

#include "gui/scoring/ScoringTool.h"

class QAudioOutput;
class QFrame;
class QMediaPlayer;
class QPushButton;
class QSlider;
class QVideoWidget;

namespace morvane {

class TValueLabel;

class TPlayerForm : public TScoringTool {
  Q_OBJECT
 public:
  explicit TPlayerForm(TScoringForm* form);
  ~TPlayerForm() override;

  // Loads `path` (nothing plays yet). False, after the message, when the file
  // does not exist, cannot be read or its frame rate is refused; a file that
  // reads but does not decode is told once the player has found out.
  bool OpenPlayer(const QString& path);
  // Seeks to the served window's current segment while it has VideoOn.
  void SyncVideo();
  // Seeks to `ms` from the video's start (kept until the video has loaded).
  void SeekMs(std::int64_t ms);

  void PlayBitBtnClick();
  void FastForwardBitBtnClick();
  void PauseBitBtnClick();
  void StopBitBtnClick();

  bool Loaded() const { return loaded_; }
  QString FileName() const { return fileName_; }
  std::int64_t DurationMs() const;
  std::int64_t PositionMs() const;
  double FrameRate() const { return fps_; }
  std::int64_t FrameCount() const;
  // Seeks the player asked for (scoring moves and track-bar drags).
  int SeekCount() const { return seeks_; }
  QMediaPlayer* Player() const { return player_; }

  QFrame* ClientPanel = nullptr;
  QVideoWidget* VideoGrabber = nullptr;
  QSlider* PlayerTrackBar = nullptr;
  QPushButton* PlayBitBtn = nullptr;
  QPushButton* FastForwardBitBtn = nullptr;
  QPushButton* PauseBitBtn = nullptr;
  QPushButton* StopBitBtn = nullptr;
  TValueLabel* Label1 = nullptr;  // "Frame:", then the track bar's position
  TValueLabel* Label2 = nullptr;  // "Seconds:"

 protected:
  void CurrentSegmentChanged(int segment) override;
  void RecordingClosing() override;
  void FormGone() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // One queued Review for any number of the player's signals.
  void QueueReview();
  // What the player's state now means: the failure message, the refusal, or
  // the video taken (its frame range, the seek waiting for it).
  void Review();
  void PlayerTrackBarChange(int position);
  void ShowPosition(std::int64_t ms);
  void SetBar(std::int64_t position);

  QMediaPlayer* player_ = nullptr;
  QAudioOutput* audio_ = nullptr;
  QString fileName_;
  bool loaded_ = false;        // loaded by the player
  bool failed_ = false;        // the player gave up on the file
  bool failedShown_ = false;
  bool reviewQueued_ = false;
  bool settingBar_ = false;
  double fps_ = 0.0;
  std::int64_t pendingSeek_ = -1;
  int seeks_ = 0;
};

// The scoring window's video button: the player serving `form`, placed, shown
// and loaded with the recording's video.
TPlayerForm* OpenVideoPlayer(TScoringForm& form);
// The scoring window's one-shot video timer: its player (if any) seeks to the
// current segment.
void SyncVideoPlayer(TScoringForm& form);

}  // namespace morvane
