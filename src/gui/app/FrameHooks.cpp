#include "gui/app/FrameHooks.h"

namespace morvane {

void WireFrameHooks(TFrameHooks& hooks) {
  // Each window unit adds its entries here once it exists, for example
  //   hooks.Scoring.Create = [](QMdiArea* area) -> QWidget* {
  //     ScoringForm = CreateScoringWindow(area);
  //     return ScoringForm;
  //   };
  //   hooks.Scoring.Newest = [] { return static_cast<QWidget*>(ScoringForm.data()); };
  //   hooks.Scoring.Open = [] { if (ScoringForm) ScoringForm->OpenRecording(); };
  // No MDI child or tool window other than the about box is built yet.
  (void)hooks;
}

}  // namespace morvane
