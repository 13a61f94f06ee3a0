// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sheet_reading.h"

#include "store/analyte_catalogue.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace talvane::reading {

struct PageRows;

// Reads a result sheet (a PDF, or a PNG, JPEG or TIFF picture of one) into a SheetReading:
// the words of a text PDF with their boxes, or the characters recognised on the rendered or
// pictured page; then rows of analyte, value, unit, range and mark, and the test date.
//
// Limits are checked before anything is decoded: the file must be a regular file of at most
// kMaxFileBytes, a picture at most kMaxPixels, a PDF at most kMaxPages pages. Pages are kept in
// memory only. Runs on any thread; `step` is called between pieces of work with the pieces done
// and to do, and stops the reading (returning false, nothing read) when it returns false.
class SheetReader {
public:
    static constexpr qint64 kMaxFileBytes = qint64{100} << 20;
    static constexpr qint64 kMaxPixels = qint64{60'000'000};
    static constexpr int kMaxPages = 20;

    // Progress: pieces done, pieces in all; false stops.
    using Step = std::function<bool(int done, int total)>;

    // `added`: the added analytes of the open database. Takes a copy of what else it needs of
    // the open file's catalogue (the fixed analytes, the ranges in use): construct it on the
    // window's thread, then read on any.
    explicit SheetReader(QList<Analyte> added);

    // False with a message for the user in `error` when the file cannot be read, or (error
    // empty) when `step` stopped it.
    bool read(const QString& path, const Step& step, SheetReading* result, QString* error) const;

private:
    struct Work;
    bool readPage(Work& work, int page) const;
    void judgeRows(Work& work, bool recognised, PageRows* rows) const;
    std::optional<Analyte> analyteOf(const QString& code) const;

    QList<Analyte> m_analytes; // the fixed ones and the added ones
    QList<Analyte> m_added;
    QHash<QString, RangeInUse> m_ranges; // by code, for the database's and the shipped analytes
};

} // namespace talvane::reading
