/*
 * Fills a TFrameHooks with lambdas that look a window up in the Windows() registry each time they
 * run, not once when they are wired, so every hook acts on the window registered at call time.
 * Each hook that acts on an existing window first tests Find() and does nothing when it returns
 * null. The Create hooks build a new window for the given MDI area and hand it back to the frame,
 * which shows it.
 */
#include "gui/app/FrameHooks.h"

#include "gui/analysis/Channeloperationunit.h"
#include "gui/analysis/Correlationunit.h"
#include "gui/analysis/Emgunit.h"
#include "gui/analysis/Hrvunit.h"
#include "gui/analysis/Rspunit.h"
#include "gui/shared/Windows.h"
#include "gui/dsp/Filterunit.h"
#include "gui/export/Originaldatalistunit.h"
#include "gui/lists/Scorelistunit.h"
#include "gui/lists/Stimdatalistunit.h"
#include "gui/lists/Stimulationsumunit.h"
#include "gui/scoring/Eventdataunit.h"
#include "gui/scoring/Focusunit.h"
#include "gui/scoring/Playerunit.h"
#include "gui/scoring/ScoringTool.h"
#include "gui/scoring/Scoringunit.h"
#include "gui/scoring/Stageplotunit.h"
#include "gui/summaries/Fftunit.h"
#include "gui/summaries/Sleepunit.h"

namespace morvane {

void WireFrameHooks(TFrameHooks& hooks) {
  // Registers the new scoring window itself and then returns what the registry holds, so Newest
  // and Open act on this window from the first call on.
  hooks.Scoring.Create = [](QMdiArea* area) -> QWidget* {
    Windows().Set<TScoringForm>(CreateScoringWindow(area));
    return Windows().Find<TScoringForm>();
  };
  // The cast gives all three Newest hooks the same QWidget* result type.
  hooks.Scoring.Newest = [] { return static_cast<QWidget*>(Windows().Find<TScoringForm>()); };
  hooks.Scoring.Open = [] {
    if (Windows().Find<TScoringForm>()) Windows().Find<TScoringForm>()->OpenRecording();
  };

  hooks.Sleep.Create = [](QMdiArea* area) -> QWidget* { return CreateSleepWindow(area); };
  hooks.Sleep.Newest = [] { return static_cast<QWidget*>(Windows().Find<TSleepForm>()); };
  hooks.Sleep.Save = [] {
    if (!Windows().Find<TSleepForm>()) return;
    Windows().Find<TSleepForm>()->SaveSummaryAsText();
    // Looks the sleep window up again before the second save, so the statistics list is written
    // only if the registry still names a window after the summary save has run.
    if (Windows().Find<TSleepForm>()) Windows().Find<TSleepForm>()->SaveStatListAsText();
  };
  hooks.FFT.Create = [](QMdiArea* area) -> QWidget* { return CreateFFTWindow(area); };
  hooks.FFT.Newest = [] { return static_cast<QWidget*>(Windows().Find<TFFTForm>()); };
  hooks.FFT.Save = [] {
    if (Windows().Find<TFFTForm>()) Windows().Find<TFFTForm>()->FrameSave();
  };

  hooks.ShowOriginalData = [] {
    if (Windows().Find<TOriginalDataListForm>()) Windows().Find<TOriginalDataListForm>()->ShowWindow();
  };
  hooks.InitCorrelationView = [] {
    if (Windows().Find<TCorrelationForm>()) Windows().Find<TCorrelationForm>()->InitView();
  };
  hooks.ShowChannelOperation = [] {
    // ShowFor gets the newest scoring window from the registry at click time; it may be null.
    if (Windows().Find<TChannelOperationForm>()) Windows().Find<TChannelOperationForm>()->ShowFor(Windows().Find<TScoringForm>());
  };
  hooks.ShowCorrelation = [] {
    if (Windows().Find<TCorrelationForm>()) Windows().Find<TCorrelationForm>()->ShowFor(Windows().Find<TScoringForm>());
  };

  hooks.ShowScoreList = [] {
    if (Windows().Find<TScoreListForm>()) Windows().Find<TScoreListForm>()->ShowAs(false);
  };
  hooks.ShowSEFList = [] {
    if (Windows().Find<TScoreListForm>()) Windows().Find<TScoreListForm>()->ShowAs(true);
  };
  hooks.ShowFilter = [] {
    if (!Windows().Find<TFilterForm>()) return;
    Windows().Find<TFilterForm>()->show();
    Windows().Find<TFilterForm>()->raise();
    Windows().Find<TFilterForm>()->activateWindow();
  };
  hooks.ShowStimulationData = [] {
    if (Windows().Find<TStimSumForm>()) Windows().Find<TStimSumForm>()->ShowAsStimulationList();
  };
  hooks.ShowDOList = [] {
    if (!Windows().Find<TStimDataListForm>()) return;
    Windows().Find<TStimDataListForm>()->show();
    Windows().Find<TStimDataListForm>()->raise();
  };
}

}  // namespace morvane
