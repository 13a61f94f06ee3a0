// SPDX-License-Identifier: GPL-3.0-or-later
#include "logging.h"

namespace talvane {

Q_LOGGING_CATEGORY(lcStore, "talvane.store", QtWarningMsg)

} // namespace talvane
