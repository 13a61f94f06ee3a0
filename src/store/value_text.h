#pragma once

#include <QString>

#include <optional>

namespace talvane {

// Reads a value text as a number the way the user writes it in Japan: one decimal number,
// optionally signed, with blanks allowed before and after it, "." as the decimal separator and
// "," as the group separator. Returns nothing for anything else, including the empty text and
// texts that do not name a finite number.
std::optional<double> valueFromText(const QString& text);

} // namespace talvane
