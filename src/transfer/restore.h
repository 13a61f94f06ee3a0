// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "transfer_task.h"

#include "store/analyte_catalogue.h"

#include <QByteArray>
#include <QString>

namespace talvane::transfer {

class RawDatabase;

// The added analytes and own ranges of a file to restore, as the catalogue reads them (rows it
// would not take are left out).
struct RestoredAnalytes {
    QList<Analyte> added;
    QHash<QString, OwnRange> own;
    QStringList codes() const;
};

// A backup chosen for a restore. prepare() copies the chosen file once, through one open
// connection, into a private file beside the database (".blood-restore-XXXXXX.tmp", readable by
// its owner only) and checks that copy; restoreInto() then reads only that copy. What was
// checked is what is restored, whatever happens to the chosen file meanwhile. The copy is
// removed when the object goes away; one left behind by a killed program is removed by the next
// restore.
//
// Only the records of the two tables, and the added analytes and own ranges that the backup's
// table "analytes" registers (with their columns of "Blood"), come over, into tables the
// program creates itself:
// nothing of the backup's schema (triggers, views, other tables, indexes, column types) reaches
// the database, and the restored records get row ids never used in the database before, so that
// another copy of the program still showing an old record finds it gone instead of writing into
// another record.
class RestoreSource {
public:
    explicit RestoreSource(const QString& database);
    ~RestoreSource();
    RestoreSource(const RestoreSource&) = delete;
    RestoreSource& operator=(const RestoreSource&) = delete;
    RestoreSource(RestoreSource&&) = delete;
    RestoreSource& operator=(RestoreSource&&) = delete;

    Outcome prepare(const QString& backup, TaskControl* control, QString* error);
    // Replaces the records of `database` in one transaction: other connections see the old
    // records or the new ones, never a mixture, and a crash or a full disk leaves the old ones.
    Outcome restoreInto(TaskControl* control, QString* error);

private:
    void removeCopy();
    // Attaches the private copy to `live`, read only, as "restored".
    bool attachCopy(RawDatabase& live, QString* detail) const;

    QString m_database;
    QByteArray m_copy;           // the private copy's path, empty until prepare()
    RestoredAnalytes m_analytes; // as read from the copy by prepare()
    int m_lock = -1;             // open on the copy, holding its lock, while it is in use
    bool m_ready = false;
};

// Whether an open file can be restored, touching nothing: a database of this program (see
// checkDatabase, with SQLite's integrity check) whose two tables are plain tables with every
// column of TEXT type and whose values are texts no longer than the records accept. `added` are
// the added analytes' columns of "Blood" that a restore would carry, checked the same way.
bool checkRestorable(RawDatabase& db, QString* error, const QStringList& added = {});

// Reads the added analytes and own ranges of the database file at `path`, read only, with the
// catalogue's checks; false with a message when the tables cannot be read.
bool readRestoredAnalytes(const QString& path, RestoredAnalytes* analytes, QString* error);

} // namespace talvane::transfer
