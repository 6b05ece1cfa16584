/*
 * Defines the global window pointers declared in Globals.h; each starts null and, being a
 * QPointer, reads null again once its window is destroyed.
 */
#include "gui/app/Globals.h"

namespace morvane {

QPointer<TMainForm> MainForm;
QPointer<TAboutForm> AboutForm;
QPointer<TPlotConfigForm> PlotConfigForm;
QPointer<TOriginalDataListForm> OriginalDataListForm;
QPointer<TFilterForm> FilterForm;
QPointer<TBWFilterForm> BWFilterForm;
QPointer<TStimSumForm> StimSumForm;
QPointer<TEventDataForm> EventDataForm;
QPointer<TStimDataListForm> StimDataListForm;

QPointer<TScoringForm> ScoringForm;
QPointer<TSleepForm> SleepForm;
QPointer<TFFTForm> FFTForm;

}  // namespace morvane
