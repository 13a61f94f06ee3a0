#include "durable_files.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace talvane {

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

void syncFolder(const QString& folder)
{
    const int dir =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool syncFile(const QString& path, QString* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *error = systemError(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

PrivateFile::PrivateFile(const QString& target)
    : m_target(QFileInfo(target).absoluteFilePath()),
      m_temporary(QFile::encodeName(QFileInfo(m_target).absolutePath() + QStringLiteral("/.") +
                                    QFileInfo(m_target).fileName() + QStringLiteral(".XXXXXX")))
{
    m_refused = protectedFileReason(m_target);
    if (!m_refused.isEmpty())
        return;
    m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC); // created 0600
    if (m_fd < 0)
        m_errno = errno;
    else
        m_inProgress = std::make_unique<FileInProgress>(temporaryPath());
}

PrivateFile::~PrivateFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed)
        ::unlink(m_temporary.constData());
}

bool PrivateFile::write(const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_errno = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool PrivateFile::commit()
{
    if (m_fd < 0)
        return false;
    const bool synced = ::fsync(m_fd) == 0;
    if (!synced)
        m_errno = errno;
    if (::close(m_fd) != 0 && synced)
        m_errno = errno;
    m_fd = -1;
    if (m_errno != 0)
        return false;
    // Checked again just before the rename: the target may have become a file of the database
    // (a link made meanwhile) while the contents were written.
    m_refused = protectedFileReason(m_target);
    if (!m_refused.isEmpty())
        return false;
    if (::rename(m_temporary.constData(), QFile::encodeName(m_target).constData()) != 0) {
        m_errno = errno;
        return false;
    }
    m_committed = true;
    syncFolder(QFileInfo(m_target).absolutePath());
    return true;
}

} // namespace talvane
