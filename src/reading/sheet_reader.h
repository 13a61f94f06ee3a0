// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sheet_reading.h"

#include "store/analyte_catalogue.h"

#include <QList>
#include <QString>

#include <functional>

namespace talvane::reading {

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

    // `added`: the added analytes of the open database (a copy taken on the window's thread).
    explicit SheetReader(QList<Analyte> added);

    // False with a message for the user in `error` when the file cannot be read, or (error
    // empty) when `step` stopped it.
    bool read(const QString& path, const Step& step, SheetReading* result, QString* error) const;

private:
    QList<Analyte> m_added;
};

} // namespace talvane::reading
