// SPDX-License-Identifier: GPL-3.0-or-later
#include "durable_files.h"

#include "logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvane {

QString systemError(int err)
{
    // strerror_r: the texts are asked for on the threads of the "データ" menu as well.
    std::array<char, 256> buffer{};
    // With the GNU form of strerror_r used here, the text may be written into the buffer or be a
    // static string of the library, so it is taken from the returned pointer and not from the
    // buffer.
    return QString::fromLocal8Bit(strerror_r(err, buffer.data(), buffer.size()));
}

// Opening the folder itself and calling fsync on that descriptor flushes its entries; if the
// folder cannot be opened, nothing is synced and nothing is reported.
void syncFolder(const QString& folder)
{
    const int dir =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

namespace {

// Two stat results describe one file when both device and inode agree, whatever names lead to
// them.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes `path` when it is a regular file of the user's (a companion of a leftover).
void removeOwnFile(const QByteArray& path)
{
    // lstat does not follow links, so a link, a folder or another user's file under the name is
    // left in place.
    struct stat info {};
    if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == ::geteuid())
        ::unlink(path.constData());
}

} // namespace

bool makePrivateFolder(const QString& folder, QString* error)
{
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QByteArray native = QFile::encodeName(path);
    // Logs the cause, fills `error` (which must not be null) with the three parts, and returns
    // false, so every refusal below is a single return.
    const auto refuse = [error, &path](const QString& what, const QString& cause,
                                       const QString& advice) {
        qCInfo(lcStore) << "cannot make a private folder:" << what.arg(path) << cause;
        *error = QStringLiteral("%1\n詳細: %2\n%3").arg(what.arg(path), cause, advice);
        return false;
    };
    const QString moveIt = QStringLiteral("このプログラムが新しいフォルダを作れるように、"
                                          "それを別の名前に変えるか移してください。");
    // EEXIST is let through because an existing entry of that name is checked below. The mode may
    // be narrowed by the umask, but the fchmod further down restores exactly 0700.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return refuse(
            QStringLiteral("フォルダ \"%1\" を作成できません。"), systemError(errno),
            QStringLiteral("上のフォルダの書き込み権限と、ディスクの空きを確かめてください。"));
    struct stat link {};
    if (::lstat(native.constData(), &link) != 0)
        return refuse(QStringLiteral("フォルダ \"%1\" を開けません。"), systemError(errno),
                      QStringLiteral("フォルダの権限を確かめてください。"));
    // A symbolic link is followed only when it is the user's own.
    if (S_ISLNK(link.st_mode) && link.st_uid != ::geteuid())
        return refuse(
            QStringLiteral("\"%1\" は他のユーザーが作ったシンボリックリンクなので使いません。"),
            QStringLiteral("リンクの所有者はユーザー番号 %1 です").arg(link.st_uid), moveIt);
    // A name that was not a link gets O_NOFOLLOW: if a link is put there after the lstat, open
    // fails instead of following it. A link of the user's own is followed, and the folder it leads
    // to is checked through the descriptor.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC |
                                                  (S_ISLNK(link.st_mode) ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        if (errno == ENOTDIR)
            return refuse(QStringLiteral("\"%1\" はフォルダではありません。"),
                          QStringLiteral("同じ名前のファイルがあります"), moveIt);
        return refuse(QStringLiteral("フォルダ \"%1\" を開けません。"), systemError(errno),
                      QStringLiteral("フォルダの権限を確かめてください。"));
    }
    struct stat info {};
    // fstat on the open descriptor checks the folder actually opened, not whatever the name leads
    // to now.
    if (::fstat(fd, &info) != 0) {
        refuse(QStringLiteral("フォルダ \"%1\" を開けません。"), systemError(errno),
               QStringLiteral("フォルダの権限を確かめてください。"));
    } else if (info.st_uid != ::geteuid()) {
        refuse(QStringLiteral("フォルダ \"%1\" は他のユーザーのものなので使いません。"),
               QStringLiteral("フォルダの所有者はユーザー番号 %1 です").arg(info.st_uid), moveIt);
    } else if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        refuse(QStringLiteral("フォルダ \"%1\" を自分だけが読めるようにできません。"),
               systemError(errno), QStringLiteral("フォルダの権限を確かめてください。"));
    } else {
        ::close(fd);
        return true;
    }
    ::close(fd);
    return false;
}

int createLockedTemporary(QByteArray* pattern, int suffixLength)
{
    // After 100 names that were each lost before they could be checked, the call gives up with
    // EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The pattern is copied each time because mkostemps overwrites the X's in place, and a
        // retry needs them again.
        QByteArray name = *pattern;
        const int fd = ::mkostemps(name.data(), suffixLength, O_CLOEXEC); // created 0600
        if (fd < 0)
            return -1;
        // A program cleaning up may have taken the file for a leftover in the moment between
        // its creation and the lock; then the name is gone, and another one is made.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat held {};
        struct stat named {};
        // The file is kept only if the name still leads to the locked descriptor; otherwise it was
        // removed or replaced, so the descriptor is closed and a new name is tried.
        if (::fstat(fd, &held) == 0 && ::lstat(name.constData(), &named) == 0 &&
            sameFile(held, named)) {
            *pattern = name;
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

QStringList removeStaleTemporaries(const QString& folder, const QRegularExpression& pattern,
                                   const QStringList& companions)
{
    QStringList removed;
    const QDir dir(folder);
    // Hidden is needed because PrivateFile's temporaries start with a dot.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        if (!pattern.match(name).hasMatch()) {
            // A companion whose file is gone belongs to no write that is still going on.
            for (const QString& suffix : companions) {
                // For example, with the companion "-journal", ".x.ab12CD-journal" is removed when
                // ".x.ab12CD" is not in the listing.
                if (name.endsWith(suffix) &&
                    pattern.match(name.chopped(suffix.size())).hasMatch() &&
                    !names.contains(name.chopped(suffix.size()))) {
                    removeOwnFile(path);
                    removed << name;
                }
            }
            continue;
        }
        // O_NONBLOCK keeps a pipe of a matching name from blocking the open; O_NOFOLLOW makes a
        // link fail, so it is skipped.
        const int fd =
            ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        // Locked: a program is still writing it. Unlocked: its writer was killed.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.constData(), &named) == 0 &&
            sameFile(held, named) && ::unlink(path.constData()) == 0) {
            // Companions are removed only after their file was unlinked.
            for (const QString& suffix : companions)
                removeOwnFile(path + QFile::encodeName(suffix));
            removed << name;
        }
        ::close(fd);
    }
    if (!removed.isEmpty())
        syncFolder(folder);
    return removed;
}

// The temporary is made in the target's own folder, so the rename in commit() stays on one file
// system.
PrivateFile::PrivateFile(const QString& target)
    : m_target(QFileInfo(target).absoluteFilePath()),
      m_temporary(QFile::encodeName(QFileInfo(m_target).absolutePath() + QStringLiteral("/.") +
                                    QFileInfo(m_target).fileName() + QStringLiteral(".XXXXXX")))
{
    // A refused target leaves m_fd at -1, so isOpen() is false and commit() fails; error() then
    // returns the reason.
    m_refused = protectedFileReason(m_target);
    if (!m_refused.isEmpty())
        return;
    m_fd = createLockedTemporary(&m_temporary, 0);
    if (m_fd < 0) {
        m_errno = errno;
        return;
    }
    // Registering the temporary makes protectedFileReason() refuse it as the target of another
    // save while this one is being written.
    m_inProgress = std::make_unique<FileInProgress>(temporaryPath());
    // This runs after this object's own temporary is created and locked: it matches the pattern,
    // but the lock keeps it from being removed. The six alphanumerics match what mkostemps puts in
    // place of the X's.
    removeStaleTemporaries(
        QFileInfo(m_target).absolutePath(),
        QRegularExpression(QStringLiteral("^\\.%1\\.[A-Za-z0-9]{6}$")
                               .arg(QRegularExpression::escape(QFileInfo(m_target).fileName()))));
}

PrivateFile::~PrivateFile()
{
    // Removed while still locked: nobody takes it for a leftover in between.
    if (!m_committed && m_fd >= 0)
        ::unlink(m_temporary.constData());
    if (m_fd >= 0)
        ::close(m_fd);
}

bool PrivateFile::write(const char* data, size_t size)
{
    // Partial writes are continued from where they stopped; EINTR is retried.
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 counts as a full disk. The stored errno makes a later
            // commit() refuse.
            m_errno = n < 0 ? errno : ENOSPC;
            qCInfo(lcStore) << "cannot write" << m_target << systemError(m_errno);
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool PrivateFile::commit()
{
    // Any earlier write failure prevents the rename, so the old file under the target name stays.
    if (m_fd < 0 || m_errno != 0)
        return false;
    // The data is synced before the rename, so after a crash the final name never leads to
    // contents that were only partly written.
    if (::fsync(m_fd) != 0) {
        m_errno = errno;
        qCInfo(lcStore) << "cannot sync" << m_target << systemError(m_errno);
        return false;
    }
    // Checked again just before the rename: the target may have become a file of the database
    // (a link made meanwhile) while the contents were written.
    m_refused = protectedFileReason(m_target);
    if (!m_refused.isEmpty())
        return false;
    // Renamed while still locked, so that no cleanup takes it for a leftover.
    if (::rename(m_temporary.constData(), QFile::encodeName(m_target).constData()) != 0) {
        m_errno = errno;
        qCInfo(lcStore) << "cannot put" << m_target << "in place:" << systemError(m_errno);
        return false;
    }
    // Marked as committed so the destructor does not unlink the temporary name, which no longer
    // exists.
    m_committed = true;
    ::close(m_fd);
    m_fd = -1;
    // Makes the new directory entry itself survive a crash.
    syncFolder(QFileInfo(m_target).absolutePath());
    return true;
}

} // namespace talvane
