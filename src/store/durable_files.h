#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include "protected_files.h"

#include <memory>

namespace talvane {

// Making what was written survive a crash or a power loss.

// The system's text for errno `err`, for messages.
QString systemError(int err);

// Makes the directory entries of `folder` durable (a file created, renamed or removed in it).
void syncFolder(const QString& folder);
// Makes a file's contents durable; false with the system's text in `error`.
bool syncFile(const QString& path, QString* error);

// A file written under a temporary name beside its final one (".<name>.XXXXXX", created
// readable and writable by its owner only) and given its final name by commit(), after it was
// made durable: a failed or abandoned write leaves no file behind, and a file already under the
// name stays as it was until then. Removed when the object goes away uncommitted.
class PrivateFile {
public:
    explicit PrivateFile(const QString& target);
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Where the contents go until commit(), for writers that take a path.
    QString temporaryPath() const { return QFile::decodeName(m_temporary); }
    // Appends bytes; false on a write error (a full disk).
    bool write(const char* data, size_t size);
    // Makes the file durable and renames it to its final name.
    bool commit();
    // Why the file could not be written: the system's text for the last failure, or why the
    // target may not be replaced (the database or a file of it; see protected_files.h).
    QString error() const { return m_refused.isEmpty() ? systemError(m_errno) : m_refused; }

private:
    QString m_target;
    QByteArray m_temporary;
    int m_fd = -1;
    int m_errno = 0;
    QString m_refused;
    bool m_committed = false;
    std::unique_ptr<FileInProgress> m_inProgress;
};

} // namespace talvane
