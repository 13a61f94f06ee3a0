#pragma once

#include "csv_text.h"
#include "transfer_task.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace talvane::transfer {

// Adds the records of a CSV file to the table "Blood". The first line names the columns, in any
// order, `date` required: by column name ("wbc") or by the label caption without its colon
// ("WBC", "G-GTP"), letter case ignored; a caption that two analytes share is not accepted
// (their column names are). Columns the file does not name stay empty (NULL).
//
// load() reads the file and its first line, examine() checks every record and finds the ones
// stored already, import() adds them in one transaction. Anything wrong is refused with a
// message naming the line, and nothing is added.
class CsvImport {
public:
    static constexpr qint64 kMaxBytes = qint64(2) << 30;

    bool load(const QString& path, QString* error);
    // Reads every record without writing anything: checks it, counts it and looks for a stored
    // record with the same date and the same values (a missing value and an empty text count as
    // the same).
    Outcome examine(const QString& database, TaskControl* control, QString* error);

    qint64 recordCount() const { return m_records; }
    qint64 duplicateCount() const { return m_duplicateCount; }
    // Lines on which the first duplicates begin (at most ten).
    const QList<int>& duplicateLines() const { return m_duplicateLines; }
    QString encoding() const { return m_encoding; }

    // Adds the records in one transaction; with `skipDuplicates` those that examine() found
    // stored already are left out. `added` gets the number of rows added.
    Outcome import(const QString& database, bool skipDuplicates, TaskControl* control,
                   QString* error, qint64* added);

    // The column (index into the table's columns) a header field names, or -1.
    static int columnForHeader(const QString& name);

private:
    QString fileMessage(const QString& detail) const;
    // A reader of the records after the first line.
    CsvReader bodyReader() const;
    // The next record: one with as many fields as the first line, the end, or a failure with
    // the message (naming the line) in `error`.
    CsvReader::Step nextRecord(CsvReader& reader, std::vector<CsvField>* fields,
                               QString* error) const;

    QString m_path;
    QString m_encoding;
    QByteArray m_text;    // UTF-8
    QList<int> m_columns; // by header field: index into the table's columns
    qint64 m_records = 0;
    qint64 m_duplicateCount = 0;
    QList<int> m_duplicateLines;
    std::vector<bool> m_duplicate; // by record
};

} // namespace talvane::transfer
