// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace talvane {

// Program-wide settings made once at start: the Japanese locale for dates and numbers, the window
// font resolved to an installed family, and group frames drawn with their caption on the border.
void installAppearance();

} // namespace talvane
