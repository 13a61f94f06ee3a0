// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// Diagnostics of the shared window parts ("talvane.app") and of the windows themselves
// ("talvane.windows": main window, access, views, printing, trends, help), silent unless
// QT_LOGGING_RULES asks: see store/logging.h.
namespace talvane {

Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcWindows)

} // namespace talvane
