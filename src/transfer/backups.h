// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "transfer_task.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace talvane::transfer {

// Copies of "blood.mdb" made with SQLite's online backup interface: consistent while windows or
// another copy of the program hold the file open or write to it. Backups are written under a
// temporary name (locked while it is written; the leftovers of a killed run are removed by the
// next one), checked (read back, the file is what was written and well formed, so a source
// damaged already is refused; opened afresh, it has this program's tables), made durable and only
// then given their name; files are readable by their owner only. The folder "backup" beside the
// database is the program's own: made or kept readable by its owner only, refused when it is
// someone else's. A folder the user names is used as it is (created readable by its owner only when
// missing).
class Backups {
public:
    enum class Kind {
        Manual,       // "blood-<date>-<time>.mdb", kept until the user removes it
        Automatic,    // "blood-<date>-<time>-auto.mdb", the newest few kept
        BeforeRestore // "blood-<date>-<time>-before-restore.mdb"
    };

    static constexpr int kDefaultKeep = 10;
    static constexpr int kMaxKeep = 1000;
    // The list of the automatic backups in "backup", oldest first: rotation removes only those.
    static constexpr const char* kAutomaticList = "automatic-backups.list";

    // The folder "backup" beside the database.
    static QString folderFor(const QString& database);

    // Writes one checked backup of `database` into `folder` (created when missing); `file` gets
    // its path. On failure or when cancelled nothing is left under a backup's name, and `error`
    // says what failed, "詳細: <cause>" and what to do. The copy is taken from one read
    // transaction: it shows the records of one moment, and writers committing meanwhile neither
    // wait for it nor make it start over.
    static Outcome make(const QString& database, const QString& folder, Kind kind,
                        TaskControl* control, QString* file, QString* error);

    // The automatic backup at the end of the program: made only when the records changed, added
    // to the list of automatic backups, then those beyond the newest `keep` are removed. True
    // when nothing had to be done or all went well; `file` gets the new backup's path.
    static bool makeAutomatic(const QString& database, int keep, QString* file, QString* error);

    // Removes the automatic backups of `folder` beyond the newest `keep` (at least one): only
    // files this program listed as its automatic backups when it made them and that are still
    // those files, oldest made first whatever their names say. Returns those removed.
    static QStringList rotate(const QString& folder, int keep);

    // How many automatic backups to keep: the setting "backup/keep" of "talvane.ini", a whole
    // number from 1 to kMaxKeep; kDefaultKeep when it is absent. A value that cannot be used is
    // described for the user in `problem` (what is kept meanwhile: kDefaultKeep, or kMaxKeep for
    // a larger number), which is empty otherwise.
    static int keepSetting(QString* problem = nullptr);

    // For tests: `spoil` runs on each finished copy (closed, still under its temporary name)
    // before it is checked, as a disk that does not keep what it was given would. Empty: none.
    static void setCopyHook(std::function<void(const QString& copy)> spoil);

    // Checks a backup chosen for a restore, touching nothing (see checkRestorable).
    static bool check(const QString& backup, QString* error);

    // Replaces the records of `database` by those of `backup` (see RestoreSource, which this
    // runs from start to end). Keep a backup of the database first; this does not.
    static Outcome restore(const QString& backup, const QString& database, TaskControl* control,
                           QString* error);
};

} // namespace talvane::transfer
