#pragma once

#include "transfer_task.h"

#include <QString>
#include <QStringList>

namespace talvane::transfer {

// Copies of "blood.mdb" made with SQLite's online backup interface: consistent while windows or
// another copy of the program hold the file open. Backups are written under a temporary name,
// checked (integrity and this program's tables), made durable and only then given their name;
// folders are created readable by their owner only, files likewise.
class Backups {
public:
    enum class Kind {
        Manual,       // "blood-<date>-<time>.mdb", kept until the user removes it
        Automatic,    // "blood-<date>-<time>-auto.mdb", the newest few kept
        BeforeRestore // "blood-<date>-<time>-before-restore.mdb"
    };

    static constexpr int kDefaultKeep = 10;

    // The folder "backup" beside the database.
    static QString folderFor(const QString& database);

    // Writes one checked backup of `database` into `folder` (created when missing); `file` gets
    // its path. On failure or when cancelled nothing is left under a backup's name.
    static Outcome make(const QString& database, const QString& folder, Kind kind,
                        TaskControl* control, QString* file, QString* error);

    // The automatic backup at the end of the program: made only when `changed`, then the
    // automatic backups beyond the newest `keep` are removed. True when nothing had to be done
    // or all went well; `file` gets the new backup's path.
    static bool makeAutomatic(const QString& database, int keep, QString* file, QString* error);

    // Removes the automatic backups of `folder` beyond the newest `keep`; returns those removed.
    static QStringList rotate(const QString& folder, int keep);

    // How many automatic backups to keep: the setting "backup/keep" of "talvane.ini", a positive
    // whole number, or kDefaultKeep.
    static int keepSetting();

    // Checks a backup chosen for a restore, touching nothing (see checkRestorable).
    static bool check(const QString& backup, QString* error);

    // Replaces the records of `database` by those of `backup` (see RestoreSource, which this
    // runs from start to end). Keep a backup of the database first; this does not.
    static Outcome restore(const QString& backup, const QString& database, TaskControl* control,
                           QString* error);
};

} // namespace talvane::transfer
