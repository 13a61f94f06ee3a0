// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace talvane::transfer {

// The work of the "データ" menu, on "blood.mdb" of the working directory: each action asks what it
// needs, runs with progress, and tells the user how it ended. Pending edits of the windows are
// the caller's to write first.

// "CSVに書き出す...": every record to a CSV file the user names.
void askAndExportCsv(QWidget* parent);
// "CSVから読み込む...": the records of a CSV file the user picks; true when records were added.
bool askAndImportCsv(QWidget* parent);
// "バックアップを作成...": a checked backup into "backup" beside the database.
void makeBackupNow(QWidget* parent);
// "バックアップから復元...": replaces the records by a backup the user picks, after checking it
// and backing up the current ones; true when the records were replaced.
bool askAndRestoreBackup(QWidget* parent);

// The database the actions work on.
QString databasePath();
// The database when it may be written; otherwise tells the user so under `title` and gives an
// empty text. For the actions that add records.
QString writableDatabase(QWidget* parent, const QString& title);

} // namespace talvane::transfer
