// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace talvane {

// SIGTERM, SIGHUP and SIGINT (a logout, a closed terminal or remote session, Ctrl+C) ask the
// program to end the way closing its windows does. The signal handler itself only writes the
// signal's number into a pipe; a socket notifier on the window thread reads it and calls the
// end handler there, once, for the first signal.
//
// A repeated signal while the end is under way (writing the pending edits, the backup) is
// ignored, so that a burst of signals (a logout sends more than one) cannot cut a write short.
// Only when `patience` has passed since the first signal does a repeated one end the process at
// once, as the signal's default action would: a write that hangs cannot make the program
// unkillable. A signal that was ignored when the program started (nohup, a background job)
// stays ignored.
class EndSignals {
public:
    static constexpr std::chrono::milliseconds kPatience{10000};

    // Installs the handlers; call once, after the application object exists. False with the
    // reason in `error` when the pipe or a handler cannot be set up.
    static bool install(std::function<void(int signal)> onEnd, std::chrono::milliseconds patience,
                        QString* error);
    // The first of the signals received, 0 when none was.
    static int received();
    // Ends the process by the first signal received, with its default action, so that the
    // parent (a shell, the session) sees how the program ended. Returns only when no signal was
    // received.
    static void endAsSignalled();
};

} // namespace talvane
