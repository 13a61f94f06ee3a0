// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The reading layer's diagnostics ("talvane.reading"), silent unless QT_LOGGING_RULES asks:
// see store/logging.h. Never a value read from a sheet.
namespace talvane {

Q_DECLARE_LOGGING_CATEGORY(lcReading)

} // namespace talvane
