// SPDX-License-Identifier: GPL-3.0-or-later
#include "protected_files.h"

#include "database_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace talvane {

namespace {

// Device and inode identify a file whatever path, link or hard link names it.
struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
};

// Guards inProgress(): files are written on the threads of the "データ" menu as well.
std::mutex& inProgressMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The list may hold the same identity twice; each FileInProgress removes only one entry.
QList<Identity>& inProgress()
{
    static QList<Identity> files;
    return files;
}

// stat follows links, so a link is compared by the file it leads to.
bool identityOf(const QString& path, Identity* identity)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    *identity = {info.st_dev, info.st_ino};
    return true;
}

const QStringList& companionSuffixes()
{
    // The empty suffix stands for the database file itself.
    static const QStringList suffixes{QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                      QStringLiteral("-journal")};
    return suffixes;
}

} // namespace

QString protectedFileReason(const QString& path)
{
    QString refused = QStringLiteral("\"%1\" は記録のデータベースファイル（またはその一部）です。"
                                     "別の名前を選んでください。")
                          .arg(path);
    // The database is looked up in the working directory current at the time of the call.
    const QString database =
        QDir::current().absoluteFilePath(QString::fromLatin1(DatabaseFile::kFileName));
    const QFileInfo target(path);
    Identity wanted{};
    const bool exists = identityOf(path, &wanted);
    // The same folder and one of the database's names, whether or not the file is there.
    Identity targetFolder{};
    Identity databaseFolder{};
    // The folders are compared by identity, so another path to the database's folder also counts
    // as that folder.
    if (identityOf(target.absolutePath(), &targetFolder) &&
        identityOf(QFileInfo(database).absolutePath(), &databaseFolder) &&
        targetFolder == databaseFolder) {
        for (const QString& suffix : companionSuffixes()) {
            if (target.fileName() == QString::fromLatin1(DatabaseFile::kFileName) + suffix)
                return refused;
        }
    }
    // A missing file under any other name cannot be one of the protected files.
    if (!exists)
        return {};
    for (const QString& suffix : companionSuffixes()) {
        Identity file{};
        if (identityOf(database + suffix, &file) && file == wanted)
            return refused;
    }
    const std::lock_guard lock(inProgressMutex());
    if (inProgress().contains(wanted))
        return QStringLiteral("\"%1\" は、このプログラムが今書き込んでいるファイルです。"
                              "別の名前を選んでください。")
            .arg(path);
    return {};
}

// A path that cannot be stat'ed is not marked, and the destructor then removes nothing.
FileInProgress::FileInProgress(const QString& path)
{
    Identity identity{};
    if (!identityOf(path, &identity))
        return;
    m_device = identity.device;
    m_inode = identity.inode;
    m_marked = true;
    const std::lock_guard lock(inProgressMutex());
    inProgress().append(identity);
}

FileInProgress::~FileInProgress()
{
    if (!m_marked)
        return;
    const std::lock_guard lock(inProgressMutex());
    inProgress().removeOne(Identity{static_cast<dev_t>(m_device), static_cast<ino_t>(m_inode)});
}

} // namespace talvane
