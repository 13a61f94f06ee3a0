// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheet_reader.h"

#include <utility>

namespace talvane::reading {

SheetReader::SheetReader(QList<Analyte> added) : m_added(std::move(added)) {}

// Stands in until the reading of sheets is built: says so, reads nothing.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static): the reader's own interface
bool SheetReader::read(const QString& path, const Step& step, SheetReading* result,
                       QString* error) const
{
    Q_UNUSED(step);
    *result = SheetReading{};
    *error =
        QStringLiteral("結果票 \"%1\" は読み取れません。\n詳細: 結果票の読み取りはまだ使えません。")
            .arg(path);
    return false;
}

} // namespace talvane::reading
