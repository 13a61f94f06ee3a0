// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

namespace talvane::reading {

// One value read from a result sheet: the analyte its row names, what the row prints, and where.
struct ReadValue {
    QString code;        // analyte code (a column of "Blood" or a shipped analyte not added yet)
    QString printedName; // the name as read on the sheet ("AST(GOT)")
    QString value;       // as it will be stored ("5.6", "<0.1", "(-)", "2+")
    QString unit;        // as read, in the program's spelling; empty when the sheet gives none
    QString rangeLow;    // printed reference range: lower limit as printed, empty when none
    QString rangeHigh;   // upper limit as printed, empty when none
    QString rangeText;   // the printed range in the program's form ("3.3 - 8.6"); empty: none
    QString flag;        // "H" or "L" as printed beside the value; empty when none
    bool unsure = false; // the reader is not sure of the value (or of its row's name)
    QString reason;      // why not, for the user ("文字の読み取りが不確か", ...)
    int page = -1;       // index into SheetReading::pages; -1 when not known
    QRectF valueBox;     // the value's box on that page, in the page image's pixels
    QRectF rowBox;       // the whole row's box (name to range), same coordinates
};

// What was read from one sheet: nothing of it is stored until the user confirms it.
struct SheetReading {
    enum class Method { Text, Characters }; // the PDF's own text, or character recognition
    Method method = Method::Text;
    QList<QImage> pages; // each page read, for showing (greyscale, at most kMaxShownPixels)
    QDate date;          // the test date; invalid when none was found
    bool dateUnsure = false;
    int datePage = -1;
    QRectF dateBox;
    QList<ReadValue> values; // in the order of the sheet, each analyte at most once
    int pageCount = 0;       // pages of the file (more than `pages` when some were not read)
};

} // namespace talvane::reading
