#include "backups.h"

#include "raw_database.h"

#include "store/durable_files.h"

#include "store/database_file.h"
#include "store/settings_file.h"
#include "store/table_schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvane::transfer {

namespace {

constexpr int kPagesPerStep = 1024;
constexpr int kBusyRetries = 200; // with 50 ms sleeps: ten seconds of a busy file

// Creates `folder` and any missing folder above it, readable by their owner only.
bool makeFolder(const QString& folder, QString* error)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString path;
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            *error = QStringLiteral("フォルダ \"%1\" を作成できません（%2）")
                         .arg(path, systemError(errno));
            return false;
        }
    }
    if (!QFileInfo(absolute).isDir()) {
        *error = QStringLiteral("\"%1\" はフォルダではありません").arg(absolute);
        return false;
    }
    return true;
}

QString suffixOf(Backups::Kind kind)
{
    switch (kind) {
    case Backups::Kind::Automatic:
        return QStringLiteral("-auto");
    case Backups::Kind::BeforeRestore:
        return QStringLiteral("-before-restore");
    case Backups::Kind::Manual:
        break;
    }
    return {};
}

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

} // namespace

QString Backups::folderFor(const QString& database)
{
    return QFileInfo(database).absoluteDir().filePath(QStringLiteral("backup"));
}

Outcome Backups::make(const QString& database, const QString& folder, Kind kind,
                      TaskControl* control, QString* file, QString* error)
{
    const auto failed = [error](const QString& detail) {
        *error = QStringLiteral("バックアップを作成できませんでした。\n%1").arg(detail);
        return Outcome::Failed;
    };
    QString detail;
    if (!DatabaseFile::checkHeader(database, &detail))
        return failed(QStringLiteral("データベースファイル \"%1\": %2").arg(database, detail));
    RawDatabase source;
    if (!source.openExisting(database, &detail))
        return failed(QStringLiteral("\"%1\" を開けません。\n詳細: %2").arg(database, detail));
    if (!checkDatabase(source, false, &detail, true))
        return failed(QStringLiteral("\"%1\": %2").arg(database, detail));
    if (!makeFolder(folder, &detail))
        return failed(detail);

    const QString dir = QFileInfo(folder).absoluteFilePath();
    QByteArray temporary = QFile::encodeName(dir + QStringLiteral("/.blood-XXXXXX.tmp"));
    const int fd = ::mkostemps(temporary.data(), 4, O_CLOEXEC); // created 0600
    if (fd < 0)
        return failed(
            QStringLiteral("フォルダ \"%1\" に書き込めません（%2）").arg(dir, systemError(errno)));
    ::close(fd);
    const QString temporaryPath = QFile::decodeName(temporary);
    struct Cleanup {
        QByteArray path;
        ~Cleanup()
        {
            ::unlink(path.constData());
            ::unlink((path + "-journal").constData());
        }
    } cleanup{temporary};

    RawDatabase copy;
    if (!copy.openNew(temporaryPath, &detail))
        return failed(detail);
    bool cancelled = false;
    if (!copyPages(source, copy, control, &cancelled, &detail))
        return cancelled ? Outcome::Cancelled : failed(detail);
    source.close();
    // A backup is one file on its own: no write-ahead log beside it. It carries this program's
    // mark even when the file it copies was made by another tool.
    if (!copy.exec("PRAGMA journal_mode = DELETE", &detail))
        return failed(detail);
    if (copy.integer("PRAGMA application_id") == 0 &&
        !copy.exec(
            QByteArray("PRAGMA application_id = " + QByteArray::number(schema::kApplicationId))
                .constData(),
            &detail))
        return failed(detail);
    if (!checkDatabase(copy, true, &detail))
        return failed(
            QStringLiteral("書き込んだバックアップの確認に失敗しました。\n%1").arg(detail));
    copy.close();
    if (!syncFile(temporaryPath, &detail))
        return failed(detail);

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = QStringLiteral("%1/blood-%2%3").arg(dir, stamp, suffixOf(kind));
    // Within one second the names go on counting, never reusing a name that rotation freed
    // (that backup would then sort as the oldest).
    int first = 1;
    const QString prefix = QFileInfo(base).fileName();
    for (const QString& existing : QDir(dir).entryList({prefix + QStringLiteral("*.mdb")})) {
        const QString rest = existing.mid(prefix.size()).chopped(4);
        if (rest.isEmpty())
            first = std::max(first, 2);
        else if (rest.startsWith(QLatin1Char('-')) && rest.mid(1).toInt() > 0)
            first = std::max(first, rest.mid(1).toInt() + 1);
    }
    for (int n = first;; ++n) {
        const QString name =
            n == 1 ? base + QStringLiteral(".mdb") : QStringLiteral("%1-%2.mdb").arg(base).arg(n);
        // A link never replaces a file that is there already.
        if (::link(temporary.constData(), QFile::encodeName(name).constData()) == 0) {
            *file = name;
            break;
        }
        if (errno != EEXIST || n > first + 1000)
            return failed(
                QStringLiteral("\"%1\" を作成できません（%2）").arg(name, systemError(errno)));
    }
    syncFolder(dir);
    return Outcome::Done;
}

bool Backups::makeAutomatic(const QString& database, int keep, QString* file, QString* error)
{
    if (!DatabaseFile::changedThisSession() || !QFileInfo::exists(database))
        return true;
    const QString folder = folderFor(database);
    if (make(database, folder, Kind::Automatic, nullptr, file, error) != Outcome::Done)
        return false;
    DatabaseFile::clearChanged();
    rotate(folder, keep);
    return true;
}

QStringList Backups::rotate(const QString& folder, int keep)
{
    static const QRegularExpression automatic(
        QStringLiteral("^blood-(\\d{8}-\\d{6})-auto(?:-(\\d+))?\\.mdb$"));
    struct Found {
        QString stamp;
        int serial;
        QString name;
    };
    QList<Found> found;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = automatic.match(name);
        if (match.hasMatch())
            found.append({match.captured(1),
                          match.captured(2).isEmpty() ? 1 : match.captured(2).toInt(), name});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.serial > b.serial;
    });
    QStringList removed;
    for (qsizetype i = std::max(keep, 1); i < found.size(); ++i) {
        if (QFile::remove(dir.filePath(found.at(i).name)))
            removed << dir.filePath(found.at(i).name);
    }
    if (!removed.isEmpty())
        syncFolder(folder);
    return removed;
}

int Backups::keepSetting()
{
    bool ok = false;
    const int keep =
        SettingsFile::readCurrent().value(QStringLiteral("backup/keep")).trimmed().toInt(&ok);
    return ok && keep > 0 ? keep : kDefaultKeep;
}

} // namespace talvane::transfer
