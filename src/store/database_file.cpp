// SPDX-License-Identifier: GPL-3.0-or-later
#include "database_file.h"

#include "analyte_catalogue.h"
#include "clock.h"
#include "durable_files.h"
#include "logging.h"
#include "schema_upgrades.h"
#include "sqlite_handles.h"
#include "table_schema.h"
#include "text_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace talvane {

namespace {

struct SharedRowSet {
    QList<qint64> rowIds;
    qint64 dataVersion = 0;
    quint64 generation = 0;
};

struct OpenFile {
    QString connection;
    int users = 0;
    bool readOnly = false;
    QHash<QString, SharedRowSet> rowSets; // by table
};

// Whether a write transaction committed on the program's connections this session.
std::atomic<bool>& changedFlag()
{
    static std::atomic<bool> changed{false};
    return changed;
}

// Called by SQLite as a write transaction commits; returning 0 lets the commit go on.
int noteCommit(void* /*context*/)
{
    changedFlag() = true;
    return 0;
}

quint64 nextGeneration()
{
    static quint64 generation = 0;
    return ++generation;
}

} // namespace

qint64 DatabaseFile::dataVersion(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("PRAGMA data_version")) && query.next())
        return query.value(0).toLongLong();
    return -1;
}

namespace {

QHash<QString, OpenFile>& openFiles()
{
    static QHash<QString, OpenFile> files;
    return files;
}

QString queryError(const QSqlError& error)
{
    const QString text = error.text();
    return text.isEmpty() ? QStringLiteral("データベースを読み取れません") : text;
}

QString queryError(const QSqlQuery& query)
{
    return queryError(query.lastError());
}

bool createTables(QSqlDatabase& db, QString* error)
{
    sqlite::QueryTransaction transaction(db);
    if (!transaction.begin()) {
        *error = queryError(transaction.lastError());
        return false;
    }
    const QStringList statements{
        schema::createStatement(QString::fromLatin1(schema::kBloodTable)),
        schema::createStatement(QString::fromLatin1(schema::kPassTable)),
        schema::createRecordIdsStatement(),
        schema::createDateIndexStatement(),
        schema::createAnalytesStatement(),
        schema::createRangesStatement(),
        QStringLiteral("PRAGMA application_id = %1").arg(schema::kApplicationId),
        QStringLiteral("PRAGMA user_version = %1").arg(SchemaUpgrades::currentVersion()),
    };
    if (!sqlite::execAll(db, statements, error))
        return false;
    if (!transaction.commit()) {
        *error = queryError(transaction.lastError());
        return false;
    }
    return true;
}

// Creates a new, complete database at `path`: it is built under a temporary name beside it and
// then linked into place, so that a crash while creating never leaves a half-made file under the
// real name, and a file that appeared meanwhile is never replaced. Readable and writable by its
// owner only.
bool createNewFile(const QString& path, QString* error)
{
    const QString temporary = QStringLiteral("%1.new-%2").arg(path).arg(::getpid());
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    const int fd =
        ::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("ファイルを作成できません（%1）").arg(systemError(errno));
        return false;
    }
    ::close(fd);
    bool created = false;
    {
        sqlite::ScopedConnection connection(QStringLiteral("talvane-create-%1").arg(::getpid()),
                                            temporary);
        created = connection.open(error) && createTables(connection.db(), error);
    }
    if (created && ::link(nativeTemporary.constData(), QFile::encodeName(path).constData()) != 0 &&
        errno != EEXIST) {
        *error = QStringLiteral("ファイルを作成できません（%1）").arg(systemError(errno));
        created = false;
    }
    ::unlink(nativeTemporary.constData());
    if (created)
        syncFolder(QFileInfo(path).absolutePath());
    return created;
}

// Reads the file's identity; fails for files that SQLite cannot read, that belong to another
// program, or that come from a newer version of this one. `version` is the file's layout
// version (a file without one has the first layout).
bool checkIdentity(QSqlDatabase& db, int* version, QString* error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA application_id")) || !query.next()) {
        *error = queryError(query);
        return false;
    }
    const int applicationId = query.value(0).toInt();
    if (applicationId != 0 && applicationId != schema::kApplicationId) {
        *error = QStringLiteral("別のプログラムのデータベースファイルです");
        return false;
    }
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        *error = queryError(query);
        return false;
    }
    *version = std::max(query.value(0).toInt(), schema::kUserVersion);
    if (*version > SchemaUpgrades::currentVersion()) {
        *error = QStringLiteral("新しいバージョンのプログラムで作られたファイルです（形式 %1、"
                                "このプログラムは形式 %2 まで）。ファイルには手を加えていません。")
                     .arg(*version)
                     .arg(SchemaUpgrades::currentVersion());
        return false;
    }
    return true;
}

// Fails when `table` of an open file is missing or lacks a column.
bool checkTable(const QSqlDatabase& db, const QString& table, QString* error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(schema::quoted(table)))) {
        *error = queryError(query);
        return false;
    }
    QStringList present;
    while (query.next())
        present << query.value(1).toString();
    if (present.isEmpty()) {
        *error = QStringLiteral("テーブル \"%1\" がありません").arg(table);
        return false;
    }
    const QStringList columns = schema::columnsOf(table);
    const auto missing = std::ranges::find_if(
        columns, [&present](const QString& column) { return !present.contains(column); });
    if (missing != columns.end()) {
        *error = QStringLiteral("テーブル \"%1\" に列 \"%2\" がありません").arg(table, *missing);
        return false;
    }
    return true;
}

// Whether the file has the table or index `name` of `type`.
bool hasObject(QSqlDatabase& db, const QString& type, const char* name, bool* present,
               QString* error)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = ? AND name = ?"));
    query.addBindValue(type);
    query.addBindValue(QString::fromLatin1(name));
    if (!query.exec()) {
        *error = queryError(query);
        return false;
    }
    *present = query.next();
    return true;
}

// Files made before row ids were kept lack "record_ids", and files made before the records were
// searched by date lack the index by date: both are added (they leave the file readable by
// earlier versions of the program). Nothing is written when they are there.
bool ensureAdditions(QSqlDatabase& db, QString* error)
{
    bool ids = false;
    bool byDate = false;
    if (!hasObject(db, QStringLiteral("table"), schema::kRecordIdsTable, &ids, error) ||
        !hasObject(db, QStringLiteral("index"), schema::kDateIndex, &byDate, error))
        return false;
    QStringList statements;
    if (!ids)
        statements << schema::createRecordIdsStatement();
    if (!byDate)
        statements << schema::createDateIndexStatement();
    return statements.isEmpty() || sqlite::execAll(db, statements, error);
}

// Keeps a consistent copy of the file beside it before an upgrade, "<name>.v<version>-<time>",
// readable by its owner only. VACUUM INTO writes it from one read transaction.
bool keepCopy(QSqlDatabase& db, const QString& path, int version, QString* error)
{
    const QString copy = QStringLiteral("%1.v%2-%3")
                             .arg(path)
                             .arg(version)
                             .arg(clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QByteArray nativeCopy = QFile::encodeName(copy);
    const int fd = ::open(nativeCopy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("更新前の写しを作れません（%1）").arg(systemError(errno));
        return false;
    }
    ::close(fd);
    QSqlQuery query(db);
    query.prepare(QStringLiteral("VACUUM INTO ?"));
    query.addBindValue(copy);
    if (!query.exec()) {
        *error = QStringLiteral("更新前の写しを作れません（%1）").arg(queryError(query));
        ::unlink(nativeCopy.constData());
        return false;
    }
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

// Brings a file of an older layout to this program's: a copy is kept first, then every step
// newer than the file runs in one transaction, which also records the new version. Another copy
// of the program may have upgraded the file meanwhile: the version is read again inside the
// transaction.
bool upgrade(QSqlDatabase& db, const QString& path, int version, QString* error)
{
    if (!keepCopy(db, path, version, error))
        return false;
    sqlite::QueryTransaction transaction(db);
    if (!transaction.begin()) {
        *error = queryError(transaction.lastError());
        return false;
    }
    QSqlQuery query(db);
    bool done = query.exec(QStringLiteral("PRAGMA user_version")) && query.next();
    int now = done ? std::max(query.value(0).toInt(), schema::kUserVersion) : 0;
    if (!done)
        *error = queryError(query);
    query.finish();
    for (const UpgradeStep& step : SchemaUpgrades::steps()) {
        if (!done || step.version <= now)
            continue;
        done = step.apply(db, error);
        if (!done)
            *error = QStringLiteral("形式 %1 への更新（%2）に失敗しました。\n詳細: %3")
                         .arg(step.version)
                         .arg(step.description, *error);
        now = step.version;
    }
    done =
        done &&
        sqlite::execAll(
            db, {QStringLiteral("PRAGMA user_version = %1").arg(SchemaUpgrades::currentVersion())},
            error);
    if (done && !transaction.commit())
        *error = queryError(transaction.lastError());
    return done && !transaction.isOpen();
}

// The shared row set of `table` when the cursor that changed it followed `generation`; else the
// row set is dropped and nullptr returned.
SharedRowSet* followedRowSet(const QString& path, const QString& table, quint64 generation)
{
    auto file = openFiles().find(path);
    if (file == openFiles().end())
        return nullptr;
    auto set = file->rowSets.find(table);
    if (set == file->rowSets.end())
        return nullptr;
    if (generation == 0 || set->generation != generation) {
        file->rowSets.erase(set);
        return nullptr;
    }
    return &*set;
}

} // namespace

bool DatabaseFile::changedThisSession()
{
    return changedFlag();
}

void DatabaseFile::noteChanged()
{
    changedFlag() = true;
}

void DatabaseFile::clearChanged()
{
    changedFlag() = false;
}

bool DatabaseFile::isWritableAt(const QString& path)
{
    const QFileInfo info(path);
    return info.isWritable() && QFileInfo(info.absolutePath()).isWritable();
}

QString DatabaseFile::readOnlyName(const QString& path)
{
    // Without a write-ahead log beside it the file is complete and nobody is writing it, so it
    // is read as immutable (no lock files at all); with one, a writer is at work and the reader
    // joins its log read-only.
    QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    uri.setQuery(QFileInfo::exists(path + QStringLiteral("-wal"))
                     ? QStringLiteral("mode=ro")
                     : QStringLiteral("mode=ro&immutable=1"));
    return uri.toString(QUrl::FullyEncoded);
}

bool DatabaseFile::checkHeader(const QString& path, QString* error)
{
    if (QFileInfo(path).isDir()) {
        *error = QStringLiteral("フォルダであり、データベースファイルではありません");
        return false;
    }
    const FileBytes file = readRegularFile(path, 16);
    if (file.status != FileBytes::Status::Ok) {
        *error = file.error.isEmpty() ? QStringLiteral("ファイルがありません") : file.error;
        return false;
    }
    if (file.data.isEmpty()) {
        *error = QStringLiteral("ファイルが空です。データベースファイルではありません");
        return false;
    }
    if (file.data != QByteArray("SQLite format 3\0", 16)) {
        *error = QStringLiteral("データベースファイルではありません");
        return false;
    }
    return true;
}

QString DatabaseFile::messageFor(const QString& path, const QString& cause)
{
    return QStringLiteral("データベースファイル \"%1\" を開けません。\n%2").arg(path, cause);
}

namespace {

// Opens the named connection on the database file at `path` and makes it ready: ours, not
// newer, upgraded when older (when `writable`), both tables whole, durable stores. An invalid
// QSqlDatabase with the reason in `error` when the file cannot be used.
QSqlDatabase openConnection(const QString& connection, const QString& path, bool writable,
                            QString* error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
    if (writable) {
        db.setDatabaseName(path);
    } else {
        db.setDatabaseName(DatabaseFile::readOnlyName(path));
        options += QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
    }
    db.setConnectOptions(options);
    int version = 0;
    bool usable = db.open();
    if (!usable)
        *error = db.lastError().text();
    usable = usable && checkIdentity(db, &version, error);
    // Durable stores: each committed save survives a crash or power loss. Nothing is written
    // to a file before it is known to be ours, not newer, and (after any upgrade) whole.
    const QStringList durable{QStringLiteral("PRAGMA journal_mode = WAL"),
                              QStringLiteral("PRAGMA synchronous = FULL")};
    // A file that lacks a table or column is left exactly as it is: checked before any upgrade.
    for (const char* table : {schema::kBloodTable, schema::kPassTable})
        usable = usable && checkTable(db, QString::fromLatin1(table), error);
    if (usable && writable && version < SchemaUpgrades::currentVersion())
        usable = sqlite::execAll(db, durable, error) && upgrade(db, path, version, error);
    usable = usable && (!writable || sqlite::execAll(db, durable, error));
    usable = usable && (!writable || ensureAdditions(db, error));
    if (!usable) {
        db.close();
        return {};
    }
    if (sqlite3* raw = sqlite::connectionOf(db))
        sqlite::setCommitHook(raw, noteCommit, nullptr);
    return db;
}

} // namespace

DatabaseFile::Handle DatabaseFile::acquire()
{
    Handle handle;
    // getcwd() directly: QDir falls back to another folder when the working directory was removed.
    std::array<char, 4096> cwd{};
    if (!::getcwd(cwd.data(), cwd.size())) {
        handle.path = QString::fromLatin1(kFileName);
        handle.error = QStringLiteral("作業フォルダを開けません（%1）").arg(systemError(errno));
        return handle;
    }
    handle.path =
        QDir(QFile::decodeName(cwd.data())).absoluteFilePath(QString::fromLatin1(kFileName));
    auto& files = openFiles();
    if (auto it = files.find(handle.path); it != files.end()) {
        ++it->users;
        handle.db = QSqlDatabase::database(it->connection, false);
        handle.readOnly = it->readOnly;
        return handle;
    }

    // A pipe, socket or device under the name would block or mislead SQLite: refused before
    // anything opens it.
    handle.error = notRegularFileReason(handle.path);
    if (!handle.error.isEmpty())
        return handle;
    if (!QFileInfo::exists(handle.path) && !QFileInfo(handle.path).isSymLink() &&
        !createNewFile(handle.path, &handle.error))
        return handle;
    if (!checkHeader(handle.path, &handle.error))
        return handle;

    const QFileInfo info(handle.path);
    const bool writable = isWritableAt(handle.path);
    static int serial = 0;
    const QString connection = QStringLiteral("talvane-db-%1").arg(++serial);
    handle.db = openConnection(connection, handle.path, writable, &handle.error);
    if (!handle.db.isValid()) {
        QSqlDatabase::removeDatabase(connection);
        qCInfo(lcStore) << "cannot open the database file:" << handle.error;
        if (!QFileInfo(info.absolutePath()).isWritable())
            handle.error = QStringLiteral("フォルダ \"%1\" に書き込めないため、開けません（%2）")
                               .arg(info.absolutePath(), handle.error);
        return handle;
    }
    // The analytes the user added are columns of "Blood": every cursor opened on the file from
    // here on reads them.
    QString analyteError;
    if (!AnalyteCatalogue::current().load(handle.db, &analyteError)) {
        handle.error = QStringLiteral("追加項目の表を読み取れません（%1）").arg(analyteError);
        handle.db.close();
        handle.db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        return handle;
    }
    handle.readOnly = !writable;
    files.insert(handle.path, OpenFile{connection, 1, handle.readOnly, {}});
    return handle;
}

void DatabaseFile::release(const QString& path)
{
    auto& files = openFiles();
    auto it = files.find(path);
    if (it == files.end())
        return;
    if (--it->users > 0)
        return;
    const QString connection = it->connection;
    files.erase(it);
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

std::optional<DatabaseFile::RowSet> DatabaseFile::rowSet(const QString& path, const QString& table,
                                                         const QSqlDatabase& db)
{
    auto file = openFiles().find(path);
    if (file == openFiles().end())
        return std::nullopt;
    auto set = file->rowSets.find(table);
    if (set == file->rowSets.end())
        return std::nullopt;
    if (set->dataVersion != dataVersion(db)) {
        file->rowSets.erase(set);
        return std::nullopt;
    }
    // A copy of its own for the cursor: sharing the buffer would make the first change on
    // either side copy the whole list, on a save that the user waits for.
    return RowSet{QList<qint64>(set->rowIds.cbegin(), set->rowIds.cend()), set->generation};
}

quint64 DatabaseFile::publishRowSet(const QString& path, const QString& table, qint64 dataVersion,
                                    const QList<qint64>& rowIds, std::optional<quint64> readSince)
{
    auto file = openFiles().find(path);
    if (file == openFiles().end())
        return 0;
    if (readSince && rowSetGeneration(path, table) != *readSince)
        return 0;
    const quint64 generation = nextGeneration();
    // A list of its own, not sharing the cursor's buffer: both are then changed in place.
    file->rowSets.insert(table, SharedRowSet{QList<qint64>(rowIds.cbegin(), rowIds.cend()),
                                             dataVersion, generation});
    return generation;
}

quint64 DatabaseFile::rowSetGeneration(const QString& path, const QString& table)
{
    auto file = openFiles().find(path);
    if (file == openFiles().end())
        return 0;
    auto set = file->rowSets.find(table);
    return set == file->rowSets.end() ? 0 : set->generation;
}

quint64 DatabaseFile::appendToRowSet(const QString& path, const QString& table, quint64 generation,
                                     qint64 rowId)
{
    SharedRowSet* set = followedRowSet(path, table, generation);
    if (!set)
        return 0;
    set->rowIds.push_back(rowId);
    set->generation = nextGeneration();
    return set->generation;
}

quint64 DatabaseFile::removeFromRowSet(const QString& path, const QString& table,
                                       quint64 generation, qsizetype index)
{
    SharedRowSet* set = followedRowSet(path, table, generation);
    if (!set || index < 0 || index >= set->rowIds.size())
        return 0;
    set->rowIds.removeAt(index);
    set->generation = nextGeneration();
    return set->generation;
}

} // namespace talvane
