// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <cstddef>

struct sqlite3;
struct sqlite3_stmt;

namespace talvane::sqlite {

// The one place of the program that talks to SQLite's C interface (with sqlite_backup.h for the
// page copy): everything else goes through these types.

// The SQLite connection behind an open QSqlDatabase of the QSQLITE driver; nullptr otherwise.
// Qt owns it: it lives as long as the QSqlDatabase connection is open.
sqlite3* connectionOf(const QSqlDatabase& db);

// The engine's English text of a result code (SQLITE_BUSY: "database is locked").
QString resultText(int code);
// The result code of the last call on `db` that failed, and the system's errno behind an I/O
// error (0 when there was none). Both 0 for nullptr.
int errorCode(sqlite3* db);
int systemErrno(sqlite3* db);
// The engine's text of the last failure on `db`; a sentence of ours when there is no connection.
QString errorText(sqlite3* db);
// Runs `statements` on `db` in order, stopping at the first that fails; false with the engine's
// text in `error` then.
bool execAll(QSqlDatabase& db, const QStringList& statements, QString* error);
// Calls `hook(context)` after each commit on `db`; the hook returns 0 to let the commit stand.
void setCommitHook(sqlite3* db, int (*hook)(void*), void* context);

// A named QSqlDatabase connection that exists for one scope: added on construction, closed and
// removed when the scope ends (after every QSqlQuery on it is gone).
class ScopedConnection {
public:
    ScopedConnection(const QString& name, const QString& databaseName, const QString& options = {});
    ~ScopedConnection();
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ScopedConnection(ScopedConnection&&) = delete;
    ScopedConnection& operator=(ScopedConnection&&) = delete;

    // Opens the connection; false with the engine's text in `error` when it cannot.
    bool open(QString* error);
    QSqlDatabase& db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// A raw SQLite connection of its own, closed when the scope ends; for work on threads of its
// own, which may not share the windows' QSqlDatabase connection. It waits up to five seconds for
// a file another connection has locked.
class Connection {
public:
    enum class Access { ReadOnly, ReadWrite };
    // How `name` is read: a file path, or a "file:" URI with its query options.
    enum class Naming { Path, Uri };

    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&&) = delete;
    Connection& operator=(Connection&&) = delete;

    // Opens an existing file (never creates one); false with the engine's text in `error`.
    bool open(const QByteArray& name, Access access, Naming naming, QString* error);
    void close();
    sqlite3* handle() const { return m_db; }
    // Runs statements without results; false with the engine's text in `error`.
    bool exec(const char* sql, QString* error);
    QString error() const { return errorText(m_db); }

private:
    sqlite3* m_db = nullptr;
};

// What a column of the current row holds.
enum class ColumnType { Integer, Real, Text, Blob, Null };

// One prepared statement on a raw connection, finalized when the scope ends. For the reads and
// writes that go straight to SQLite because they touch every row, and for the connections of
// the "データ" menu's threads. Parameters count from 1, columns from 0.
class Statement {
public:
    // Whether the text bound by bindUtf8 is copied, or borrowed: then it must stay unchanged
    // until the next reset() or the statement's end.
    enum class Bytes { Copy, Borrow };

    Statement(sqlite3* db, const QByteArray& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&&) = delete;
    Statement& operator=(Statement&&) = delete;

    // False when the statement could not be prepared; error() says why.
    bool isValid() const { return m_statement != nullptr; }

    // Each bind is false when the parameter does not exist or the value is too large.
    bool bind(int index, qint64 value);
    bool bind(int index, int value) { return bind(index, qint64{value}); }
    bool bind(int index, double value);
    // Text, stored as UTF-8.
    bool bind(int index, const QString& value);
    // A blob of bytes.
    bool bind(int index, const QByteArray& value);
    // Text that is UTF-8 already (a field of a file being read).
    bool bindUtf8(int index, QByteArrayView text, Bytes bytes = Bytes::Copy);
    bool bindNull(int index);
    // The value of `column` of `source`'s current row, with its type.
    bool bindColumn(int index, const Statement& source, int column);
    bool bind(int, const char*) = delete; // text or blob: say which
    // Makes the statement ready to run again; bound values stay.
    void reset();

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    int columnCount() const;
    ColumnType type(int column) const;
    bool isNull(int column) const { return type(column) == ColumnType::Null; }
    qint64 int64(int column) const;
    double real(int column) const;
    // A column as text (UTF-8); a null QString for NULL.
    QString text(int column) const;
    // A column's UTF-8 bytes, valid until the next step or reset; empty for NULL.
    QByteArrayView utf8(int column) const;
    QByteArray blob(int column) const;

    // The engine's text of the last failure (preparing included).
    QString error() const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// What a transaction is for: a read sees one moment of the file (BEGIN DEFERRED); a write takes
// the write lock at once (BEGIN IMMEDIATE), so it never fails half-way for a lock.
enum class TransactionKind { Read, Write };

// A transaction on a raw connection, rolled back when the scope ends without commit(): every
// early return leaves the file as it was. A connection closed meanwhile has ended it already.
class Transaction {
public:
    explicit Transaction(const Connection& db, TransactionKind kind = TransactionKind::Write)
        : m_db(db), m_kind(kind)
    {
    }
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    Transaction(Transaction&&) = delete;
    Transaction& operator=(Transaction&&) = delete;

    // False with the engine's text in `error` when the transaction cannot start or end.
    bool begin(QString* error);
    bool commit(QString* error);
    // Ends the transaction now without its changes (before asking the user, say).
    void rollback();
    bool isOpen() const { return m_open; }

private:
    bool run(const char* sql, QString* error);

    const Connection& m_db;
    TransactionKind m_kind;
    bool m_open = false;
};

// The same for the code that writes through a QSqlDatabase connection.
class QueryTransaction {
public:
    explicit QueryTransaction(const QSqlDatabase& db, TransactionKind kind = TransactionKind::Write)
        : m_db(db), m_kind(kind)
    {
    }
    ~QueryTransaction();
    QueryTransaction(const QueryTransaction&) = delete;
    QueryTransaction& operator=(const QueryTransaction&) = delete;
    QueryTransaction(QueryTransaction&&) = delete;
    QueryTransaction& operator=(QueryTransaction&&) = delete;

    // False when the transaction cannot start or end; lastError() says why.
    bool begin();
    bool commit();
    void rollback();
    bool isOpen() const { return m_open; }
    QSqlError lastError() const { return m_error; }

private:
    bool run(const QString& sql);

    QSqlDatabase m_db;
    TransactionKind m_kind;
    QSqlError m_error;
    bool m_open = false;
};

} // namespace talvane::sqlite
