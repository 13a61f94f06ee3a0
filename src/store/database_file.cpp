#include "database_file.h"

#include "table_schema.h"
#include "text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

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

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Checks that an existing file is a SQLite database without writing to it.
QString checkHeader(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("フォルダであり、データベースファイルではありません");
    const FileBytes file = readRegularFile(path, 16);
    if (file.status != FileBytes::Status::Ok)
        return file.error.isEmpty() ? QStringLiteral("ファイルがありません") : file.error;
    const QByteArray& header = file.data;
    if (header.isEmpty())
        return QStringLiteral("ファイルが空です。データベースファイルではありません");
    if (header != QByteArray("SQLite format 3\0", 16))
        return QStringLiteral("データベースファイルではありません");
    return {};
}

QString queryError(const QSqlQuery& query)
{
    const QString text = query.lastError().text();
    return text.isEmpty() ? QStringLiteral("データベースを読み取れません") : text;
}

QString createTables(QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!db.transaction())
        return db.lastError().text();
    const QStringList statements{
        schema::createStatement(QString::fromLatin1(schema::kBloodTable)),
        schema::createStatement(QString::fromLatin1(schema::kPassTable)),
        QStringLiteral("PRAGMA application_id = %1").arg(schema::kApplicationId),
        QStringLiteral("PRAGMA user_version = %1").arg(schema::kUserVersion),
    };
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            const QString error = queryError(query);
            db.rollback();
            return error;
        }
    }
    if (!db.commit())
        return db.lastError().text();
    return {};
}

// Creates a new, complete database at `path`: it is built under a temporary name beside it and
// then linked into place, so that a crash while creating never leaves a half-made file under the
// real name, and a file that appeared meanwhile is never replaced. Readable and writable by its
// owner only.
QString createNewFile(const QString& path)
{
    const QString temporary = QStringLiteral("%1.new-%2").arg(path).arg(::getpid());
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    const int fd = ::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return QStringLiteral("ファイルを作成できません（%1）").arg(systemError(errno));
    ::close(fd);
    QString error;
    const QString connection = QStringLiteral("talvane-create-%1").arg(::getpid());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(temporary);
        if (!db.open())
            error = db.lastError().text();
        else
            error = createTables(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (error.isEmpty() && ::link(nativeTemporary.constData(), QFile::encodeName(path).constData()) != 0 &&
        errno != EEXIST)
        error = QStringLiteral("ファイルを作成できません（%1）").arg(systemError(errno));
    ::unlink(nativeTemporary.constData());
    if (error.isEmpty()) {
        // Make the new name itself durable.
        const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return error;
}

// Reads the file's identity; fails for files that SQLite cannot read or that belong to
// another program.
QString checkIdentity(QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA application_id")) || !query.next())
        return queryError(query);
    const int applicationId = query.value(0).toInt();
    if (applicationId != 0 && applicationId != schema::kApplicationId)
        return QStringLiteral("別のプログラムのデータベースファイルです");
    return {};
}

} // namespace

QString DatabaseFile::messageFor(const QString& path, const QString& cause)
{
    return QStringLiteral("データベースファイル \"%1\" を開けません。\n%2").arg(path, cause);
}

DatabaseFile::Handle DatabaseFile::acquire()
{
    Handle handle;
    // getcwd() directly: QDir falls back to another folder when the working directory was removed.
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) {
        handle.path = QString::fromLatin1(kFileName);
        handle.error =
            QStringLiteral("作業フォルダを開けません（%1）").arg(systemError(errno));
        return handle;
    }
    handle.path = QDir(QFile::decodeName(cwd)).absoluteFilePath(QString::fromLatin1(kFileName));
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
    if (handle.error.isEmpty() && !QFileInfo::exists(handle.path) && !QFileInfo(handle.path).isSymLink())
        handle.error = createNewFile(handle.path);
    if (handle.error.isEmpty())
        handle.error = checkHeader(handle.path);
    if (!handle.error.isEmpty())
        return handle;

    const QFileInfo info(handle.path);
    const bool writable = info.isWritable() && QFileInfo(info.absolutePath()).isWritable();
    static int serial = 0;
    const QString connection = QStringLiteral("talvane-db-%1").arg(++serial);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
        if (writable) {
            db.setDatabaseName(handle.path);
        } else {
            // Read-only: leave no "-wal"/"-shm" files behind. Without a write-ahead log beside
            // it the file is complete and nobody is writing it, so it is read as immutable
            // (no lock files at all); with one, a writer is at work and the reader joins its
            // log read-only.
            QUrl uri = QUrl::fromLocalFile(handle.path);
            uri.setQuery(QFileInfo::exists(handle.path + QStringLiteral("-wal"))
                             ? QStringLiteral("mode=ro")
                             : QStringLiteral("mode=ro&immutable=1"));
            db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
            options += QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
        }
        db.setConnectOptions(options);
        if (!db.open()) {
            handle.error = db.lastError().text();
        } else {
            handle.error = checkIdentity(db);
            for (const char* table : {schema::kBloodTable, schema::kPassTable}) {
                if (handle.error.isEmpty())
                    handle.error = checkTable(db, QString::fromLatin1(table));
            }
        }
        if (handle.error.isEmpty() && writable) {
            // Durable stores: each committed save survives a crash or power loss.
            QSqlQuery pragma(db);
            if (!pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL")) ||
                !pragma.exec(QStringLiteral("PRAGMA synchronous = FULL")))
                handle.error = queryError(pragma);
        }
        if (handle.error.isEmpty()) {
            handle.db = db;
        } else {
            db.close();
        }
    }
    if (!handle.error.isEmpty()) {
        QSqlDatabase::removeDatabase(connection);
        if (!QFileInfo(info.absolutePath()).isWritable())
            handle.error = QStringLiteral("フォルダ \"%1\" に書き込めないため、開けません（%2）")
                               .arg(info.absolutePath(), handle.error);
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
    return RowSet{set->rowIds, set->generation};
}

quint64 DatabaseFile::publishRowSet(const QString& path, const QString& table,
                                    qint64 dataVersion, const QList<qint64>& rowIds)
{
    auto file = openFiles().find(path);
    if (file == openFiles().end())
        return 0;
    const quint64 generation = nextGeneration();
    file->rowSets.insert(table, SharedRowSet{rowIds, dataVersion, generation});
    return generation;
}

quint64 DatabaseFile::updateRowSet(const QString& path, const QString& table, quint64 generation,
                                   const QList<qint64>& rowIds)
{
    auto file = openFiles().find(path);
    if (file == openFiles().end())
        return 0;
    auto set = file->rowSets.find(table);
    if (set == file->rowSets.end())
        return 0;
    if (generation == 0 || set->generation != generation) {
        file->rowSets.erase(set);
        return 0;
    }
    set->rowIds = rowIds;
    set->generation = nextGeneration();
    return set->generation;
}

QString DatabaseFile::checkTable(const QSqlDatabase& db, const QString& table)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(schema::quoted(table))))
        return queryError(query);
    QStringList present;
    while (query.next())
        present << query.value(1).toString();
    if (present.isEmpty())
        return QStringLiteral("テーブル \"%1\" がありません").arg(table);
    for (const QString& column : schema::columnsOf(table)) {
        if (!present.contains(column))
            return QStringLiteral("テーブル \"%1\" に列 \"%2\" がありません").arg(table, column);
    }
    return {};
}

} // namespace talvane
