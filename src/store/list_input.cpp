// SPDX-License-Identifier: GPL-3.0-or-later
#include "list_input.h"

#include "text_file.h"

namespace talvane {

namespace {

// Only spaces and tabs are skipped before an item; other white space stays in the item.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Skips one separator at `pos` (a comma, or a line end with CR LF counted once).
qsizetype skipSeparator(const QString& text, qsizetype pos)
{
    // At the end of the text, the position is returned unchanged, so the loop in readListItems
    // stops.
    if (pos >= text.size())
        return pos;
    if (text[pos] == QLatin1Char('\r') && pos + 1 < text.size() &&
        text[pos + 1] == QLatin1Char('\n'))
        return pos + 2;
    return pos + 1;
}

} // namespace

// For example, a, "b,c" x CR LF d gives "a", "b,c" and "d": the x after the quote is dropped and
// CR LF counts once. A trailing separator adds no empty item, and empty text gives an empty list.
QStringList readListItems(const QString& text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n) {
        while (pos < n && isBlank(text[pos]))
            ++pos;
        QString item;
        if (pos < n && text[pos] == QLatin1Char('"')) {
            // A quote that is never closed takes the rest of the text as its item.
            const qsizetype close = text.indexOf(QLatin1Char('"'), pos + 1);
            const qsizetype end = close < 0 ? n : close;
            item = text.mid(pos + 1, end - pos - 1);
            pos = close < 0 ? n : close + 1;
            while (pos < n && text[pos] != QLatin1Char(',') && !isLineEnd(text[pos]))
                ++pos;
        } else {
            const qsizetype start = pos;
            while (pos < n && text[pos] != QLatin1Char(',') && !isLineEnd(text[pos]))
                ++pos;
            item = text.mid(start, pos - start);
        }
        items << item;
        pos = skipSeparator(text, pos);
    }
    return items;
}

ListFile readListFile(const QString& path, qint64 maxBytes)
{
    ListFile result;
    const TextFile file = readTextFile(path, maxBytes);
    result.error = file.error;
    // On failure, opened stays false and items empty; only the error is passed on.
    if (file.status != TextFile::Status::Ok)
        return result;
    result.opened = true;
    result.truncated = file.truncated;
    result.items = readListItems(file.text);
    return result;
}

} // namespace talvane
