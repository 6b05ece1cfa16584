#pragma once
// Global pointers to the application's windows, each named after its class
// without the leading "T". A tool window's pointer is set once at start-up and
// names that window for the life of the process. The pointer of an MDI child
// class (ScoringForm, SleepForm, FFTForm) names the newest window of that class;
// being a QPointer, it reads as null once that window is freed, and every use
// must test it first.
#include <QPointer>

namespace morvane {

class TMainForm;
class TAboutForm;
class TPlotConfigForm;
class TScoringForm;
class TSleepForm;
class TFFTForm;
class TOriginalDataListForm;
class TFilterForm;
class TBWFilterForm;

extern QPointer<TMainForm> MainForm;
extern QPointer<TAboutForm> AboutForm;
extern QPointer<TPlotConfigForm> PlotConfigForm;
extern QPointer<TOriginalDataListForm> OriginalDataListForm;
extern QPointer<TFilterForm> FilterForm;
extern QPointer<TBWFilterForm> BWFilterForm;  // created, never shown
class TStimSumForm;
class TEventDataForm;
class TStimDataListForm;

extern QPointer<TStimSumForm> StimSumForm;
extern QPointer<TEventDataForm> EventDataForm;
extern QPointer<TStimDataListForm> StimDataListForm;

extern QPointer<TScoringForm> ScoringForm;
extern QPointer<TSleepForm> SleepForm;
extern QPointer<TFFTForm> FFTForm;

}  // namespace morvane
