#include "gui/app/Globals.h"

namespace morvane {

QPointer<TMainForm> MainForm;
QPointer<TAboutForm> AboutForm;
QPointer<TPlotConfigForm> PlotConfigForm;

QPointer<TScoringForm> ScoringForm;
QPointer<TSleepForm> SleepForm;
QPointer<TFFTForm> FFTForm;

}  // namespace morvane
