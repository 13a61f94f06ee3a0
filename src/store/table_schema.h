// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The two tables of "blood.mdb". Every column is TEXT; column names are the exact names the
// cursors bind to and are always quoted in SQL.
namespace talvane::schema {

inline constexpr const char* kBloodTable = "Blood";
inline constexpr const char* kPassTable = "pass";
inline constexpr const char* kDateColumn = "date";

// Written to PRAGMA application_id of every file the program creates ("TALV").
inline constexpr int kApplicationId = 0x54414C56;
inline constexpr int kUserVersion = 1;

// Blood: date, then the 62 analyte columns in catalogue order. Analytes the user added are
// further columns after them (see AnalyteCatalogue::columns()); they are not part of this list.
const QStringList& bloodColumns();
// pass: password, id, name, se, age.
const QStringList& passColumns();
// Columns of one of the two tables; empty for any other name.
const QStringList& columnsOf(const QString& table);

// An identifier quoted for SQL ("pt %" -> "\"pt %\"").
QString quoted(const QString& identifier);

// CREATE TABLE statement of one of the two tables (Blood with the 62 analyte columns only).
QString createStatement(const QString& table);

// Analytes the user added: one row each, and one TEXT column of "Blood" named by its code holding
// its values. Values stay in their record's own row, so nothing links them by rowid.
inline constexpr const char* kAnalytesTable = "analytes";
// The user's own laboratory ranges, by analyte code (the 62 and the added ones); limits are the
// texts as typed, NULL for no limit.
inline constexpr const char* kRangesTable = "analyte_ranges";
QString createAnalytesStatement();
QString createRangesStatement();
// ALTER TABLE "Blood" ADD COLUMN for an added analyte's code.
QString addBloodColumnStatement(const QString& code);

// Row ids are never used twice in a file: a cursor that still shows a row another copy of the
// program deleted (or a restore replaced) must find it gone, not find another record under its
// id. SQLite gives a new row the largest id plus one, which reuses the id of a deleted last row;
// so the largest id removed from each table is kept in "record_ids" and new rows are numbered
// above both.
inline constexpr const char* kRecordIdsTable = "record_ids";
// Creates "record_ids" when it is missing.
QString createRecordIdsStatement();
// "Blood" is searched by date: the CSV import looks for records stored already among those of a
// record's date only. The index is an addition that leaves the file readable by earlier versions
// of the program (whose restore drops it): it is made when a file is created, when a writable file
// without it is opened, and by the restore.
inline constexpr const char* kDateIndex = "Blood_date";
// Creates the index of "Blood" by date when it is missing.
QString createDateIndexStatement();
// An SQL expression for the id of a new row of `table`, for INSERT ... (rowid, ...) VALUES.
QString newRowIdExpression(const QString& table);
// Records that ids up to the bound value (2nd parameter) of `table` (1st parameter) were used.
QString noteRemovedRowIdsStatement();

} // namespace talvane::schema
