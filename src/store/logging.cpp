#include "logging.h"

namespace talvane {

Q_LOGGING_CATEGORY(lcStore, "talvane.store", QtWarningMsg)

} // namespace talvane
