// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace talvane {

// Qt's X11 platform ends the process with exit(1) as soon as it finds its connection to the X
// server broken (the server went away: a logout, a closed remote session): the event loop does
// not run again, and no window is closed. It reports the broken connection as a warning first;
// `onLoss` runs then, once, on the window thread, while everything is still in place. Nothing
// happens on other platforms or while the connection is sound.
void whenDisplayLost(std::function<void()> onLoss);

} // namespace talvane
