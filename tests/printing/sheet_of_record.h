// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/test_support.h"

#include "app/form_registry.h"
#include "printing/print_panel.h"
#include "printing/result_sheet.h"
#include "store/table_schema.h"

#include <QLineEdit>

namespace talvane::test {

// Opens the print sheet and its panel filled with the first stored record (an empty value for
// NULL), as the main window's preview command fills them with the record it shows: the date
// under the name, box n with the n-th column of Blood.
inline ResultSheet* openSheetOfFirstRecord()
{
    const QStringList& columns = schema::bloodColumns();
    QStringList values;
    for (const QString& column : columns)
        values << QStringLiteral("ifnull(%1, '')").arg(schema::quoted(column));
    const QString row = QStringLiteral("SELECT %1 FROM Blood ORDER BY rowid LIMIT 1")
                            .arg(values.join(QStringLiteral("||char(31)||")));
    const QStringList stored = queryColumn(row).value(0).split(QChar(31));
    ResultSheet* sheet = forms().get<ResultSheet>();
    sheet->setCollectionDate(stored.value(0));
    for (int number = 2; number <= columns.size(); ++number) {
        if (QLineEdit* box = sheet->box(number))
            box->setText(stored.value(number - 1));
    }
    forms().show<ResultSheet>();
    forms().show<PrintPanel>();
    return sheet;
}

} // namespace talvane::test
