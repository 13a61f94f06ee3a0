// SPDX-License-Identifier: GPL-3.0-or-later
#include "backups.h"

#include "logging.h"
#include "raw_database.h"

#include "store/durable_files.h"

#include "store/clock.h"
#include "store/database_file.h"
#include "store/settings_file.h"
#include "store/sqlite_backup.h"
#include "store/table_schema.h"
#include "store/value_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace talvane::transfer {

namespace {

QString freeSpaceAdvice()
{
    return QStringLiteral("ディスクの空きを増やしてから、もう一度作成してください。");
}

QString damagedSourceAdvice()
{
    return QStringLiteral("データベースファイルが壊れているおそれがあります。"
                          "「バックアップから復元...」で前のバックアップに戻すことを"
                          "検討してください。");
}

// One sentence on what to do after a system call failed with `err`.
QString adviceFor(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return freeSpaceAdvice();
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("フォルダの書き込み権限を確かめるか、書き込めるフォルダを指定して"
                              "ください。");
    case ENOTDIR:
        return QStringLiteral("同じ名前のファイルを別の名前に変えるか、別のフォルダを指定して"
                              "ください。");
    default:
        return QStringLiteral("フォルダの場所と書き込み権限、ディスクの空きを確かめてから、"
                              "もう一度作成してください。");
    }
}

// The same after SQLite failed on `db`.
QString adviceForEngine(sqlite3* db)
{
    if (!db)
        return adviceFor(0);
    switch (sqlite::errorCode(db)) {
    case SQLITE_FULL:
        return freeSpaceAdvice();
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("記録を書き換えているプログラムが終わってから、もう一度作成して"
                              "ください。");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return adviceFor(EACCES);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return damagedSourceAdvice();
    case SQLITE_IOERR:
        return adviceFor(sqlite::systemErrno(db));
    default:
        return adviceFor(0);
    }
}

// The engine's text of a failure on `db`, with the system's when it gave one (a full disk).
QString engineCause(const QString& detail, sqlite3* db)
{
    const int err = sqlite::systemErrno(db);
    return err != 0 ? QStringLiteral("%1: %2").arg(detail, systemError(err)) : detail;
}

// A message of several lines ("...\n詳細: ...") as one line for the "詳細:" line of another.
QString oneLine(QString text)
{
    text.replace(QStringLiteral("\n詳細: "), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

// Creates `folder` and any missing folder above it, readable by their owner only. False with
// what failed in `what` and errno set.
bool makeFolder(const QString& folder, QString* what)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString path;
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            *what = QStringLiteral("フォルダ \"%1\" を作成できません。").arg(path);
            return false;
        }
    }
    struct stat info {};
    if (::stat(QFile::encodeName(absolute).constData(), &info) != 0) {
        *what = QStringLiteral("フォルダ \"%1\" を開けません。").arg(absolute);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        *what = QStringLiteral("\"%1\" はフォルダではありません。").arg(absolute);
        return false;
    }
    return true;
}

bool samePath(const QString& a, const QString& b)
{
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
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

// The lock that one program at a time holds on a folder while it changes its list of automatic
// backups and removes the oldest.
// Removes a temporary file (and its journal) and closes it when the scope ends; removed while
// still locked, so that no other program takes it for a leftover meanwhile.
class TemporaryCleanup {
public:
    TemporaryCleanup(QByteArray path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    ~TemporaryCleanup()
    {
        const QByteArray journal = m_path + "-journal";
        ::unlink(m_path.constData());
        ::unlink(journal.constData());
        ::close(m_fd);
    }
    TemporaryCleanup(const TemporaryCleanup&) = delete;
    TemporaryCleanup& operator=(const TemporaryCleanup&) = delete;
    TemporaryCleanup(TemporaryCleanup&&) = delete;
    TemporaryCleanup& operator=(TemporaryCleanup&&) = delete;

private:
    QByteArray m_path;
    int m_fd;
};

class FolderLock {
public:
    explicit FolderLock(const QString& folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    FolderLock(FolderLock&&) = delete;
    FolderLock& operator=(FolderLock&&) = delete;

private:
    int m_fd;
};

// One automatic backup as the program made it: its name, and the file's inode and size then. A
// file under the name that is not that file any more (replaced, rewritten) is not the program's.
struct Listed {
    QString name;
    quint64 inode = 0;
    qint64 size = -1;
};

bool stillListedFile(const QDir& dir, const Listed& listed)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(dir.filePath(listed.name)).constData(), &info) == 0 &&
           S_ISREG(info.st_mode) && static_cast<quint64>(info.st_ino) == listed.inode &&
           static_cast<qint64>(info.st_size) == listed.size;
}

QList<Listed> readList(const QDir& dir)
{
    QList<Listed> list;
    QFile file(dir.filePath(QString::fromLatin1(Backups::kAutomaticList)));
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
        return list;
    const QStringList lines = QString::fromUtf8(file.read(1 << 20)).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (line.startsWith(QLatin1Char('#')) || fields.size() != 3 ||
            fields.at(0).contains(QLatin1Char('/')))
            continue;
        bool inodeOk = false;
        bool sizeOk = false;
        const Listed listed{fields.at(0), fields.at(1).toULongLong(&inodeOk),
                            fields.at(2).toLongLong(&sizeOk)};
        if (inodeOk && sizeOk && !listed.name.isEmpty())
            list.append(listed);
    }
    return list;
}

bool writeList(const QDir& dir, const QList<Listed>& list)
{
    QByteArray bytes(
        "# Talvane: the automatic backups of this folder, oldest first. Only these are\n"
        "# removed when there are more than [backup] keep of talvane.ini.\n");
    for (const Listed& listed : list)
        bytes += listed.name.toUtf8() + '\t' + QByteArray::number(listed.inode) + '\t' +
                 QByteArray::number(listed.size) + '\n';
    PrivateFile file(dir.filePath(QString::fromLatin1(Backups::kAutomaticList)));
    return file.isOpen() && file.write(bytes.constData(), static_cast<size_t>(bytes.size())) &&
           file.commit();
}

// Adds `added` (a backup just made, or nothing) to the list of automatic backups of `folder`,
// forgets those that are gone or changed, and removes the oldest beyond `keep`.
QStringList updateAutomaticList(const QString& folder, const QString& added, int keep)
{
    const QDir dir(folder);
    FolderLock lock(folder);
    const QList<Listed> before = readList(dir);
    QList<Listed> list;
    for (const Listed& listed : before) {
        if (stillListedFile(dir, listed))
            list.append(listed);
    }
    struct stat info {};
    if (!added.isEmpty() && ::lstat(QFile::encodeName(added).constData(), &info) == 0)
        list.append({QFileInfo(added).fileName(), static_cast<quint64>(info.st_ino),
                     static_cast<qint64>(info.st_size)});
    QStringList removed;
    while (list.size() > std::clamp(keep, 1, Backups::kMaxKeep)) {
        const QString path = dir.filePath(list.first().name);
        if (::unlink(QFile::encodeName(path).constData()) != 0)
            break;
        removed << path;
        list.removeFirst();
    }
    if (!removed.isEmpty())
        syncFolder(folder);
    const bool changed = list.size() != before.size() || !added.isEmpty() || !removed.isEmpty();
    if (changed)
        writeList(dir, list);
    return removed;
}

} // namespace

QString Backups::folderFor(const QString& database)
{
    return QFileInfo(database).absoluteDir().filePath(QStringLiteral("backup"));
}

namespace {

// A backup's failure for the user: what failed, its cause on one line, and what to do.
Outcome failure(QString* error, const QString& what, const QString& cause, const QString& advice)
{
    qCInfo(lcTransfer) << "backup failed:" << what << oneLine(cause);
    *error = QStringLiteral("バックアップを作成できませんでした。\n%1\n詳細: %2\n%3")
                 .arg(what, oneLine(cause), advice);
    return Outcome::Failed;
}

// Opens the database to copy and checks it is one of this program's.
Outcome openSource(const QString& database, RawDatabase* source, QString* error)
{
    QString detail;
    if (!DatabaseFile::checkHeader(database, &detail))
        return failure(
            error, QStringLiteral("データベースファイル \"%1\" を読み取れません。").arg(database),
            detail,
            QStringLiteral("記録のあるフォルダで起動したか、ファイルの名前と権限を確かめて"
                           "ください。"));
    if (!source->openExisting(database, &detail))
        return failure(
            error, QStringLiteral("データベースファイル \"%1\" を開けません。").arg(database),
            detail, QStringLiteral("ファイルとフォルダの読み取り権限を確かめてください。"));
    if (!checkDatabase(*source, Integrity::Unchecked, &detail, true))
        return failure(
            error, QStringLiteral("データベースファイル \"%1\" に問題があります。").arg(database),
            detail, QStringLiteral("このプログラムの記録のファイルか確かめてください。"));
    return Outcome::Done;
}

// Makes the folder the backup goes to: the folder beside the database is the program's own,
// a folder the user names is theirs.
Outcome prepareFolder(const QString& database, const QString& folder, QString* error)
{
    QString detail;
    QString what;
    if (samePath(folder, Backups::folderFor(database))) {
        if (!makePrivateFolder(folder, &detail)) {
            qCInfo(lcTransfer) << "cannot make the backup folder:" << detail;
            *error = QStringLiteral("バックアップを作成できませんでした。\n") + detail;
            return Outcome::Failed;
        }
    } else if (!makeFolder(folder, &what)) {
        const int err = errno;
        return failure(error, what, systemError(err), adviceFor(err));
    }
    return Outcome::Done;
}

// A backup is one file on its own: no write-ahead log beside it. It carries this program's
// mark even when the file it copies was made by another tool.
bool finishCopy(RawDatabase& copy, QString* detail)
{
    const QByteArray mark = "PRAGMA application_id = " + QByteArray::number(schema::kApplicationId);
    return copy.exec("PRAGMA journal_mode = DELETE", detail) &&
           (copy.integer("PRAGMA application_id") != 0 || copy.exec(mark.constData(), detail));
}

std::function<void(const QString&)>& copyHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// What the check of a finished copy found.
enum class CopyState {
    Sound,
    Spoilt, // not what was written, or it could not be read back
    Damaged // what was written, and so the source's pages, but not well formed
};

// The copy as it is on the disk, closed: as long as what was written; well formed (every b-tree
// page taken apart, the rows in order: see Integrity::Walk); every page what was written into it
// (the source's pages of one moment, and the changes of finishCopy); and opened afresh, a
// database of this program with both tables and every column. The walk reads the copy through
// the layer, which compares each page it reads with what was written; the pages the walk did not
// read (the free list, the lock-byte page) are read back after it. When the writes were not whole
// pages, SQLite's integrity check of the copy stands in for the comparison.
CopyState checkCopy(sqlite::WrittenPages& written, const QString& path, QString* detail)
{
    RawDatabase copy;
    if (!written.comparable()) {
        qCInfo(lcTransfer) << "the copy was not written in whole pages: integrity check instead";
        return copy.openExisting(path, detail, true) && checkDatabase(copy, Integrity::Full, detail)
                   ? CopyState::Sound
                   : CopyState::Spoilt;
    }
    if (!written.lengthMatches(path, detail))
        return CopyState::Spoilt;
    written.compareReads();
    QString found;
    const bool opened = copy.openWritten(path, written.vfsName(), &found);
    const bool wellFormed = opened && checkDatabase(copy, Integrity::Walk, &found);
    copy.close();
    // A page that differs explains whatever else the walk found.
    if (!written.readsMatched(detail) || !written.matches(path, detail))
        return CopyState::Spoilt;
    if (wellFormed)
        return CopyState::Sound;
    *detail = found;
    return opened ? CopyState::Damaged : CopyState::Spoilt;
}

// Copies the open `source` into the empty file `temporaryPath` of folder `dir` and checks the
// copy. Closes `source`.
Outcome writeCopy(RawDatabase& source, const QString& database, const QString& temporaryPath,
                  const QString& dir, TaskControl* control, QString* error)
{
    QString detail;
    sqlite::WrittenPages written;
    RawDatabase copy;
    if (!copy.openNew(temporaryPath, &detail, written.vfsName()))
        return failure(error, QStringLiteral("フォルダ \"%1\" に書き込めません。").arg(dir), detail,
                       adviceForEngine(copy.handle()));
    // One read transaction on the source across every step: the copy is of one moment, and a
    // commit by another connection meanwhile (the windows, another copy of the program) does
    // not make the copy start over, as it would between steps that each read afresh.
    sqlite::Transaction reading(source.connection(), sqlite::TransactionKind::Read);
    bool read = reading.begin(&detail);
    if (read && source.integer("SELECT count(*) FROM sqlite_schema") < 0) {
        detail = source.engineError();
        read = false;
    }
    if (!read)
        return failure(
            error, QStringLiteral("データベースファイル \"%1\" を読み取れません。").arg(database),
            detail, adviceForEngine(source.handle()));
    bool cancelled = false;
    if (!copyPages(source, copy, control, &cancelled, &detail))
        return cancelled
                   ? Outcome::Cancelled
                   : failure(error, QStringLiteral("記録をバックアップにコピーできません。"),
                             engineCause(detail, copy.handle()), adviceForEngine(copy.handle()));
    reading.rollback(); // nothing was written: the read ends
    source.close();
    if (!finishCopy(copy, &detail))
        return failure(error, QStringLiteral("バックアップを仕上げられません。"), detail,
                       adviceForEngine(copy.handle()));
    copy.close();
    if (copyHook())
        copyHook()(temporaryPath);
    switch (checkCopy(written, temporaryPath, &detail)) {
    case CopyState::Sound:
        return Outcome::Done;
    case CopyState::Damaged:
        return failure(error,
                       QStringLiteral("データベースファイル \"%1\" が壊れています。").arg(database),
                       detail, damagedSourceAdvice());
    case CopyState::Spoilt:
        break;
    }
    return failure(
        error, QStringLiteral("書き込んだバックアップの確認に失敗しました。"), detail,
        QStringLiteral("ディスクの空きと状態を確かめてから、もう一度作成してください。"));
}

// Gives the finished copy `temporary` its name in `dir`, from the clock's time: a link, which
// never replaces a file that is there already. Within one second the names go on counting,
// never reusing a name that rotation freed.
Outcome linkUnderFreeName(const QByteArray& temporary, const QString& dir, Backups::Kind kind,
                          QString* file, QString* error)
{
    const QString stamp = clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = QStringLiteral("%1/blood-%2%3").arg(dir, stamp, suffixOf(kind));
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
        if (::link(temporary.constData(), QFile::encodeName(name).constData()) == 0) {
            *file = name;
            return Outcome::Done;
        }
        const int err = errno;
        if (err != EEXIST || n > first + 1000)
            return failure(error, QStringLiteral("\"%1\" を作成できません。").arg(name),
                           systemError(err), adviceFor(err));
    }
}

} // namespace

Outcome Backups::make(const QString& database, const QString& folder, Kind kind,
                      TaskControl* control, QString* file, QString* error)
{
    RawDatabase source;
    if (openSource(database, &source, error) != Outcome::Done ||
        prepareFolder(database, folder, error) != Outcome::Done)
        return Outcome::Failed;
    const QString dir = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    removeStaleTemporaries(dir,
                           QRegularExpression(QStringLiteral("^\\.blood-[A-Za-z0-9]{6}\\.tmp$")),
                           {QStringLiteral("-journal")});
    QByteArray temporary = QFile::encodeName(dir + QStringLiteral("/.blood-XXXXXX.tmp"));
    const int fd = createLockedTemporary(&temporary, 4);
    if (fd < 0) {
        const int err = errno;
        return failure(error, QStringLiteral("フォルダ \"%1\" に書き込めません。").arg(dir),
                       systemError(err), adviceFor(err));
    }
    const TemporaryCleanup cleanup(temporary, fd);
    const QString temporaryPath = QFile::decodeName(temporary);
    const FileInProgress writing(temporaryPath); // never the target of a save meanwhile
    const Outcome written = writeCopy(source, database, temporaryPath, dir, control, error);
    if (written != Outcome::Done)
        return written;
    if (::fsync(fd) != 0) {
        const int err = errno;
        return failure(error, QStringLiteral("バックアップをディスクに書き込めません。"),
                       systemError(err), adviceFor(err));
    }
    if (linkUnderFreeName(temporary, dir, kind, file, error) != Outcome::Done)
        return Outcome::Failed;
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
    updateAutomaticList(folder, *file, keep);
    return true;
}

void Backups::setCopyHook(std::function<void(const QString& copy)> spoil)
{
    copyHook() = std::move(spoil);
}

QStringList Backups::rotate(const QString& folder, int keep)
{
    return updateAutomaticList(folder, {}, keep);
}

int Backups::keepSetting(QString* problem)
{
    const SettingsFile settings = SettingsFile::readCurrent();
    const QString key = QStringLiteral("backup/keep");
    if (problem)
        problem->clear();
    if (!settings.contains(key))
        return kDefaultKeep;
    const QString text = settings.value(key);
    static const QRegularExpression digits(QStringLiteral("^\\+?[0-9]+$"));
    bool ok = false;
    const qlonglong keep = text.toLongLong(&ok);
    if (ok && keep >= 1 && keep <= kMaxKeep)
        return static_cast<int>(keep);
    const bool large = (ok && keep > kMaxKeep) || (!ok && digits.match(text).hasMatch());
    if (problem)
        *problem = QStringLiteral("設定ファイル \"%1\" の [backup] keep の値 \"%2\" は%3。"
                                  "1 から %4 までの整数にしてください。\n"
                                  "それまで自動バックアップは新しいものから %5 個を残します。")
                       .arg(settings.path(), excerpt(text),
                            large ? QStringLiteral("大きすぎます") : QStringLiteral("使えません"))
                       .arg(kMaxKeep)
                       .arg(large ? kMaxKeep : kDefaultKeep);
    return large ? kMaxKeep : kDefaultKeep;
}

} // namespace talvane::transfer
