// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace talvane {

// One row of table Blood as a chart needs it: its rowid, its date text and one value text.
struct DatedText {
    qint64 rowId = 0;
    QString date;
    QString value; // empty for NULL
};

// Reads the date and one analyte column of every row of Blood in one statement, in rowid order,
// handing each row to `take` as it is read (UTF-8 texts valid during the call only), so that a
// million rows need not be held as texts. `column` must be a column of the catalogue. False with
// `error` set (for the user) when the file or the column cannot be read.
bool readDatedColumn(
    const QString& column,
    const std::function<void(qint64 rowId, QByteArrayView date, QByteArrayView value)>& take,
    QString* error);

} // namespace talvane
