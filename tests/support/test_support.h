// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace talvane::test {

// A fresh temporary working directory for one test case; the previous one is restored after.
class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// Writes "blood.mdb" in the current directory with both tables and the given Blood rows, each
// row given as its date (other columns empty), through a connection of its own.
void createDatabase(const QStringList& dates = {});
// A Blood row to store: column -> value; a null QVariant stores NULL.
using Row = QMap<QString, QVariant>;
// Makes "blood.mdb" in `folder` the way the program makes one, holding `rows`; returns its path.
QString makeDatabase(const QString& folder, const QList<Row>& rows = {});
// Runs statements against "blood.mdb" in the current directory on a connection of its own.
void execSql(const QStringList& statements);
// "blood.mdb" for the result sheet: one record with values high, low, within range and no
// number, and two users, the first with a password hash that the sheet must never show.
void createPrintingDatabase();
// One column of a table in rowid order; NULL reads as "-".
QStringList storedColumn(const QString& table, const QString& column);
// One column of the result of a query.
QStringList queryColumn(const QString& statement, int column = 0);

// The kinds of names that are not regular files: "pipe", "socket", "link to /dev/zero",
// "link to a pipe". Makes one at `path`; false when the system refuses.
bool makeSpecialFile(const QString& kind, const QString& path);
QStringList specialFileKinds();

// SHA-256 of a file's bytes; empty when it cannot be read.
QByteArray fileDigest(const QString& path);
// A file's bytes; empty when it cannot be read.
QByteArray fileContents(const QString& path);

// Changes a command (`program` with `arguments`) so that the files it writes cannot grow past
// `fileLimitKb` kilobytes, as on a full disk (bash's ulimit -f); nothing when it is 0.
void limitFileSize(QString* program, QStringList* arguments, int fileLimitKb);

// Ends the test program with a message when the scope is not left within `seconds`: a call that
// blocks fails the test instead of holding up the run.
class HangGuard {
public:
    HangGuard(int seconds, const char* what);
    ~HangGuard();

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_left = false;
    std::thread m_watch;
};

} // namespace talvane::test
