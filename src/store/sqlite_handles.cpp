#include "sqlite_handles.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <sqlite3.h>

namespace talvane::sqlite {

sqlite3* connectionOf(const QSqlDatabase& db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

ScopedConnection::ScopedConnection(const QString& name, const QString& databaseName,
                                   const QString& options)
    : m_name(name), m_db(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name))
{
    m_db.setDatabaseName(databaseName);
    if (!options.isEmpty())
        m_db.setConnectOptions(options);
}

ScopedConnection::~ScopedConnection()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

bool ScopedConnection::open(QString* error)
{
    if (m_db.open())
        return true;
    if (error)
        *error = m_db.lastError().text();
    return false;
}

Statement::Statement(sqlite3* db, const QByteArray& sql) : m_db(db)
{
    if (!db || sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &m_statement,
                                  nullptr) != SQLITE_OK)
        m_statement = nullptr;
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

int Statement::step()
{
    return m_statement ? sqlite3_step(m_statement) : SQLITE_MISUSE;
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString Statement::text(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column)) : QString();
}

QString Statement::error() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                : QStringLiteral("データベースが開かれていません");
}

} // namespace talvane::sqlite
