// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace talvane {

// The ID written into a registered row whose ID is empty. Read from "talvane.ini" in the working
// directory (key login/default_id); "74" when the file or the key is absent, or when the file
// cannot be used (then `error` says why, for the user).
QString defaultLoginId(QString* error = nullptr);

} // namespace talvane
