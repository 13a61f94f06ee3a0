// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reading/sheet_reading.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// Scores what the sheet reader read from a test sheet against what the sheet holds (its truth
// file, tests/fixtures/sheets/<layout>.json). Shared by the fixture test and the benchmark.
namespace talvane::sheet_score {

// One analyte a sheet prints: the value as the program stores it, the printed limits and mark.
struct TruthValue {
    QString code;
    QString printedName;
    QString value;
    QString low;
    QString high;
    QString flag;
};

struct SheetTruth {
    QString sheet;
    QDate date;
    QList<TruthValue> values;
    QStringList notAssigned; // printed lines that name no analyte
};

// Reads a truth file; false with the reason in `error` when it cannot.
bool loadTruth(const QString& path, SheetTruth* truth, QString* error);

// How one reading of one sheet fared. Every read value counts once: right, wrong (marked
// unsure or not), or misassigned; an analyte of the sheet that no read value holds is missing.
struct SheetScore {
    QString file;
    int expected = 0;    // analytes the sheet prints
    int right = 0;       // read with the right value
    int wrongUnsure = 0; // a wrong value the reader marked unsure
    int wrongSure = 0;   // a wrong value the reader did not mark
    int missing = 0;     // analytes of the sheet that no read value holds
    int misassigned = 0; // values given to an analyte the sheet lacks, to another analyte's row,
                         // to a line that is no blood test, or a second time to one analyte
    int rangesRight = 0; // of the values given to their own analyte, the printed limits right
    int flagsRight = 0;  // ... and the printed H/L mark right (also when there is none)
    bool dateRight = false;
    QStringList faults; // one line per fault, for test messages

    // Right values as a share of the analytes the sheet prints, 0..1.
    double rightShare() const;
};

// Scores `reading` of the sheet `truth`, named `file` in the table.
SheetScore scoreSheet(const QString& file, const SheetTruth& truth,
                      const reading::SheetReading& reading);

// A Markdown table of the scores, a row per sheet; `extraHeaders` and each row's `extraCells`
// (the same count) are added at the right, e.g. times.
QString scoreTable(const QList<SheetScore>& scores, const QStringList& extraHeaders = {},
                   const QList<QStringList>& extraCells = {});

} // namespace talvane::sheet_score
