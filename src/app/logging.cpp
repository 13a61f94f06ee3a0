// SPDX-License-Identifier: GPL-3.0-or-later
#include "logging.h"

namespace talvane {

Q_LOGGING_CATEGORY(lcApp, "talvane.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWindows, "talvane.windows", QtWarningMsg)

} // namespace talvane
