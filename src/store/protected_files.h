// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace talvane {

// Files that nothing the program saves may replace: the database of the working directory, the
// files SQLite keeps beside it (log, shared memory, journal) and the files the program is
// writing at the moment (a backup, an export). A save dialog lets the user pick any of them by
// any name, a link or another path to the same file included; replacing one would lose the
// records.

// Why a file cannot be written at `path`, for the user; empty when it may be. Existing files are
// compared by device and inode; the database's companion files also by name in its folder, as
// they may not exist yet.
QString protectedFileReason(const QString& path);

// Marks a file being written by the program (by its path, while it exists) until the object
// goes away.
class FileInProgress {
public:
    explicit FileInProgress(const QString& path);
    ~FileInProgress();
    FileInProgress(const FileInProgress&) = delete;
    FileInProgress& operator=(const FileInProgress&) = delete;
    FileInProgress(FileInProgress&&) = delete;
    FileInProgress& operator=(FileInProgress&&) = delete;

private:
    quint64 m_device = 0;
    quint64 m_inode = 0;
    bool m_marked = false;
};

} // namespace talvane
