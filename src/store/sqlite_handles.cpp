// SPDX-License-Identifier: GPL-3.0-or-later
#include "sqlite_handles.h"

#include "logging.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace talvane::sqlite {

namespace {

constexpr int kBusyTimeoutMs = 5000;

QString noConnectionText()
{
    return QStringLiteral("データベースが開かれていません");
}

} // namespace

sqlite3* connectionOf(const QSqlDatabase& db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

QString resultText(int code)
{
    return QString::fromUtf8(sqlite3_errstr(code));
}

int errorCode(sqlite3* db)
{
    return db ? sqlite3_errcode(db) : 0;
}

int systemErrno(sqlite3* db)
{
    return db ? sqlite3_system_errno(db) : 0;
}

QString errorText(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : noConnectionText();
}

bool execAll(QSqlDatabase& db, const QStringList& statements, QString* error)
{
    QSqlQuery query(db);
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            const QString text = query.lastError().text();
            *error = text.isEmpty() ? QStringLiteral("データベースを読み取れません") : text;
            return false;
        }
    }
    return true;
}

void setCommitHook(sqlite3* db, int (*hook)(void*), void* context)
{
    sqlite3_commit_hook(db, hook, context);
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
    qCInfo(lcStore) << "cannot open a connection:" << m_db.lastError().text();
    if (error)
        *error = m_db.lastError().text();
    return false;
}

Connection::~Connection()
{
    close();
}

bool Connection::open(const QByteArray& name, Access access, Naming naming, QString* error)
{
    close();
    int flags = SQLITE_OPEN_NOMUTEX;
    flags |= access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (naming == Naming::Uri)
        flags |= SQLITE_OPEN_URI;
    if (sqlite3_open_v2(name.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        const QString text = errorText(m_db);
        qCInfo(lcStore) << "cannot open a database file:" << text;
        if (error)
            *error = text;
        close();
        return false;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    return true;
}

void Connection::close()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool Connection::exec(const char* sql, QString* error)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    const QString text = message ? QString::fromUtf8(message) : errorText(m_db);
    sqlite3_free(message);
    qCInfo(lcStore) << "statement failed:" << text;
    if (error)
        *error = text;
    return false;
}

Statement::Statement(sqlite3* db, const QByteArray& sql) : m_db(db)
{
    if (!db || sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &m_statement,
                                  nullptr) != SQLITE_OK) {
        m_statement = nullptr;
        qCInfo(lcStore) << "cannot prepare a statement:" << error();
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

bool Statement::bind(int index, qint64 value)
{
    return sqlite3_bind_int64(m_statement, index, value) == SQLITE_OK;
}

bool Statement::bind(int index, double value)
{
    return sqlite3_bind_double(m_statement, index, value) == SQLITE_OK;
}

bool Statement::bind(int index, const QString& value)
{
    if (value.isNull())
        return bindNull(index);
    return bindUtf8(index, value.toUtf8(), Bytes::Copy);
}

bool Statement::bind(int index, const QByteArray& value)
{
    return sqlite3_bind_blob64(m_statement, index, value.constData(),
                               static_cast<sqlite3_uint64>(value.size()),
                               SQLITE_TRANSIENT) == SQLITE_OK;
}

bool Statement::bindUtf8(int index, QByteArrayView text, Bytes bytes)
{
    // An empty view may have no data at all; SQLite takes a null pointer for NULL, not "".
    const char* data = text.data() ? text.data() : "";
    return sqlite3_bind_text64(m_statement, index, data, static_cast<sqlite3_uint64>(text.size()),
                               bytes == Bytes::Copy ? SQLITE_TRANSIENT : SQLITE_STATIC,
                               SQLITE_UTF8) == SQLITE_OK;
}

bool Statement::bindNull(int index)
{
    return sqlite3_bind_null(m_statement, index) == SQLITE_OK;
}

bool Statement::bindColumn(int index, const Statement& source, int column)
{
    return sqlite3_bind_value(m_statement, index,
                              sqlite3_column_value(source.m_statement, column)) == SQLITE_OK;
}

void Statement::reset()
{
    sqlite3_reset(m_statement);
}

int Statement::step()
{
    if (!m_statement)
        return SQLITE_MISUSE;
    const int rc = sqlite3_step(m_statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        qCInfo(lcStore) << "statement step failed:" << error();
    return rc;
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

ColumnType Statement::type(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return ColumnType::Integer;
    case SQLITE_FLOAT:
        return ColumnType::Real;
    case SQLITE_TEXT:
        return ColumnType::Text;
    case SQLITE_BLOB:
        return ColumnType::Blob;
    default:
        return ColumnType::Null;
    }
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QString Statement::text(int column) const
{
    const QByteArrayView bytes = utf8(column);
    return bytes.data() ? QString::fromUtf8(bytes) : QString();
}

QByteArrayView Statement::utf8(int column) const
{
    // SQLite gives text as unsigned char; the bytes are UTF-8 all the same.
    const auto* text = reinterpret_cast<const char*>( // NOLINT(*-reinterpret-cast): C interface
        sqlite3_column_text(m_statement, column));
    return text ? QByteArrayView(text, sqlite3_column_bytes(m_statement, column))
                : QByteArrayView();
}

QByteArray Statement::blob(int column) const
{
    const void* data = sqlite3_column_blob(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    return data ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
}

QString Statement::error() const
{
    return errorText(m_db);
}

Transaction::~Transaction()
{
    if (m_open)
        rollback();
}

bool Transaction::run(const char* sql, QString* error)
{
    sqlite3* db = m_db.handle();
    char* message = nullptr;
    if (db && sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    const QString text = message ? QString::fromUtf8(message) : errorText(db);
    sqlite3_free(message);
    qCInfo(lcStore) << sql << "failed:" << text;
    if (error)
        *error = text;
    return false;
}

bool Transaction::begin(QString* error)
{
    m_open = run(m_kind == TransactionKind::Write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED", error);
    return m_open;
}

bool Transaction::commit(QString* error)
{
    if (!run("COMMIT", error))
        return false;
    m_open = false;
    return true;
}

void Transaction::rollback()
{
    m_open = false;
    // A failed statement may have ended the transaction already.
    if (m_db.handle() && sqlite3_get_autocommit(m_db.handle()) == 0)
        run("ROLLBACK", nullptr);
}

QueryTransaction::~QueryTransaction()
{
    if (m_open)
        rollback();
}

bool QueryTransaction::run(const QString& sql)
{
    QSqlQuery query(m_db);
    if (query.exec(sql))
        return true;
    m_error = query.lastError();
    qCInfo(lcStore) << sql << "failed:" << m_error.text();
    return false;
}

bool QueryTransaction::begin()
{
    m_open = run(m_kind == TransactionKind::Write ? QStringLiteral("BEGIN IMMEDIATE")
                                                  : QStringLiteral("BEGIN DEFERRED"));
    return m_open;
}

bool QueryTransaction::commit()
{
    if (!run(QStringLiteral("COMMIT")))
        return false;
    m_open = false;
    return true;
}

void QueryTransaction::rollback()
{
    m_open = false;
    // A failed statement may have ended the transaction already.
    sqlite3* raw = connectionOf(m_db);
    if (!raw || sqlite3_get_autocommit(raw) == 0)
        run(QStringLiteral("ROLLBACK"));
}

} // namespace talvane::sqlite
