#include "gui/app/Application.h"

#include <QCoreApplication>
#include <QPointer>

#include <exception>

#include "gui/app/Aboutunit.h"
#include "gui/analysis/Channeloperationunit.h"
#include "gui/analysis/Correlationunit.h"
#include "gui/shared/Windows.h"
#include "gui/export/Originaldatalistunit.h"
#include "gui/lists/Scorelistunit.h"
#include "gui/lists/Stimdatalistunit.h"
#include "gui/lists/Stimulationsumunit.h"
#include "gui/scoring/Eventdataunit.h"
#include "gui/scoring/Scoringconfigunit.h"
#include "gui/app/Mainunit.h"
#include "gui/shared/Plotconfigunit.h"
#include "gui/app/ShutdownGuard.h"
#include "gui/dsp/Butterworthfilterunit.h"
#include "gui/dsp/Filterunit.h"
#include "platform/Application.h"

namespace morvane {

namespace {

std::vector<QPointer<QWidget>>& CreatedToolWindows() {
  static std::vector<QPointer<QWidget>> windows;
  return windows;
}

}  // namespace

const std::vector<TStartupWindow>& StartupOrder() {
  // The order matters: windows read each other's state as they are built, and
  // the frame (created after all of these) sets up the correlation window.
  // A window without a Create function is made per scoring window, by the
  // scoring window itself (its tools), or not at all (no such window here).
  static const std::vector<TStartupWindow> order = {
      {"TPlotConfigForm", []() -> QWidget* { return Windows().Set<TPlotConfigForm>(new TPlotConfigForm); }},
      {"TStimSumForm", []() -> QWidget* { return Windows().Set<TStimSumForm>(new TStimSumForm); }},
      {"TFilterForm", []() -> QWidget* { return Windows().Set<TFilterForm>(new TFilterForm); }},
      {"TAboutForm", []() -> QWidget* { return Windows().Set<TAboutForm>(new TAboutForm); }},
      {"TScoringConfigForm", []() -> QWidget* { return Windows().Set<TScoringConfigForm>(new TScoringConfigForm); }},
      {"TFocusForm", nullptr},
      {"TOriginalDataListForm", []() -> QWidget* { return Windows().Set<TOriginalDataListForm>(new TOriginalDataListForm); }},
      {"TChannelOperationForm", []() -> QWidget* { return Windows().Set<TChannelOperationForm>(new TChannelOperationForm); }},
      {"TCorrelationForm", []() -> QWidget* { return Windows().Set<TCorrelationForm>(new TCorrelationForm); }},
      {"THRVForm", nullptr},
      {"TECGListForm", nullptr},
      {"TRSPForm", nullptr},
      {"TRSPDataForm", nullptr},
      {"TEMGForm", nullptr},
      {"TStagePlotForm", nullptr},
      {"TEventDataForm", []() -> QWidget* { return Windows().Set<TEventDataForm>(new TEventDataForm); }},
      {"TActForm", nullptr},
      {"TVideoPlayerForm", nullptr},
      {"TScoreListForm", []() -> QWidget* { return Windows().Set<TScoreListForm>(new TScoreListForm); }},
      {"TBWFilterForm", []() -> QWidget* { return Windows().Set<TBWFilterForm>(new TBWFilterForm); }},
      {"TStimDataListForm", []() -> QWidget* { return Windows().Set<TStimDataListForm>(new TStimDataListForm); }},
      {"TPlayerForm", nullptr},
  };
  return order;
}

void CreateApplicationWindows() {
  for (const TStartupWindow& w : StartupOrder()) {
    if (w.Create) CreatedToolWindows().emplace_back(w.Create());
  }
  TMainForm* frame = Windows().Set<TMainForm>(new TMainForm);
  Windows().Set<TFrameWindow>(frame);
  // The frame is the main window: closing it ends the event loop even while
  // tool windows are still shown.
  QObject::connect(frame, &TMainForm::Closed, QCoreApplication::instance(), &QCoreApplication::quit);
  frame->showMaximized();
}

void DestroyApplicationWindows() {
  delete Windows().Find<TMainForm>();
  auto& windows = CreatedToolWindows();
  while (!windows.empty()) {
    delete windows.back().data();
    windows.pop_back();
  }
}

int RunApplication(int argc, char** argv) {
  Application app(argc, argv);
  Application::setApplicationName(QStringLiteral("Morvane"));
  // Only the frame's closing ends the loop (see CreateApplicationWindows).
  Application::setQuitOnLastWindowClosed(false);
  InstallShutdownGuard();  // signals and the session's end store the scores first
  int code = 0;
  try {
    CreateApplicationWindows();
    code = Application::exec();
  } catch (const std::exception& e) {
    ShowException(e.what());
  } catch (...) {
    ShowException("");
  }
  DestroyApplicationWindows();
  return code;
}

}  // namespace morvane
