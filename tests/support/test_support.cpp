#include "test_support.h"

#include "store/table_schema.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QVariant>

namespace talvane::test {

WorkDir::WorkDir() : m_previous(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
}

WorkDir::~WorkDir()
{
    QDir::setCurrent(m_previous);
}

namespace {

template <class Fn> void withConnection(Fn fn)
{
    const QString name = QStringLiteral("test-support");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir::current().absoluteFilePath(QStringLiteral("blood.mdb")));
        if (!db.open())
            qFatal("cannot open test database: %s", qPrintable(db.lastError().text()));
        fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

void execSql(const QStringList& statements)
{
    withConnection([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        for (const QString& statement : statements) {
            if (!query.exec(statement))
                qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        }
    });
}

void createDatabase(const QStringList& dates)
{
    QStringList statements{schema::createStatement(QStringLiteral("Blood")),
                           schema::createStatement(QStringLiteral("pass"))};
    withConnection([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        for (const QString& statement : statements)
            query.exec(statement);
        for (const QString& date : dates) {
            query.prepare(QStringLiteral("INSERT INTO Blood (date) VALUES (?)"));
            query.addBindValue(date);
            query.exec();
        }
    });
}

QStringList queryColumn(const QString& statement, int column)
{
    QStringList values;
    withConnection([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.exec(statement);
        while (query.next()) {
            const QVariant value = query.value(column);
            values << (value.isNull() ? QStringLiteral("-") : value.toString());
        }
    });
    return values;
}

QStringList storedColumn(const QString& table, const QString& column)
{
    return queryColumn(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                           .arg(schema::quoted(column), schema::quoted(table)));
}

} // namespace talvane::test
