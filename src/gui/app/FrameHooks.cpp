#include "gui/app/FrameHooks.h"

#include "gui/app/Globals.h"
#include "gui/lists/Scorelistunit.h"
#include "gui/scoring/Scoringunit.h"
#include "gui/summary/Fftunit.h"

namespace morvane {

void WireFrameHooks(TFrameHooks& hooks) {
  hooks.Scoring.Create = [](QMdiArea* area) -> QWidget* {
    ScoringForm = CreateScoringWindow(area);
    return ScoringForm.data();
  };
  hooks.Scoring.Newest = [] { return static_cast<QWidget*>(ScoringForm.data()); };
  hooks.Scoring.Open = [] {
    if (ScoringForm) ScoringForm->OpenRecording();
  };

  hooks.FFT.Create = [](QMdiArea* area) -> QWidget* { return CreateFFTWindow(area); };
  hooks.FFT.Newest = [] { return static_cast<QWidget*>(FFTForm.data()); };
  hooks.FFT.Save = [] {
    if (FFTForm) FFTForm->FrameSave();
  };

  hooks.ShowScoreList = [] {
    if (ScoreListForm) ScoreListForm->ShowAs(false);
  };
  hooks.ShowSEFList = [] {
    if (ScoreListForm) ScoreListForm->ShowAs(true);
  };
}

}  // namespace morvane
