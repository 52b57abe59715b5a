// The desktop side of the self-hosted edition: the tray stand-in, the browser opener and the
// application's house icon.
#pragma once
#include <string>

#include "runtime/stop_signal.h"

namespace runtime {

// Runs on the main flow until the process is asked to stop. This platform has no notification
// area icon, so nothing is shown and the call only waits for the stop signal.
void runTray(StopSignal& stop, const std::string& siteURL);

// Opens url in the user's default browser with xdg-open and returns at once; the child is
// reaped in the background. Failures are logged and otherwise ignored.
void openBrowser(const std::string& url);

// The application icon: a white house with a blue door on blue, 32 x 32 pixels, as a one-image
// ICO file holding a PNG.
std::string houseIcon();

}  // namespace runtime
