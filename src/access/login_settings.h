#pragma once

#include <QString>

namespace talvane {

// The ID written into a registered row whose ID is empty. Read from "talvane.ini" in the working
// directory (key login/default_id); "74" when the file or the key is absent.
QString defaultLoginId();

} // namespace talvane
