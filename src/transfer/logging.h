// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The transfer layer's diagnostics ("talvane.transfer"), silent unless QT_LOGGING_RULES asks:
// see store/logging.h.
namespace talvane {

Q_DECLARE_LOGGING_CATEGORY(lcTransfer)

} // namespace talvane
