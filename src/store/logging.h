// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// Diagnostics go to one logging category per layer: "talvane.store", "talvane.transfer",
// "talvane.app", "talvane.windows". Each layer declares its own the same way:
//   header: Q_DECLARE_LOGGING_CATEGORY(lcLayer) inside namespace talvane;
//   source: Q_LOGGING_CATEGORY(lcLayer, "talvane.layer", QtWarningMsg).
// Below the warning threshold a category is silent: failures are told with qCInfo (the cause:
// never a record's value, a password or a hash) and the steps around them with qCDebug, so
// that nothing is printed unless QT_LOGGING_RULES asks, e.g. QT_LOGGING_RULES="talvane.*=true".

namespace talvane {

Q_DECLARE_LOGGING_CATEGORY(lcStore)

} // namespace talvane
