// What start-up asks of the operating system.
#pragma once

#include <ctime>

// Single instance per logon session: true for the first instance, which
// holds the claim until the process ends.
bool claim_single_instance();

// Asks that neither the system nor the display sleep while the program runs.
void keep_awake();

// Whether a window can be shown at all (a desktop session with a display).
bool display_available();

// The local calendar time of `when` (thread-safe).
std::tm local_time(std::time_t when);

// Whether standard input is a terminal (a person typing) rather than a pipe
// or a file.
bool stdin_is_terminal();

// Headless stop: call prepare_stop_signal() before any thread starts, then
// wait_for_stop_signal() returns on Ctrl+C or a request to end the process
// (SIGINT/SIGTERM; on Windows the console's Ctrl+C, Ctrl+Break or close).
void prepare_stop_signal();
void wait_for_stop_signal();

// Windows: the program is a window program without a console of its own; its
// lines go to the console it was started from, when there is one and the
// output was not redirected. Nothing elsewhere.
void use_parent_console();

// Sets the memory allocator up so that the big blocks of request bodies and
// pictures go back to the system once freed, at the start, before any
// thread starts.
void tune_memory_allocator();
