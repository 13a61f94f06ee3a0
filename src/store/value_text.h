// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace talvane {

// The text with full-width digits, signs, decimal point, group separator and "＜"/"＞" (and the
// minus sign U+2212) replaced by their ASCII forms, everything else as it is. A Japanese input
// method types "４５．２" as readily as "45.2"; both mean the same number.
QString asciiNumberText(const QString& text);

// Reads a value text as a number the way the user writes it in Japan: one decimal number,
// optionally signed, with blanks allowed before and after it, "." as the decimal separator and
// "," as the group separator; full-width forms read as their ASCII ones (asciiNumberText()).
// Returns nothing for anything else, including the empty text and texts that do not name a
// finite number.
std::optional<double> valueFromText(const QString& text);

// The longest text a value or a date may have, in characters, on every way into the records
// (typing, CSV import, restore, readers of other files). Laboratory values are a few characters
// long; the limit keeps a stray file from storing texts that no window can show.
inline constexpr qsizetype kMaxValueLength = 100;

// A stored text made fit to be shown: texts longer than kMaxValueLength are cut to that length,
// the last character being "…", so that a value that came in before the limit existed never stalls
// a window.
QString valueForDisplay(const QString& text);

// A short excerpt of outside input for a message: at most `length` characters, line breaks and
// other control characters shown as spaces, "…" where it was cut.
QString excerpt(const QString& text, qsizetype length = 40);

} // namespace talvane
