// Screen readers and automation find every control by its accessible name:
// each window's interactive controls carry one.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/analysis/Hrvunit.h"
#include "gui/app/Aboutunit.h"
#include "gui/app/Mainunit.h"
#include "gui/app/Plotconfigunit.h"
#include "gui/dsp/Butterworthfilterunit.h"
#include "gui/dsp/Filterunit.h"
#include "gui/analysis/Channeloperationunit.h"
#include "gui/analysis/Correlationunit.h"
#include "gui/analysis/Emgunit.h"
#include "gui/export/Originaldatalistunit.h"
#include "gui/lists/Scorelistunit.h"
#include "gui/lists/Stimdatalistunit.h"
#include "gui/lists/Stimulationsumunit.h"
#include "gui/scoring/Eventdataunit.h"
#include "gui/scoring/Focusunit.h"
#include "gui/summaries/Fftunit.h"
#include "gui/scoring/Playerunit.h"
#include "gui/scoring/Stageplotunit.h"
#include "gui/scoring/Scoringconfigunit.h"
#include "gui/scoring/Scoringunit.h"
#include "gui/summaries/Sleepunit.h"

namespace morvane {
namespace {

bool IsControl(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractItemView*>(w);
}

// Controls without a name, as "Class objectName" texts. Parts of composite Qt
// widgets (the line edit inside a spin box or an editable combo box, a
// scroll bar of a view) are named through their owner and are left out.
std::vector<std::string> Unnamed(QWidget* window) {
  std::vector<std::string> out;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!IsControl(w) || w->objectName().startsWith("qt_")) continue;  // Qt's own parts
    const QWidget* parent = w->parentWidget();
    if (qobject_cast<const QAbstractSpinBox*>(parent) || qobject_cast<const QComboBox*>(parent)) continue;
    bool insideView = false;
    for (const QWidget* p = parent; p && p != window; p = p->parentWidget())
      if (qobject_cast<const QAbstractItemView*>(p) || p->objectName().startsWith("qt_")) insideView = true;
    if (insideView) continue;
    if (w->accessibleName().trimmed().isEmpty())
      out.push_back(std::string(w->metaObject()->className()) + " '" + w->objectName().toStdString() + "'");
  }
  return out;
}

TEST(AccessibleNames, EveryControlOfEveryWindowHasOne) {
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> windows = {
      {"TMainForm", [] { return std::make_unique<TMainForm>(); }},
      {"TAboutForm", [] { return std::make_unique<TAboutForm>(); }},
      {"TScoringForm", [] { return std::make_unique<TScoringForm>(); }},
      {"TScoringConfigForm", [] { return std::make_unique<TScoringConfigForm>(); }},
      {"TScoreListForm", [] { return std::make_unique<TScoreListForm>(); }},
      {"TFFTForm", [] { return std::make_unique<TFFTForm>(); }},
      {"THRVForm", [] { return std::make_unique<THRVForm>(nullptr); }},
      {"TFilterForm", [] { return std::make_unique<TFilterForm>(); }},
      {"TBWFilterForm", [] { return std::make_unique<TBWFilterForm>(); }},
      {"TPlotConfigForm", [] { return std::make_unique<TPlotConfigForm>(); }},
      {"TSleepForm", [] { return std::make_unique<TSleepForm>(); }},
      {"TChannelOperationForm", [] { return std::make_unique<TChannelOperationForm>(); }},
      {"TCorrelationForm", [] { return std::make_unique<TCorrelationForm>(); }},
      {"TEMGForm", [] { return std::make_unique<TEMGForm>(nullptr); }},
      {"TFocusForm", [] { return std::make_unique<TFocusForm>(nullptr); }},
      {"TStimSumForm", [] { return std::make_unique<TStimSumForm>(); }},
      {"TEventDataForm", [] { return std::make_unique<TEventDataForm>(); }},
      {"TStimDataListForm", [] { return std::make_unique<TStimDataListForm>(); }},
      {"TOriginalDataListForm", [] { return std::make_unique<TOriginalDataListForm>(); }},
      {"TStagePlotForm", [] { return std::make_unique<TStagePlotForm>(nullptr); }},
      {"TPlayerForm", [] { return std::make_unique<TPlayerForm>(nullptr); }},
  };
  for (const auto& [name, make] : windows) {
    std::unique_ptr<QWidget> w = make();
    const auto missing = Unnamed(w.get());
    std::string list;
    for (const auto& m : missing) list += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << name << " has controls without an accessible name:" << list;
  }
}

}  // namespace
}  // namespace morvane
