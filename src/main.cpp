#include "gui/app/Application.h"

int main(int argc, char** argv) { return morvane::RunApplication(argc, argv); }
