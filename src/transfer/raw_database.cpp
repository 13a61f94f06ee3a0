#include "raw_database.h"

#include "store/database_file.h"
#include "store/schema_upgrades.h"
#include "store/sqlite_handles.h"
#include "store/table_schema.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <sqlite3.h>

#include <cstring>

namespace talvane::transfer {

RawDatabase::~RawDatabase()
{
    close();
}

void RawDatabase::close()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

QString RawDatabase::engineError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                : QStringLiteral("データベースが開かれていません");
}

bool RawDatabase::openExisting(const QString& path, QString* error, bool readOnly)
{
    close();
    const bool writable = !readOnly && DatabaseFile::isWritableAt(path);
    QByteArray name;
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    if (writable) {
        name = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())
                   .toString(QUrl::FullyEncoded)
                   .toUtf8();
        flags |= SQLITE_OPEN_READWRITE;
    } else {
        name = DatabaseFile::readOnlyName(path).toUtf8();
        flags |= SQLITE_OPEN_READONLY;
    }
    m_readOnly = !writable;
    if (sqlite3_open_v2(name.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        *error = engineError();
        close();
        return false;
    }
    sqlite3_busy_timeout(m_db, 5000);
    return true;
}

bool RawDatabase::openNew(const QString& path, QString* error)
{
    close();
    m_readOnly = false;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        *error = engineError();
        close();
        return false;
    }
    sqlite3_busy_timeout(m_db, 5000);
    return true;
}

bool RawDatabase::exec(const char* sql, QString* error)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = message ? QString::fromUtf8(message) : engineError();
    sqlite3_free(message);
    return false;
}

qint64 RawDatabase::integer(const char* sql, qint64 fallback)
{
    sqlite::Statement statement(m_db, QByteArray(sql));
    if (statement.isValid() && statement.step() == SQLITE_ROW)
        return statement.int64(0);
    return fallback;
}

WriteTransaction::~WriteTransaction()
{
    if (m_open)
        m_db.exec("ROLLBACK", nullptr);
}

bool WriteTransaction::begin(QString* error)
{
    m_open = m_db.exec("BEGIN IMMEDIATE", error);
    return m_open;
}

bool WriteTransaction::commit(QString* error)
{
    if (!m_db.exec("COMMIT", error))
        return false;
    m_open = false;
    return true;
}

namespace {

constexpr int kPagesPerStep = 1024;
constexpr int kBusyRetries = 200; // with 50 ms sleeps: ten seconds of a busy file

} // namespace

// Copies `source` into `destination` page by page, reporting progress; false with the engine's
// text in `error` (or with `cancelled` set) when it stops before the end. The destination's
// changes are one transaction: rolled back unless the copy is complete.
bool copyPages(RawDatabase& source, RawDatabase& destination, TaskControl* control, bool* cancelled,
               QString* error)
{
    *cancelled = false;
    sqlite3_backup* backup =
        sqlite3_backup_init(destination.handle(), "main", source.handle(), "main");
    if (!backup) {
        *error = destination.engineError();
        return false;
    }
    int rc = SQLITE_OK;
    int busy = 0;
    for (;;) {
        if (control && control->cancelled()) {
            *cancelled = true;
            break;
        }
        rc = sqlite3_backup_step(backup, kPagesPerStep);
        if (control) {
            const int total = sqlite3_backup_pagecount(backup);
            control->total = std::max(total, 1);
            control->report(total - sqlite3_backup_remaining(backup));
        }
        if (rc == SQLITE_DONE)
            break;
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (++busy > kBusyRetries)
                break;
            sqlite3_sleep(50);
        } else if (rc != SQLITE_OK) {
            break;
        }
    }
    const int finished = sqlite3_backup_finish(backup);
    if (*cancelled)
        return false;
    if (rc != SQLITE_DONE || finished != SQLITE_OK) {
        *error = rc == SQLITE_BUSY || rc == SQLITE_LOCKED
                     ? QStringLiteral("ファイルが他のプログラムに使われています")
                     : QString::fromUtf8(sqlite3_errstr(rc != SQLITE_DONE ? rc : finished)) +
                           QStringLiteral(" (") + destination.engineError() + QLatin1Char(')');
        return false;
    }
    return true;
}

namespace {

// Every column of `table` that the file has.
QStringList presentColumns(RawDatabase& db, const QString& table, bool* readable)
{
    sqlite::Statement statement(
        db.handle(), QStringLiteral("PRAGMA table_info(%1)").arg(schema::quoted(table)).toUtf8());
    QStringList present;
    int rc = statement.isValid() ? SQLITE_ROW : SQLITE_ERROR;
    while (statement.isValid() && (rc = statement.step()) == SQLITE_ROW)
        present << statement.text(1);
    *readable = rc == SQLITE_DONE;
    return present;
}

} // namespace

bool checkDatabase(RawDatabase& db, bool integrity, QString* error, bool acceptUnmarked)
{
    const QString damaged = QStringLiteral("ファイルが壊れています。");
    sqlite::Statement id(db.handle(), "PRAGMA application_id");
    if (!id.isValid() || id.step() != SQLITE_ROW) {
        *error = damaged + QStringLiteral("\n詳細: ") + db.engineError();
        return false;
    }
    if (id.int64(0) != schema::kApplicationId && !(acceptUnmarked && id.int64(0) == 0)) {
        *error = QStringLiteral("このプログラムのデータベースファイルではありません。");
        return false;
    }
    const qint64 version = db.integer("PRAGMA user_version");
    if (version > SchemaUpgrades::currentVersion()) {
        *error = QStringLiteral("新しいバージョンのプログラムで作られたファイルです（形式 %1、"
                                "このプログラムは形式 %2 まで）。")
                     .arg(version)
                     .arg(SchemaUpgrades::currentVersion());
        return false;
    }
    if (integrity) {
        sqlite::Statement check(db.handle(), "PRAGMA integrity_check(1)");
        const int rc = check.isValid() ? check.step() : SQLITE_ERROR;
        const char* result =
            rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(check.raw(), 0))
                             : nullptr;
        if (!result || std::strcmp(result, "ok") != 0) {
            *error = damaged + QStringLiteral("\n詳細: ") +
                     (result ? QString::fromUtf8(result) : db.engineError());
            return false;
        }
    }
    for (const char* table : {schema::kBloodTable, schema::kPassTable}) {
        bool readable = false;
        const QStringList present = presentColumns(db, QString::fromLatin1(table), &readable);
        if (!readable) {
            *error = damaged + QStringLiteral("\n詳細: ") + db.engineError();
            return false;
        }
        if (present.isEmpty()) {
            *error = QStringLiteral("テーブル \"%1\" がありません。").arg(QLatin1String(table));
            return false;
        }
        for (const QString& column : schema::columnsOf(QString::fromLatin1(table))) {
            if (!present.contains(column)) {
                *error = QStringLiteral("テーブル \"%1\" に列 \"%2\" がありません。")
                             .arg(QLatin1String(table), column);
                return false;
            }
        }
    }
    return true;
}

} // namespace talvane::transfer
