// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace talvane {

// The database file "blood.mdb" in the current working directory, shared by every cursor of the
// process: the first cursor to open it opens (or, when the file is missing, creates) it, the last
// one to close it releases it. Each acquire() must be matched by one release().
class DatabaseFile {
public:
    static constexpr const char* kFileName = "blood.mdb";

    struct Handle {
        QSqlDatabase db; // valid only when error is empty
        QString path;    // absolute path of the file
        QString error;   // why the file cannot be used, for the user; empty on success
        bool readOnly = false;
    };

    // Opens the file of the current working directory. A file that exists is never overwritten
    // or truncated: when it is not a database of this program (not SQLite, another program's,
    // from a newer version, a table or column missing), the handle carries the reason. A file
    // from an older version is upgraded first (a copy of it is kept beside it).
    static Handle acquire();
    static void release(const QString& path);

    // The rowids of a table, in stored order, as the cursors of this program last saw them.
    // A row set stays valid while only cursors that follow it change the table; a change by
    // another program (SQLite's data_version) or by a cursor out of step drops it.
    struct RowSet {
        QList<qint64> rowIds;
        quint64 generation = 0;
    };
    // A copy of the current row set of `table`, or nothing when there is none that is current.
    static std::optional<RowSet> rowSet(const QString& path, const QString& table,
                                        const QSqlDatabase& db);
    // SQLite's data_version of the connection: it changes when another connection commits.
    static qint64 dataVersion(const QSqlDatabase& db);
    // Records a row set read after `dataVersion` was taken; returns its generation. When
    // `readSince` is given (the generation current when the read began), a row set recorded
    // meanwhile may be newer than this one: then nothing is recorded and 0 returned.
    static quint64 publishRowSet(const QString& path, const QString& table, qint64 dataVersion,
                                 const QList<qint64>& rowIds,
                                 std::optional<quint64> readSince = std::nullopt);
    // The generation of the current row set of `table`, 0 when there is none.
    static quint64 rowSetGeneration(const QString& path, const QString& table);
    // After a cursor that follows `generation` appended a row or removed the one at `index`:
    // applies the same change to the shared row set in place (no copy, whatever its size) and
    // returns the new generation, or drops the row set and returns 0 when the cursor was out of
    // step.
    static quint64 appendToRowSet(const QString& path, const QString& table, quint64 generation,
                                  qint64 rowId);
    static quint64 removeFromRowSet(const QString& path, const QString& table, quint64 generation,
                                    qsizetype index);

    // Checks, reading only its first bytes, that the file at `path` is a SQLite database (not
    // missing, not a folder, pipe or device, not empty); false with the reason in `error`.
    static bool checkHeader(const QString& path, QString* error);

    // Whether the program may write the database at `path`: the file and its folder are
    // writable (SQLite writes its lock files and log beside it). Otherwise it is opened read-only.
    static bool isWritableAt(const QString& path);
    // The name under which SQLite opens the file at `path` read-only, leaving no "-wal"/"-shm"
    // files behind (a URI: open it with URI names allowed).
    static QString readOnlyName(const QString& path);

    // Whether this program committed a change to a database file since it started (or since
    // the last clearChanged()): the connections opened here report every write transaction;
    // work on connections of its own (an import, a restore) says so with noteChanged().
    static bool changedThisSession();
    static void noteChanged();
    static void clearChanged();

    // The message shown to the user for a file that cannot be used.
    static QString messageFor(const QString& path, const QString& cause);
};

} // namespace talvane
