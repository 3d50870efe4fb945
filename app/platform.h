// What start-up asks of the operating system.
#pragma once

// Single instance per logon session: true for the first instance, which
// holds the claim until the process ends.
bool claim_single_instance();

// Asks that neither the system nor the display sleep while the program runs.
void keep_awake();

// Whether a window can be shown at all (a desktop session with a display).
bool display_available();
