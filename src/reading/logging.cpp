// SPDX-License-Identifier: GPL-3.0-or-later
#include "logging.h"

namespace talvane {

Q_LOGGING_CATEGORY(lcReading, "talvane.reading", QtWarningMsg)

} // namespace talvane
