// What start-up asks of the operating system.
#pragma once

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Single instance per logon session: true for the first instance, which
// holds the claim until the process ends.
bool claim_single_instance();

// The first instance's window is shown again when another start asks for it:
// `on_request` runs on a thread of its own for each request. A second
// instance asks with ask_to_show_window() before it ends; nothing happens
// when the running instance has no window.
void watch_show_requests(std::function<void()> on_request);
void ask_to_show_window();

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

// Sets the memory allocator up, at the start, before any thread starts: the
// big blocks of request bodies and pictures stay with the program once freed
// (their pages touched once, not at every print) until release_free_memory,
// which the service calls once it has been quiet a moment.
void tune_memory_allocator();
// Gives the memory freed and kept back to the system.
void release_free_memory();

// Windows: cmd.exe does not wait for a window program and has shown its
// prompt before the program wrote; an Enter put into the console's input
// makes it show the prompt again below what was written. Nothing elsewhere
// or when no parent's console was taken.
void release_parent_console();

// Writes UTF-8 text to `stream` (stdout or stderr): to a Windows console
// through its wide-character call, so that it reads right in any code page;
// to anything else (a pipe, a file, a terminal) as the UTF-8 bytes.
void write_output(std::FILE* stream, const std::string& utf8);

// The program's arguments as UTF-8 text, the program's name first (Windows
// hands main() its arguments in the ANSI code page; they are read again
// from the wide command line).
std::vector<std::string> utf8_arguments(int argc, char** argv);

// The running executable's own file.
std::filesystem::path executable_file();

// The interface language (0..3, the order of the language tables) the owner
// chose in the Windows setup, which keeps it for the user; -1 when none was
// chosen (and always on other systems).
int setup_language();
