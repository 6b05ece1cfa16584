#include "gui/scoring/Playerunit.h"

#include <QAudioOutput>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <algorithm>

#include "core/common/Result.h"
#include "core/scoring/VideoSync.h"
#include "platform/WindowPlacement.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Media.h"
#include "platform/MessageBox.h"
#include "platform/VideoProbe.h"

namespace morvane {

TPlayerForm::TPlayerForm(TScoringForm* form)
    : TScoringTool(form, nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
  PreferFfmpegMediaBackend();  // before the first media object
  setObjectName("PlayerForm");
  setWindowTitle("Video Player");
  resize(347, 366);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  ClientPanel = MakePanel(this, "ClientPanel", "Video");
  outer->addWidget(ClientPanel);
  auto* layout = new QVBoxLayout(ClientPanel);
  layout->setContentsMargins(2, 2, 2, 2);
  VideoGrabber = Named(new QVideoWidget(ClientPanel), "VideoGrabber", "Video");
  layout->addWidget(VideoGrabber, 1);
  PlayerTrackBar = MakeTrackBar(ClientPanel, "PlayerTrackBar", "Frame", 1, 1000);
  PlayerTrackBar->setValue(1);
  PlayerTrackBar->setTickPosition(QSlider::TicksBelow);
  PlayerTrackBar->setTickInterval(1);
  layout->addWidget(PlayerTrackBar);
  auto* row = new QHBoxLayout;
  PlayBitBtn = MakePictureButton(ClientPanel, "PlayBitBtn", {}, "Play", QStyle::SP_MediaPlay);
  FastForwardBitBtn = MakePictureButton(ClientPanel, "FastForwardBitBtn", {}, "Fast Forward", QStyle::SP_MediaSeekForward);
  PauseBitBtn = MakePictureButton(ClientPanel, "PauseBitBtn", {}, "Pause", QStyle::SP_MediaPause);
  StopBitBtn = MakePictureButton(ClientPanel, "StopBitBtn", {}, "Stop", QStyle::SP_MediaStop);
  Label1 = MakeValueLabel(ClientPanel, "Label1", "Frame", "Frame:", false);
  Label2 = MakeValueLabel(ClientPanel, "Label2", "Seconds", "Seconds:", false);
  for (QWidget* w : std::initializer_list<QWidget*>{PlayBitBtn, FastForwardBitBtn, PauseBitBtn, StopBitBtn})
    row->addWidget(w);
  row->addStretch();
  layout->addLayout(row);
  // The frame and the seconds under the buttons, where a long frame number has
  // room in the 347-pixel window.
  auto* values = new QHBoxLayout;
  values->addWidget(Label1);
  values->addWidget(Label2);
  values->addStretch();
  layout->addLayout(values);

  player_ = new QMediaPlayer(this);
  audio_ = new QAudioOutput(this);
  player_->setAudioOutput(audio_);
  player_->setVideoOutput(VideoGrabber);
  player_->setPlaybackRate(1.0);

  connect(PlayBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { PlayBitBtnClick(); }));
  connect(FastForwardBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { FastForwardBitBtnClick(); }));
  connect(PauseBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { PauseBitBtnClick(); }));
  connect(StopBitBtn, &QPushButton::clicked, this, GuardedSlot([this] { StopBitBtnClick(); }));
  connect(PlayerTrackBar, &QSlider::valueChanged, this, GuardedSlot([this](int v) { PlayerTrackBarChange(v); }));
  // The player's own signals only note what happened: what follows from it
  // (a refusal, a message, emptying the player) runs once the signal has
  // returned, since the backend goes on with its own state after it.
  connect(player_, &QMediaPlayer::mediaStatusChanged, this, GuardedSlot([this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::InvalidMedia) failed_ = true;
            QueueReview();
          }));
  connect(player_, &QMediaPlayer::errorOccurred, this, GuardedSlot([this](QMediaPlayer::Error e, const QString&) {
            if (e != QMediaPlayer::NoError) failed_ = true;
            QueueReview();
          }));
  connect(player_, &QMediaPlayer::durationChanged, this, GuardedSlot([this](qint64) { QueueReview(); }));
  connect(player_, &QMediaPlayer::positionChanged, this, GuardedSlot([this](qint64 ms) {
            if (player_->playbackState() == QMediaPlayer::PlayingState) ShowPosition(ms);
          }));
}

TPlayerForm::~TPlayerForm() {
  if (player_) player_->stop();
}

std::int64_t TPlayerForm::DurationMs() const { return player_->duration(); }
std::int64_t TPlayerForm::PositionMs() const { return player_->position(); }
std::int64_t TPlayerForm::FrameCount() const { return video::FrameCount(DurationMs(), fps_); }

bool TPlayerForm::OpenPlayer(const QString& path) {
  player_->stop();
  // Through no source, so that the same file opened again loads again.
  player_->setSource(QUrl());
  // No picture of an earlier video stays up over a refused one.
  if (QVideoSink* sink = VideoGrabber->videoSink()) sink->setVideoFrame(QVideoFrame());
  loaded_ = false;
  failed_ = false;
  failedShown_ = false;
  pendingSeek_ = -1;
  fps_ = 0.0;
  fileName_ = path;
  {
    // Nothing to show until a video has loaded.
    const QSignalBlocker block(PlayerTrackBar);
    PlayerTrackBar->setRange(1, 1);
  }
  const std::string name = path.toStdString();
  // The rate is read before the player sees the file: the backend cannot even
  // let go of a file whose rate it cannot render (platform/VideoProbe.h). The
  // probe also refuses what is not a regular file with bytes in it (a pipe
  // would hold the player), each with its reason.
  const TVideoRate rate = path.isEmpty() ? TVideoRate{TVideoRate::Kind::Missing} : ProbeVideoFrameRate(name);
  if (!rate.Renderable() || !video::SaneFrameRate(rate.Fps())) {
    failedShown_ = true;
    MessageBox(VideoRateRefusal(name, rate), kErrorCaption, Buttons::Ok);
    return false;
  }
  fps_ = rate.Fps();
  player_->setSource(QUrl::fromLocalFile(path));
  return true;
}

void TPlayerForm::QueueReview() {
  if (reviewQueued_) return;
  reviewQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        reviewQueued_ = false;
        Guarded([this] { Review(); });
      },
      Qt::QueuedConnection);
}

void TPlayerForm::Review() {
  if (fileName_.isEmpty() || failedShown_) return;
  if (failed_ && !loaded_) {
    failedShown_ = true;
    MessageBox(video::VideoRefusal(fileName_.toStdString(), video::TVideoFault::NotPlayable,
                                   player_->errorString().toStdString()),
               kErrorCaption, Buttons::Ok);
    return;
  }
  switch (player_->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::StalledMedia:
    case QMediaPlayer::EndOfMedia:
      break;
    default:
      return;  // still loading, or emptied
  }
  loaded_ = true;
  const std::int64_t frames = FrameCount();
  {
    const QSignalBlocker block(PlayerTrackBar);
    PlayerTrackBar->setRange(1, static_cast<int>(std::clamp<std::int64_t>(frames, 1, 1 << 30)));
  }
  if (pendingSeek_ >= 0) {
    const std::int64_t ms = pendingSeek_;
    pendingSeek_ = -1;
    SeekMs(ms);
  }
}

void TPlayerForm::SetBar(std::int64_t position) {
  settingBar_ = true;
  PlayerTrackBar->setValue(static_cast<int>(std::clamp<std::int64_t>(position, PlayerTrackBar->minimum(),
                                                                     PlayerTrackBar->maximum())));
  settingBar_ = false;
  Label1->setText(QString::number(PlayerTrackBar->value()));
}

void TPlayerForm::ShowPosition(std::int64_t ms) { SetBar(video::BarPosition(ms, fps_)); }

void TPlayerForm::SeekMs(std::int64_t ms) {
  ms = std::max<std::int64_t>(ms, 0);
  if (!loaded_) {
    pendingSeek_ = ms;
    return;
  }
  ++seeks_;
  // A stopped player shows no picture: paused, it shows the frame sought.
  if (player_->playbackState() == QMediaPlayer::StoppedState) player_->pause();
  player_->setPosition(ms);
  ShowPosition(ms);
}

void TPlayerForm::SyncVideo() {
  TScoringForm* form = Form();
  if (!form || !form->Recording.VideoOn()) return;
  SeekMs(video::SegmentMs(form->Recording.CurrentSegment(), form->Recording.SegmentLength()));
}

void TPlayerForm::PlayerTrackBarChange(int position) {
  Label1->setText(QString::number(position));
  if (settingBar_ || !loaded_) return;
  // Moved by the user: the video follows.
  ++seeks_;
  if (player_->playbackState() == QMediaPlayer::StoppedState) player_->pause();
  player_->setPosition(video::BarPositionMs(position, fps_));
}

void TPlayerForm::PlayBitBtnClick() {
  player_->setPlaybackRate(1.0);
  if (loaded_) player_->play();
}

void TPlayerForm::FastForwardBitBtnClick() {
  player_->setPlaybackRate(2.0);
  if (loaded_) player_->play();
}

void TPlayerForm::PauseBitBtnClick() {
  if (loaded_) player_->pause();
}
void TPlayerForm::StopBitBtnClick() {
  // A stopped player is back at its first frame: the bar and the label say so.
  player_->stop();
  SetBar(video::BarPosition(0, fps_));
}

void TPlayerForm::CurrentSegmentChanged(int) { SyncVideo(); }

void TPlayerForm::RecordingClosing() {
  player_->stop();
  hide();
}

void TPlayerForm::FormGone() {
  player_->stop();
  hide();
}

void TPlayerForm::closeEvent(QCloseEvent* event) {
  Guarded([this] {
    if (TScoringForm* form = Form()) form->VideoClosed();
    player_->stop();
  });
  TScoringTool::closeEvent(event);  // hides the window
}

TPlayerForm* OpenVideoPlayer(TScoringForm& form) {
  TPlayerForm* player = ShowScoringTool<TPlayerForm>(&form);
  if (!player) return nullptr;
  const QPoint infoLeft = form.InfoPanelOrigin();
  player->move(infoLeft.x(), 95);
  PlaceWindow(player);  // beside the info panel, but inside the screen
  player->OpenPlayer(QString::fromStdString(form.Recording.VideoFileName()));
  return player;
}

void SyncVideoPlayer(TScoringForm& form) {
  for (TPlayerForm* p : form.findChildren<TPlayerForm*>(Qt::FindDirectChildrenOnly))
    if (p->Form() == &form) p->SyncVideo();
}

}  // namespace morvane
