// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace talvane {

// Items of a text in the classic comma-separated list-input format: items are separated by
// commas and by line ends (LF, CR or CR LF); blanks before an item are skipped; an item in double
// quotes may contain commas and line ends and loses its quotes (text after the closing quote up
// to the next separator is ignored); two separators in a row give an empty item. Unquoted items,
// numbers included, are kept as written.
QStringList readListItems(const QString& text);

struct ListFile {
    QStringList items;
    bool opened = false;    // false: missing or refused; items is then empty
    bool truncated = false; // true: the file was larger than the limit and was read in part
    QString error;          // why an existing file was refused (not a regular file, undecodable)
};

// Reads at most `maxBytes` of a regular file, decoded as readTextFile() decides, and returns its
// items. Never reads past the limit, whatever the file holds; a cut file ends at its last whole
// line.
ListFile readListFile(const QString& path, qint64 maxBytes = 1 << 20);

} // namespace talvane
