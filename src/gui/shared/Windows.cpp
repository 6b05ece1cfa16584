#include "gui/shared/Windows.h"

namespace morvane {

TWindows& Windows() {
  static TWindows* windows = new TWindows;  // lives as long as the process
  return *windows;
}

}  // namespace morvane
