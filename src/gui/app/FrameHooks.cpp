#include "gui/app/FrameHooks.h"

#include "gui/analysis/Channeloperationunit.h"
#include "gui/analysis/Correlationunit.h"
#include "gui/analysis/Emgunit.h"
#include "gui/analysis/Hrvunit.h"
#include "gui/analysis/Rspunit.h"
#include "gui/app/Globals.h"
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
  hooks.Scoring.Create = [](QMdiArea* area) -> QWidget* {
    ScoringForm = CreateScoringWindow(area);
    return ScoringForm.data();
  };
  hooks.Scoring.Newest = [] { return static_cast<QWidget*>(ScoringForm.data()); };
  hooks.Scoring.Open = [] {
    if (ScoringForm) ScoringForm->OpenRecording();
  };

  hooks.Sleep.Create = [](QMdiArea* area) -> QWidget* { return CreateSleepWindow(area); };
  hooks.Sleep.Newest = [] { return static_cast<QWidget*>(SleepForm.data()); };
  hooks.Sleep.Save = [] {
    if (!SleepForm) return;
    SleepForm->SaveSummaryAsText();
    if (SleepForm) SleepForm->SaveStatListAsText();
  };
  hooks.FFT.Create = [](QMdiArea* area) -> QWidget* { return CreateFFTWindow(area); };
  hooks.FFT.Newest = [] { return static_cast<QWidget*>(FFTForm.data()); };
  hooks.FFT.Save = [] {
    if (FFTForm) FFTForm->FrameSave();
  };

  hooks.ShowOriginalData = [] {
    if (OriginalDataListForm) OriginalDataListForm->ShowWindow();
  };
  hooks.InitCorrelationView = [] {
    if (CorrelationForm) CorrelationForm->InitView();
  };
  hooks.ShowChannelOperation = [] {
    if (ChannelOperationForm) ChannelOperationForm->ShowFor(ScoringForm.data());
  };
  hooks.ShowCorrelation = [] {
    if (CorrelationForm) CorrelationForm->ShowFor(ScoringForm.data());
  };

  // Tool windows of a scoring window, opened by its buttons.
  ScoringToolHooks().ShowEMG = [](TScoringForm& form, int) { ShowScoringTool<TEMGForm>(&form); };
  // The focus view: a double click of the expanded view; it follows the window's moves itself.
  ScoringToolHooks().ShowFocusView = [](TScoringForm& form, int cell) { ShowFocusView(form, cell); };
  ScoringToolHooks().FocusSetChannels = [](TScoringForm& form, int adTotal) { FocusSetChannels(form, adTotal); };
  ScoringToolHooks().ShowHRV = [](TScoringForm& form, int channel, int) {
    if (THRVForm* hrv = ShowScoringTool<THRVForm>(&form)) hrv->ShowChannel(channel);
  };
  ScoringToolHooks().ShowStagePlot = [](TScoringForm& f) { if (auto* t = ShowScoringTool<TStagePlotForm>(&f)) t->Prepare(); };
  ScoringToolHooks().OpenVideoPlayer = [](TScoringForm& f) { OpenVideoPlayer(f); };
  ScoringToolHooks().SyncVideo = [](TScoringForm& f) { SyncVideoPlayer(f); };

  hooks.ShowScoreList = [] {
    if (ScoreListForm) ScoreListForm->ShowAs(false);
  };
  hooks.ShowSEFList = [] {
    if (ScoreListForm) ScoreListForm->ShowAs(true);
  };
  hooks.ShowFilter = [] {
    if (!FilterForm) return;
    FilterForm->show();
    FilterForm->raise();
    FilterForm->activateWindow();
  };
  hooks.ShowStimulationData = [] {
    if (StimSumForm) StimSumForm->ShowAsStimulationList();
  };
  hooks.ShowDOList = [] {
    if (!StimDataListForm) return;
    StimDataListForm->show();
    StimDataListForm->raise();
  };
  // The event list: shown by the scoring window's "Event Data", refilled by every event file loaded.
  ScoringToolHooks().ShowEventList = [](TScoringForm&) {
    if (EventDataForm) EventDataForm->show();
  };
  ScoringToolHooks().EventFileLoaded = [](const TStimulationData& data) { ShowLoadedEventFile(data); };
  WireRespirationHooks(ScoringToolHooks());
}

}  // namespace morvane
