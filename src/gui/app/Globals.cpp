#include "gui/app/Globals.h"

namespace morvane {

QPointer<TMainForm> MainForm;
QPointer<TAboutForm> AboutForm;
QPointer<TPlotConfigForm> PlotConfigForm;
QPointer<TFilterForm> FilterForm;
QPointer<TBWFilterForm> BWFilterForm;

QPointer<TScoringForm> ScoringForm;
QPointer<TSleepForm> SleepForm;
QPointer<TFFTForm> FFTForm;

}  // namespace morvane
