// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

class QRegularExpression;

#include "protected_files.h"

#include <memory>

namespace talvane {

// Making what was written survive a crash or a power loss.

// The system's text for errno `err`, for messages.
QString systemError(int err);

// Makes the directory entries of `folder` durable (a file created, renamed or removed in it).
void syncFolder(const QString& folder);

// Makes `folder` fit to hold health data as a folder of the program's own (the data folder, the
// "backup" folder beside the database). A missing one is created readable by its owner only. An
// existing one is used only when it is a folder owned by the user (a symbolic link only when the
// link and the folder it leads to are both the user's: another user could otherwise choose where
// the records go, or plant the files they are restored from) and loses the rights of everyone
// else (0700). False with a message for the user in `error`: what is wrong, "詳細: <cause>" and
// what to do.
bool makePrivateFolder(const QString& folder, QString* error);

// Creates a temporary file from `pattern` (mkostemps: "XXXXXX" followed by `suffixLength` fixed
// characters; the pattern receives the name), readable and writable by its owner only, and holds
// an exclusive lock (flock) on it for as long as the returned descriptor stays open: while it is
// being written, removeStaleTemporaries() leaves it alone. -1 with errno set on failure.
int createLockedTemporary(QByteArray* pattern, int suffixLength);

// Removes the leftovers of writes that were killed in `folder`: files whose whole name matches
// `pattern`, regular, owned by the user, that no running program holds locked (see
// createLockedTemporary), each with its `companions` (the name followed by one of those
// suffixes, such as SQLite's "-journal"). Returns the names removed.
QStringList removeStaleTemporaries(const QString& folder, const QRegularExpression& pattern,
                                   const QStringList& companions = {});

// A file written under a temporary name beside its final one (".<name>.XXXXXX", created
// readable and writable by its owner only, locked while it is written) and given its final name
// by commit(), after it was made durable: a failed or abandoned write leaves no file behind, and
// a file already under the name stays as it was until then. Removed when the object goes away
// uncommitted; the leftovers of a write to the same name that was killed are removed when the
// next one starts.
class PrivateFile {
public:
    explicit PrivateFile(const QString& target);
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;
    PrivateFile(PrivateFile&&) = delete;
    PrivateFile& operator=(PrivateFile&&) = delete;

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
