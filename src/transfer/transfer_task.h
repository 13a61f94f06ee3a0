// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <atomic>

namespace talvane::transfer {

// How a long piece of work (an export, an import, a backup, a restore) ended.
enum class Outcome { Done, Cancelled, Failed };

// Shared between the thread doing the work and the window waiting for it: the work reports how
// far it is in `done` of `total` units and stops, changing nothing, once `cancel` is set.
struct TaskControl {
    std::atomic<bool> cancel{false};
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};

    bool cancelled() const { return cancel.load(std::memory_order_relaxed); }
    void report(qint64 now) { done.store(now, std::memory_order_relaxed); }
};

} // namespace talvane::transfer
