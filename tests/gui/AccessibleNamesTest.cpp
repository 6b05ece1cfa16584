// Screen readers and automation find every control by its accessible name:
// each window's interactive controls carry one.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/analysis/Hrvunit.h"
#include "gui/app/Aboutunit.h"
#include "gui/app/Mainunit.h"
#include "gui/shared/Plotconfigunit.h"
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

// A widget counts as an interactive control when it derives from any of these six Qt bases, which
// also take in check boxes, radio and tool buttons, scroll bars and every list, table and tree
// view; labels, frames and plain containers are never checked.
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
  // findChildren searches recursively, so controls inside nested panels, group boxes and tab pages
  // are visited too, not only the window's direct children.
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!IsControl(w) || w->objectName().startsWith("qt_")) continue;  // Qt's own parts
    const QWidget* parent = w->parentWidget();
    // Only the immediate parent is tested, since the editor of a spin box or an editable combo box
    // sits directly under its owner.
    if (qobject_cast<const QAbstractSpinBox*>(parent) || qobject_cast<const QComboBox*>(parent)) continue;
    bool insideView = false;
    // Every ancestor up to, but not including, the window is tested, so a control anywhere below
    // an item view or below a container whose object name starts with "qt_" is skipped.
    for (const QWidget* p = parent; p && p != window; p = p->parentWidget())
      if (qobject_cast<const QAbstractItemView*>(p) || p->objectName().startsWith("qt_")) insideView = true;
    if (insideView) continue;
    // Trimming makes a name of only spaces count as missing; each miss is listed as, for example,
    // "QPushButton 'OkButton'".
    if (w->accessibleName().trimmed().isEmpty())
      out.push_back(std::string(w->metaObject()->className()) + " '" + w->objectName().toStdString() + "'");
  }
  return out;
}

TEST(AccessibleNames, EveryControlOfEveryWindowHasOne) {
  // Each window is built by its own factory inside the loop and freed at the end of that
  // iteration, so only one window exists at a time; the forms given nullptr take a constructor
  // argument.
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
    // EXPECT rather than ASSERT, so the remaining windows are still checked after a failure, with
    // all of one window's unnamed controls in a single message.
    EXPECT_TRUE(missing.empty()) << name << " has controls without an accessible name:" << list;
  }
}

// A pop-up menu is a hidden window until it pops up: assistive tools reach it,
// and each of its entries by name, through the button that opens it.
TEST(AccessibleNames, PopUpMenusAreReachedThroughTheirButtons) {
  // One button that opens a pop-up menu: the window that holds it, the expected accessible name of
  // the button, and one menu entry that must be present by exact name.
  struct Case {
    const char* Window;
    std::function<std::unique_ptr<QWidget>()> Make;
    const char* Button;  // object name
    const char* Name;    // the button's accessible name
    const char* Entry;   // one entry of its menu
  };
  // A window may appear in several cases, such as THRVForm for its save and copy buttons; each
  // case builds a fresh window.
  const Case cases[] = {
      {"THRVForm", [] { return std::make_unique<THRVForm>(nullptr); }, "SaveBitBtn", "Save", "Save ECG"},
      {"THRVForm", [] { return std::make_unique<THRVForm>(nullptr); }, "CopyBitBtn", "Copy Chart", "Copy Tachogram"},
      {"TFocusForm", [] { return std::make_unique<TFocusForm>(nullptr); }, "SaveBitBtn", "Save",
       "Save As Bitmap (BMP)"},
      {"TFocusForm", [] { return std::make_unique<TFocusForm>(nullptr); }, "PrintBitBtn", "Print Chart",
       "Print Landscape"},
      {"TSleepForm", [] { return std::make_unique<TSleepForm>(); }, "SaveBitBtn", "Save To File",
       "Save Summary as XLS File"},
      {"TSleepForm", [] { return std::make_unique<TSleepForm>(); }, "CopyBitBtn", "Copy To Clipboard",
       "Copy Stat List to Clipboard"},
      {"TFFTForm", [] { return std::make_unique<TFFTForm>(); }, "CopyBitBtn", "Copy Summary",
       "Copy FFT Stat List to Clipboard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Window) + " " + c.Button);
    std::unique_ptr<QWidget> w = c.Make();
    // A failed ASSERT here returns from the whole test body, so the cases after it are not run.
    auto* button = w->findChild<QPushButton*>(QString::fromLatin1(c.Button));
    ASSERT_NE(button, nullptr);
    // Qt's accessibility framework keeps and owns this interface, which is why it is never deleted
    // here.
    QAccessibleInterface* b = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(b->text(QAccessible::Name).toStdString(), c.Name);
    ASSERT_GE(b->childCount(), 1);
    // The menu is taken as the button's last accessible child, so any other children of the button
    // come before it.
    QAccessibleInterface* menu = b->child(b->childCount() - 1);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
    EXPECT_FALSE(menu->text(QAccessible::Name).isEmpty());
    bool found = false;
    // Every entry must carry a non-blank name, while the expected entry may sit at any position;
    // found is OR-ed across all entries.
    for (int i = 0; i < menu->childCount(); ++i) {
      QAccessibleInterface* entry = menu->child(i);
      ASSERT_NE(entry, nullptr);
      EXPECT_FALSE(entry->text(QAccessible::Name).trimmed().isEmpty());
      found = found || entry->text(QAccessible::Name).toStdString() == c.Entry;
    }
    EXPECT_TRUE(found) << "no entry " << c.Entry;
  }
}

}  // namespace
}  // namespace morvane
