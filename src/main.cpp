#include "gui/app/Application.h"
#include "platform/Media.h"

int main(int argc, char** argv) {
  morvane::PreferFfmpegMediaBackend();  // before the application and any media object
  return morvane::RunApplication(argc, argv);
}
