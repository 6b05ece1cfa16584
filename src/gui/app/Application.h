#pragma once
namespace morvane {
// Creates the application object, the tool windows and the frame, and runs the
// event loop until the frame closes.
int RunApplication(int argc, char** argv);
}
