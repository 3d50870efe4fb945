// The version check and the self-update as the window's hooks.
#pragma once

#include "base/settings.h"
#include "shell/frame_wx.h"
#include "update/version_check.h"

// Hooks for one window: the check while it is built (which also connects the
// topic "update" to its updateDisplay on the GUI thread), the check button,
// the update button and the finish after "end". `settings` outlives the
// window. The version document comes through `fetch`, by default the
// outside-service client.
FrameHooks version_hooks(const Settings& settings, update::Fetch fetch = {});
