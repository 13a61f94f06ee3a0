// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "transfer_task.h"

#include <QString>

#include <functional>

class QWidget;

namespace talvane::transfer {

// Runs `work` on a thread of its own while the window waits. The window takes no input
// meanwhile; when the work lasts more than a moment a progress dialog appears over `parent`,
// whose "キャンセル" asks the work to stop (it then stops without changing anything).
Outcome runWithProgress(QWidget* parent, const QString& title, const QString& label,
                        const std::function<Outcome(TaskControl&)>& work);

} // namespace talvane::transfer
