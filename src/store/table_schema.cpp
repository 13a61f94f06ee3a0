// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_schema.h"

#include "test_catalogue.h"

namespace talvane::schema {

const QStringList& bloodColumns()
{
    static const QStringList columns = [] {
        QStringList list{QString::fromLatin1(kDateColumn)};
        for (const TestItem& item : TestCatalogue::items())
            list << item.columnName();
        return list;
    }();
    return columns;
}

const QStringList& passColumns()
{
    static const QStringList columns{QStringLiteral("password"), QStringLiteral("id"),
                                     QStringLiteral("name"), QStringLiteral("se"),
                                     QStringLiteral("age")};
    return columns;
}

const QStringList& columnsOf(const QString& table)
{
    static const QStringList none;
    if (table == QLatin1String(kBloodTable))
        return bloodColumns();
    if (table == QLatin1String(kPassTable))
        return passColumns();
    return none;
}

QString quoted(const QString& identifier)
{
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString createStatement(const QString& table)
{
    QStringList parts;
    for (const QString& column : columnsOf(table))
        parts << quoted(column) + QLatin1String(" TEXT");
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(quoted(table), parts.join(QLatin1String(", ")));
}

QString createAnalytesStatement()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"code\" TEXT PRIMARY KEY NOT NULL, "
                          "\"caption\" TEXT NOT NULL, \"name\" TEXT NOT NULL DEFAULT '', "
                          "\"unit\" TEXT NOT NULL DEFAULT '', "
                          "\"decimals\" INTEGER NOT NULL DEFAULT 1, "
                          "\"position\" INTEGER NOT NULL, \"hidden\" INTEGER NOT NULL DEFAULT 0)")
        .arg(quoted(QLatin1String(kAnalytesTable)));
}

QString createRangesStatement()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"code\" TEXT PRIMARY KEY NOT NULL, "
                          "\"low\" TEXT, \"high\" TEXT, \"by_sex\" INTEGER NOT NULL DEFAULT 0, "
                          "\"low_female\" TEXT, \"high_female\" TEXT)")
        .arg(quoted(QLatin1String(kRangesTable)));
}

QString addBloodColumnStatement(const QString& code)
{
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT")
        .arg(quoted(QLatin1String(kBloodTable)), quoted(code));
}

QString createRecordIdsStatement()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"tbl\" TEXT PRIMARY KEY, "
                          "\"last\" INTEGER NOT NULL)")
        .arg(quoted(QLatin1String(kRecordIdsTable)));
}

QString createDateIndexStatement()
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
        .arg(quoted(QLatin1String(kDateIndex)), quoted(QLatin1String(kBloodTable)),
             quoted(QLatin1String(kDateColumn)));
}

QString newRowIdExpression(const QString& table)
{
    QString literal = table;
    literal.replace(QLatin1Char('\''), QLatin1String("''"));
    return QStringLiteral("(SELECT max(ifnull((SELECT max(rowid) FROM %1), 0), "
                          "ifnull((SELECT \"last\" FROM %2 WHERE \"tbl\" = '%3'), 0)) + 1)")
        .arg(quoted(table), quoted(QLatin1String(kRecordIdsTable)), literal);
}

QString noteRemovedRowIdsStatement()
{
    return QStringLiteral("INSERT INTO %1 (\"tbl\", \"last\") VALUES (?, ?) ON CONFLICT(\"tbl\") "
                          "DO UPDATE SET \"last\" = max(\"last\", excluded.\"last\")")
        .arg(quoted(QLatin1String(kRecordIdsTable)));
}

} // namespace talvane::schema
