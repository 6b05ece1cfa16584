#pragma once
// Size of the screen in pixels, as the windows' layouts need it (the scoring
// page holds more segments on a wide screen). Tests and tools can fix the size
// with an override; otherwise it is the primary screen's, or 1024 x 768 when
// there is no screen.
//
// Contracts
//  - Without an override both sizes are positive; an override is returned as
//    given, unchecked.
//  - The override is process-wide state with no lock: GUI thread (or one test
//    thread) only.
//  - ScopedScreenSize puts back exactly what was before, override or none;
//    scopes must nest.

namespace morvane {

int ScreenWidth();
int ScreenHeight();

// Makes ScreenWidth()/ScreenHeight() return w x h until cleared.
void OverrideScreenSize(int width, int height);
void ClearScreenSizeOverride();
// Whether an override is in force.
bool ScreenSizeOverridden();

// Overrides the size for one scope, then puts the previous state back.
class ScopedScreenSize {
 public:
  ScopedScreenSize(int width, int height);
  ~ScopedScreenSize();
  ScopedScreenSize(const ScopedScreenSize&) = delete;
  ScopedScreenSize& operator=(const ScopedScreenSize&) = delete;

 private:
  bool hadOverride_;
  int width_;
  int height_;
};

}  // namespace morvane
