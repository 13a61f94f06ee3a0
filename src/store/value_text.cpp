#include "value_text.h"

#include <QLocale>

#include <cmath>

namespace talvane {

std::optional<double> valueFromText(const QString& text)
{
    // A fixed locale, not the process default: the rule must not change with the system's
    // settings, and the program is made for the Japanese number format.
    static const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = japanese.toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace talvane
