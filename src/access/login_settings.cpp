// SPDX-License-Identifier: GPL-3.0-or-later
#include "login_settings.h"

#include "store/settings_file.h"

namespace talvane {

// Reads the current settings file, passes its error out only when `error` is non-null, and returns
// login/default_id, or "74" when that key is absent.
QString defaultLoginId(QString* error)
{
    const SettingsFile settings = SettingsFile::readCurrent();
    if (error)
        *error = settings.error();
    return settings.value(QStringLiteral("login/default_id"), QStringLiteral("74"));
}

} // namespace talvane
