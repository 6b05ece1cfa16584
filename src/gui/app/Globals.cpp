#include "gui/app/Globals.h"

namespace morvane {

QPointer<TMainForm> MainForm;
QPointer<TAboutForm> AboutForm;
QPointer<TOriginalDataListForm> OriginalDataListForm;
QPointer<TFilterForm> FilterForm;
QPointer<TBWFilterForm> BWFilterForm;

QPointer<TScoringForm> ScoringForm;
QPointer<TSleepForm> SleepForm;
QPointer<TFFTForm> FFTForm;

}  // namespace morvane
