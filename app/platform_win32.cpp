#include <windows.h>

#include "app/platform.h"

bool claim_single_instance() {
  // Held (never closed) until the process ends.
  CreateMutexW(nullptr, FALSE, L"name");
  return GetLastError() != ERROR_ALREADY_EXISTS;
}

void keep_awake() { SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED); }

bool display_available() { return true; }
