// "Restart now" of the settings: settings are read once, at start, so a
// change applies when the program starts again.
#pragma once

// Starts the program again, with the same command line, once this process
// has ended (it must end soon after: the new one waits at most a minute
// before it goes on, and then finds this one's single-instance claim).
// Throws std::runtime_error when the new process cannot be made.
void start_again_after_exit();

// At the very start: waits for the process whose restart this is to end.
// Returns at once for any other start.
void wait_for_previous_instance();
