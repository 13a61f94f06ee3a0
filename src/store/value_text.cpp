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

namespace talvane {

QString valueForDisplay(const QString& text)
{
    if (text.size() <= kMaxValueLength)
        return text;
    // One character fewer, so that the mark fits a box that accepts kMaxValueLength characters.
    QString shown = text.left(kMaxValueLength - 1);
    if (shown.back().isHighSurrogate())
        shown.chop(1);
    return shown + QChar(0x2026);
}

QString excerpt(const QString& text, qsizetype length)
{
    // Only the characters that can be shown are looked at: a 50 MB field costs no more than a
    // short one.
    QString shown = text.left(length);
    if (shown.size() > 0 && shown.back().isHighSurrogate())
        shown.chop(1);
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    if (text.size() > length)
        shown += QChar(0x2026);
    return shown;
}

} // namespace talvane
