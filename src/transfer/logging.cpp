/*
 * Defines lcTransfer, logging warnings and above by default.
 */
#include "logging.h"

namespace talvane {

Q_LOGGING_CATEGORY(lcTransfer, "talvane.transfer", QtWarningMsg)

} // namespace talvane
