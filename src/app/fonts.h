// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>

namespace talvane {

// The windows are drawn in "ＭＳ Ｐゴシック". Asking for a family that is not installed makes
// the font system search its aliases, which is slow; the family is resolved once to an
// installed Japanese font instead, preferring one with the same metrics.
QString uiFontFamily();
QFont uiFont(double pointSize = 9, bool bold = false);

} // namespace talvane
