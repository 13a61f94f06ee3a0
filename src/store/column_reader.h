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

// A part of the rows of Blood by rowid, first..last, to read at once with other parts on threads
// of their own; `rows` is about how many rows it holds (at most), for the reader's reservation.
struct RowPart {
    QString path; // the database file
    qint64 first = 0;
    qint64 last = -1;
    qsizetype rows = 0;
};

// Splits the rows of Blood into at most `parts` parts of about the same rowid span (fewer for a
// small table), in rowid order; none for an empty table. False with `error` set (for the user)
// when the file cannot be read. Runs on the windows' thread.
bool splitRows(int parts, QList<RowPart>* split, QString* error);

// Reads the date and one analyte column of the rows of one part in one statement, in rowid order,
// on a read-only connection of its own (for any thread), handing each row to `take` as it is read
// (UTF-8 texts valid during the call only), so that a million rows need not be held as texts.
// `column` must be a column of the catalogue. False with `error` set (for the user) when the file
// or the column cannot be read.
bool readDatedColumn(
    const QString& column, const RowPart& part,
    const std::function<void(qint64 rowId, QByteArrayView date, QByteArrayView value)>& take,
    QString* error);

// The date and the texts of `columns` (columns of the catalogue) of one row, read by rowid,
// UTF-8 (empty for NULL).
struct RowTexts {
    enum class Result { Found, Missing, Failed };
    Result result = Result::Failed;
    QList<QByteArray> texts; // the date, then the columns
    QString error;           // for the user, when it failed
};
RowTexts readRowTexts(qint64 rowId, const QStringList& columns);

} // namespace talvane
