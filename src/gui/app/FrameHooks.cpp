#include "gui/app/FrameHooks.h"

#include "gui/analysis/Rspunit.h"
#include "gui/app/Globals.h"
#include "gui/lists/Scorelistunit.h"
#include "gui/scoring/Scoringunit.h"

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

  hooks.ShowScoreList = [] {
    if (ScoreListForm) ScoreListForm->ShowAs(false);
  };
  hooks.ShowSEFList = [] {
    if (ScoreListForm) ScoreListForm->ShowAs(true);
  };
  WireRespirationHooks(ScoringToolHooks());
}

}  // namespace morvane
