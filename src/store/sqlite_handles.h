#pragma once

#include <QSqlDatabase>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace talvane::sqlite {

// The SQLite connection behind an open QSqlDatabase of the QSQLITE driver; nullptr otherwise.
// Qt owns it: it lives as long as the QSqlDatabase connection is open.
sqlite3* connectionOf(const QSqlDatabase& db);

// A named QSqlDatabase connection that exists for one scope: added on construction, closed and
// removed when the scope ends (after every QSqlQuery on it is gone).
class ScopedConnection {
public:
    ScopedConnection(const QString& name, const QString& databaseName, const QString& options = {});
    ~ScopedConnection();
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;

    // Opens the connection; false with the engine's text in `error` when it cannot.
    bool open(QString* error);
    QSqlDatabase& db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// One prepared statement on a raw connection, finalized when the scope ends. For the few reads
// that go straight to SQLite because they touch every row.
class Statement {
public:
    Statement(sqlite3* db, const QByteArray& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // False when the statement could not be prepared; error() says why.
    bool isValid() const { return m_statement != nullptr; }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    qint64 int64(int column) const;
    // A column as text (UTF-8); a null QString for NULL.
    QString text(int column) const;
    sqlite3_stmt* raw() const { return m_statement; }
    QString error() const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

} // namespace talvane::sqlite
