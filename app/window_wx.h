// The program with its window: start-up from the web service's set-up to
// the event loop.
#pragma once

#include <string>

struct Options;
struct Program;

// True when a window can be shown (otherwise the program runs headless).
bool window_available();

// Sets up the web service, builds the window, starts the web service's
// thread, shows the window, keeps the system awake and runs the event loop.
// The process ends from the tray menu, so this returns only when the window
// system cannot start.
int run_window(Program& program, int argc, char** argv);

// A new installation's first start in window mode: the administrator's
// password asked in a dialog, then db/printer.db created with it. False when
// the owner cancelled or the database could not be made (said in a box).
bool create_first_database(const Options& options, int argc, char** argv);

// A start that cannot go on, told in a message box with the cause and what
// to do (the window system is started for it when it is not yet). Returns
// false when no box can be shown.
bool show_start_failure(const std::string& cause, int argc, char** argv);
