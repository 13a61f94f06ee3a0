// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "csv_text.h"
#include "transfer_task.h"

#include "store/analyte_catalogue.h"
#include "store/analyte_names.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace talvane::sqlite {
class Statement;
} // namespace talvane::sqlite

namespace talvane::transfer {

class RawDatabase;

// Adds the records of a CSV file to the table "Blood". The first line names the columns, in any
// order, `date` required: by any name of the analyte in AnalyteNames (column name "wbc", label
// caption "WBC" or "G-GTP", a laboratory's spelling "白血球数" or "AST(GOT)"), letter case and
// width ignored; a caption that two analytes share is not accepted (their column names are). An
// added analyte's column reads by its code, its caption or its name; one the database has not
// added is refused like any unknown column (the import adds no analyte).
// Columns the file does not name stay empty (NULL).
//
// load() opens the file and reads its first line, examine() checks every record and finds the ones
// stored already, import() adds them in one transaction. Anything wrong is refused with a
// message naming the line, and nothing is added. A value or date longer than kMaxValueLength is
// such a fault; a leading apostrophe, which the export puts before values that a spreadsheet
// would take for formulas, is removed (csvValue()).
class CsvImport {
public:
    static constexpr qint64 kMaxBytes = qint64{2} << 30;

    // Takes the columns of "Blood" and the added analytes from the catalogue of the open file
    // (analytes()); the work itself may then run on another thread.
    CsvImport();
    ~CsvImport();
    CsvImport(const CsvImport&) = delete;
    CsvImport& operator=(const CsvImport&) = delete;
    CsvImport(CsvImport&&) = delete;
    CsvImport& operator=(CsvImport&&) = delete;

    // Opens the file and reads its first line. The file stays open until the import is done:
    // examine() and import() read it again from that descriptor, a piece at a time, so that the
    // memory used does not grow with the file, and a file put under the same name meanwhile is
    // not mixed in.
    bool load(const QString& path, QString* error);
    // Reads every record without writing anything: checks it, counts it and looks for a stored
    // record with the same date and the same values (a missing value and an empty text count as
    // the same).
    Outcome examine(const QString& database, TaskControl* control, QString* error);

    qint64 recordCount() const { return m_records; }
    qint64 duplicateCount() const { return m_duplicateCount; }
    // Lines on which the first duplicates begin (at most ten).
    const QList<int>& duplicateLines() const { return m_duplicateLines; }
    // The file's encoding, as far as it has been read.
    QString encoding() const { return m_encoding; }

    // Adds the records in one transaction; with `skipDuplicates` those that examine() found
    // stored already are left out. `added` gets the number of rows added.
    Outcome import(const QString& database, bool skipDuplicates, TaskControl* control,
                   QString* error, qint64* added);

    // The column (index into the table's columns) a header field names, or -1.
    int columnForHeader(const QString& name) const;

private:
    class Pass;

    // Opens the database for an import: false with the message in `error` when it cannot be
    // written or the file changed since load().
    bool openForImport(RawDatabase& db, const QString& database, QString* error) const;
    // Runs `insert` for each record of the file to add; `added` gets their number.
    Outcome insertRecords(sqlite::Statement& insert, bool skipDuplicates, TaskControl* control,
                          QString* error, qint64* added);

    QString fileMessage(const QString& detail) const;
    // Whether the open file is still as load() found it (size and time of the last change).
    bool unchanged() const;

    QStringList m_table;  // the columns of "Blood": the date, the 62, the added analytes
    AnalyteNames m_names; // the header's names, with a copy of the file's added analytes
    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0;
    qint64 m_modified = 0; // nanoseconds
    QString m_encoding;
    QList<int> m_columns; // by header field: index into the table's columns
    qint64 m_records = 0;
    qint64 m_duplicateCount = 0;
    QList<int> m_duplicateLines;
    std::vector<bool> m_duplicate; // by record
};

// Whether "Blood" of `database` holds a record with exactly `values`, decided as
// CsvImport::examine() decides it: `values` has one text per column of `table` (the columns of
// "Blood" in their order), a missing value an empty text. False with the message in `error` when
// the records cannot be read.
bool findStoredRecord(const QString& database, const QStringList& table, const QStringList& values,
                      bool* found, QString* error);

} // namespace talvane::transfer
