#pragma once
// The registry of the application's windows, keyed by window type: the way a
// window finds another. A window built once at start-up (the chart settings,
// the lists, the filter designer, ...) is registered by the start-up code; an
// MDI child class (scoring window, group summaries) registers each new window
// as it is built, so that Find<T>() names the newest one.
//
//   Windows().Set<TScoreListForm>(new TScoreListForm);   // start-up
//   if (auto* list = Windows().Find<TScoreListForm>()) list->ShowAs(false);
//   Windows().Show<TFilterForm>();                        // show, raise, activate
//   TScoringForm* newest = Windows().Find<TScoringForm>();
//
// A tool window of a scoring window is not registered here: the scoring
// window holds its tools (ShowScoringTool, gui/scoring/ScoringTool.h).
//
// Contracts
//  - One entry per type. An entry reads as null once its window is freed (it
//    is held through a QPointer); every use tests it first.
//  - Find<T>() needs only a declaration of T; Set<T>() and Show<T>() need its
//    definition.
//  - GUI thread only. The registry lives as long as the process.
#include <QObject>
#include <QPointer>

#include <unordered_map>

namespace morvane {

class TWindows {
 public:
  // Registers `window` as the window of type T (null: none); returns it.
  template <class T>
  T* Set(T* window) {
    TEntry& e = entries_[Key<T>()];
    e.Guard = static_cast<QObject*>(window);
    e.Typed = window;
    return window;
  }
  // The registered window of type T; null when there is none or it was freed.
  template <class T>
  T* Find() const {
    const auto it = entries_.find(Key<T>());
    if (it == entries_.end() || it->second.Guard.isNull()) return nullptr;
    return static_cast<T*>(it->second.Typed);
  }
  // The registered window of type T shown (restored when minimised), raised
  // and activated; null when there is none.
  template <class T>
  T* Show() {
    T* w = Find<T>();
    if (!w) return nullptr;
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
  }

 private:
  // One address per type; unlike typeid it needs no definition of T.
  template <class T>
  static const void* Key() {
    static const char key = 0;
    return &key;
  }
  struct TEntry {
    QPointer<QObject> Guard;
    void* Typed = nullptr;
  };
  std::unordered_map<const void*, TEntry> entries_;
};

// The one registry of the process.
TWindows& Windows();

}  // namespace morvane
