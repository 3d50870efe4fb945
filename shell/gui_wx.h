// The program with its window: start-up from the web service's set-up to
// the event loop.
#pragma once

#include <string>

struct Program;

// True when a window can be shown (otherwise the program runs headless).
bool gui_available();

// Sets up the web service, builds the window, starts the web service's
// thread, shows the window, keeps the system awake and runs the event loop.
// The process ends from the tray menu, so this returns only when the window
// system cannot start.
int run_gui(Program& program, int argc, char** argv);

// A start that cannot go on, told in a message box with the cause and what
// to do (the window system is started for it when it is not yet). Returns
// false when no box can be shown.
bool show_start_failure(const std::string& cause, int argc, char** argv);
