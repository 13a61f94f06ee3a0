// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QObject;

namespace talvane {

// Runs `call` once from the event loop, after the events posted before it, as a queued call
// does; not at all when `context` is destroyed first. Qt's own queued calls (a zero-time
// QTimer::singleShot, QMetaObject::invokeMethod with a functor) hand a slot object to a function
// the static analyser cannot see into, and every use of them is reported as a leak; this one
// posts a plain event instead. For the window thread only.
void callQueued(QObject* context, std::function<void()> call);
// The same after `delayMs` milliseconds, as a single-shot timer would.
void callLater(QObject* context, int delayMs, std::function<void()> call);

} // namespace talvane
