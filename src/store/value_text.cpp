// SPDX-License-Identifier: GPL-3.0-or-later
#include "value_text.h"

#include <QLocale>

#include <cmath>

namespace talvane {

QString asciiNumberText(const QString& text)
{
    QString ascii = text;
    for (QChar& c : ascii) {
        const char16_t u = c.unicode();
        if (u >= u'０' && u <= u'９')
            c = QLatin1Char(static_cast<char>('0' + (u - u'０')));
        else if (u == u'＋')
            c = QLatin1Char('+');
        else if (u == u'－' || u == u'\u2212') // full-width hyphen-minus, minus sign
            c = QLatin1Char('-');
        else if (u == u'．')
            c = QLatin1Char('.');
        else if (u == u'，')
            c = QLatin1Char(',');
        else if (u == u'＜')
            c = QLatin1Char('<');
        else if (u == u'＞')
            c = QLatin1Char('>');
    }
    return ascii;
}

std::optional<double> valueFromText(const QString& text)
{
    // A fixed locale, not the process default: the rule must not change with the system's
    // settings, and the program is made for the Japanese number format.
    static const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    const QString trimmed = asciiNumberText(text).trimmed();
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
