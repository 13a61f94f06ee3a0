// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "page_words.h"
#include "sheet_reading.h"

#include <QDate>
#include <QList>
#include <QRectF>

#include <functional>
#include <optional>

namespace talvane {
class AnalyteNames;
} // namespace talvane

namespace talvane::reading {

// A line of a page: its words left to right, and the box around them.
struct Line {
    QList<Word> words;
    QRectF box;
};

// Groups a page's words into lines. Each word joins the line whose last word stands level with
// it to its left, so that a line may slope a little (a page photographed askew) and two blocks
// printed side by side share their lines.
QList<Line> linesOf(QList<Word> words);

// What the rows of one page give: a value for each row that begins with an analyte's name and
// holds a value, and the date printed after one of the date labels.
struct PageRows {
    QList<ReadValue> values;
    QDate date;
    QRectF dateBox;
    float dateConfidence = 0.0F;
    // Confidence (0..100) of the words that gave each value: the name's and the value's lowest.
    QList<float> confidences;
    // Confidence of each value's name alone.
    QList<float> nameConfidences;
};

// Reads a line of the page again alone (a reader reads a line better when it needs not find
// it first); nothing when it cannot.
using LineReader = std::function<std::optional<Line>(const Line& line)>;

// Reads the rows of a page. A row begins with an analyte's name (one or more words, separated
// from what stands before it); what follows up to the next name is its value, mark, unit and
// printed range. A header line ("項目", "結果", "単位", "基準値", ...) tells the columns apart by
// where its captions stand; without one, each text is taken by its form. A line that holds a
// number but gave no value, or an unsure one, is read again with `readAgain` when given, and the
// better of the two readings taken. `page` is stored in each value.
PageRows rowsOf(const QList<Line>& lines, const AnalyteNames& names, int page,
                const LineReader& readAgain = {});

} // namespace talvane::reading
