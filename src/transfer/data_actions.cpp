// SPDX-License-Identifier: GPL-3.0-or-later
#include "data_actions.h"

#include "backups.h"
#include "csv_export.h"
#include "csv_import.h"
#include "long_task.h"
#include "restore.h"

#include "app/message_box.h"
#include "store/analyte_catalogue.h"
#include "store/clock.h"
#include "store/database_file.h"
#include "store/durable_files.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace talvane::transfer {

namespace {

const QString kExportTitle = QStringLiteral("CSVに書き出す");
const QString kImportTitle = QStringLiteral("CSVから読み込む");
const QString kBackupTitle = QStringLiteral("バックアップを作成");
const QString kRestoreTitle = QStringLiteral("バックアップから復元");

// "2、3、4 行目", or "2、3、…、11 行目など" when there are more than those listed.
QString lineList(const QList<int>& lines, qint64 count)
{
    QStringList texts;
    for (int line : lines)
        texts << QString::number(line);
    return texts.join(QStringLiteral("、")) + QStringLiteral(" 行目") +
           (count > lines.size() ? QStringLiteral("など") : QString());
}

} // namespace

QString databasePath()
{
    // Resolved against the process's current directory at each call, so changing the working
    // directory changes the file every action uses.
    return QDir::current().absoluteFilePath(QString::fromLatin1(DatabaseFile::kFileName));
}

QString writableDatabase(QWidget* parent, const QString& title)
{
    // Only a path that DatabaseFile::isWritableAt accepts is returned; the refusal message is
    // shown here, so callers just stop on an empty result.
    QString database = databasePath();
    if (DatabaseFile::isWritableAt(database))
        return database;
    showMessage(parent,
                QStringLiteral("データベースファイル \"%1\" は読み取り専用のため、読み込めません。")
                    .arg(database),
                title);
    return {};
}

void askAndExportCsv(QWidget* parent)
{
    // Export takes the path without writableDatabase's check.
    const QString database = databasePath();
    // The suggested file sits in the current directory, named "blood-" plus clock::today()
    // formatted as yyyyMMdd.
    const QString suggested = QDir::current().absoluteFilePath(
        QStringLiteral("blood-%1.csv").arg(clock::today().toString(QStringLiteral("yyyyMMdd"))));
    const QString target =
        askSaveFileName(parent, kExportTitle, suggested, QStringLiteral("CSV (*.csv)"));
    // An empty name ends the action without any message.
    if (target.isEmpty())
        return;
    QString error;
    qint64 rows = 0;
    // `error` and `rows` are filled on the worker thread by reference; they are read only after
    // runWithProgress has waited for the work's result.
    const Outcome outcome = runWithProgress(
        parent, kExportTitle, QStringLiteral("記録を書き出しています..."),
        [&](TaskControl& control) { return exportCsv(database, target, &control, &error, &rows); });
    // Only Done and Failed are reported; a cancelled export ends silently.
    if (outcome == Outcome::Done)
        showMessage(parent,
                    QStringLiteral("%1 件の記録を \"%2\" に書き出しました。").arg(rows).arg(target),
                    kExportTitle);
    else if (outcome == Outcome::Failed)
        showMessage(parent, QStringLiteral("書き出せませんでした。\n%1").arg(error), kExportTitle);
}

bool askAndImportCsv(QWidget* parent)
{
    const QString database = writableDatabase(parent, kImportTitle);
    if (database.isEmpty())
        return false;
    const QString source = askOpenFileName(parent, kImportTitle, QDir::currentPath(),
                                           QStringLiteral("CSV (*.csv);;すべてのファイル (*)"));
    if (source.isEmpty())
        return false;
    // One CsvImport lives across both background tasks: the record and duplicate counts read
    // between them come from load() and examine(), and import() later runs on the same object.
    CsvImport import;
    QString error;
    Outcome outcome =
        runWithProgress(parent, kImportTitle, QStringLiteral("ファイルを確かめています..."),
                        [&](TaskControl& control) {
                            // When load() fails, examine() is not run and `error` holds load()'s
                            // message.
                            if (!import.load(source, &error))
                                return Outcome::Failed;
                            return import.examine(database, &control, &error);
                        });
    if (outcome == Outcome::Failed)
        showMessage(parent, error, kImportTitle);
    // Cancelled falls through to here too, returning false without a message.
    if (outcome != Outcome::Done)
        return false;
    if (import.recordCount() == 0) {
        showMessage(parent, QStringLiteral("\"%1\" には読み込む記録がありません。").arg(source),
                    kImportTitle);
        return false;
    }
    bool skip = false;
    if (import.duplicateCount() > 0) {
        // Choice 0 "読み込まない" skips the duplicates, 1 "読み込む" imports them; 2 "中止" or any other
        // answer abandons the import before anything is written.
        const int choice = askChoice(
            parent,
            QStringLiteral("読み込む %1 件のうち %2 件は、同じ日付で同じ値の記録がすでにあります"
                           "（%3）。\nこの %2 件も読み込みますか？")
                .arg(import.recordCount())
                .arg(import.duplicateCount())
                .arg(lineList(import.duplicateLines(), import.duplicateCount())),
            kImportTitle,
            {QStringLiteral("読み込まない"), QStringLiteral("読み込む"), QStringLiteral("中止")});
        if (choice != 0 && choice != 1)
            return false;
        // `skip` stays false when the file has no duplicates, as this block is not entered.
        skip = choice == 0;
    }
    qint64 added = 0;
    outcome = runWithProgress(parent, kImportTitle, QStringLiteral("記録を読み込んでいます..."),
                              [&](TaskControl& control) {
                                  return import.import(database, skip, &control, &error, &added);
                              });
    if (outcome == Outcome::Failed) {
        showMessage(parent, error, kImportTitle);
        return false;
    }
    if (outcome == Outcome::Cancelled)
        return false;
    QString text = QStringLiteral("%1 件の記録を読み込みました。").arg(added);
    // The summary names the left-out records only when they were skipped, using the count
    // examine() found.
    if (skip)
        text += QStringLiteral("\n同じ記録がすでにある %1 件は読み込んでいません。")
                    .arg(import.duplicateCount());
    showMessage(parent, text, kImportTitle);
    // True only when `added` is positive.
    return added > 0;
}

void makeBackupNow(QWidget* parent)
{
    const QString database = databasePath();
    QString file;
    QString error;
    const Outcome outcome =
        runWithProgress(parent, kBackupTitle, QStringLiteral("バックアップを作成しています..."),
                        [&](TaskControl& control) {
                            // A Manual backup goes to Backups::folderFor(database); `file`
                            // receives the path shown in the success message.
                            return Backups::make(database, Backups::folderFor(database),
                                                 Backups::Kind::Manual, &control, &file, &error);
                        });
    if (outcome == Outcome::Done)
        showMessage(parent, QStringLiteral("バックアップを作成しました。\n%1").arg(file),
                    kBackupTitle);
    else if (outcome == Outcome::Failed)
        showMessage(parent, error, kBackupTitle);
}

bool askAndRestoreBackup(QWidget* parent)
{
    const QString database = databasePath();
    // Restore checks writability itself rather than through writableDatabase, so its refusal says
    // "復元できません".
    if (!DatabaseFile::isWritableAt(database)) {
        showMessage(
            parent,
            QStringLiteral("データベースファイル \"%1\" は読み取り専用のため、復元できません。")
                .arg(database),
            kRestoreTitle);
        return false;
    }
    const QString folder = Backups::folderFor(database);
    // The dialog opens in the backup folder only when it is the user's own, closed to others:
    // nobody else can have planted the file it offers.
    QString unusable;
    // When makePrivateFolder reports false the dialog starts in the working directory instead.
    const bool folderIsPrivate = makePrivateFolder(folder, &unusable);
    const QString backup =
        askOpenFileName(parent, kRestoreTitle, folderIsPrivate ? folder : QDir::currentPath(),
                        QStringLiteral("バックアップ (*.mdb);;すべてのファイル (*)"));
    if (backup.isEmpty())
        return false;
    // Comparing canonical paths also catches a link or a differently written path that leads to
    // the database in use.
    if (QFileInfo(backup).canonicalFilePath() == QFileInfo(database).canonicalFilePath()) {
        showMessage(parent,
                    QStringLiteral("\"%1\" は今使っているデータベースファイルです。").arg(backup),
                    kRestoreTitle);
        return false;
    }
    QString error;
    // The chosen file is copied once and checked; the restore reads that copy only.
    RestoreSource source(database);
    Outcome outcome = runWithProgress(
        parent, kRestoreTitle, QStringLiteral("バックアップを確かめています..."),
        [&](TaskControl& control) { return source.prepare(backup, &control, &error); });
    // Cancelling the check ends silently; any other failure tells the user the records were left
    // untouched.
    if (outcome == Outcome::Cancelled)
        return false;
    if (outcome != Outcome::Done) {
        showMessage(
            parent,
            QStringLiteral("\"%1\" からは復元できません。\n%2\n記録には手を加えていません。")
                .arg(backup, error),
            kRestoreTitle);
        return false;
    }
    // The user is asked only after the chosen file passed prepare(); any answer but Ok stops
    // before anything is written.
    if (showMessage(parent,
                    QStringLiteral("今の記録を \"%1\" の内容に置き換えます。\n"
                                   "今の記録は先にバックアップします。よろしいですか？")
                        .arg(backup),
                    kRestoreTitle, MessageButtons::OkCancel) != MessageAnswer::Ok)
        return false;
    QString kept;
    outcome = runWithProgress(
        parent, kRestoreTitle, QStringLiteral("今の記録をバックアップしています..."),
        [&](TaskControl& control) {
            // The current records are backed up into the same folder first; if that fails or is
            // cancelled, restoreInto() is never called. `kept` is the path named in the final
            // message.
            return Backups::make(database, folder, Backups::Kind::BeforeRestore, &control, &kept,
                                 &error);
        });
    if (outcome != Outcome::Done) {
        if (outcome == Outcome::Failed)
            showMessage(parent, error + QStringLiteral("\n復元はしていません。"), kRestoreTitle);
        return false;
    }
    outcome =
        runWithProgress(parent, kRestoreTitle, QStringLiteral("復元しています..."),
                        [&](TaskControl& control) { return source.restoreInto(&control, &error); });
    if (outcome == Outcome::Failed)
        showMessage(parent, error, kRestoreTitle);
    if (outcome != Outcome::Done)
        return false;
    // The restored file's added analytes and ranges are the program's from now on: open windows
    // follow through columnsChanged(). Read once this action has returned, as the windows go.
    QMetaObject::invokeMethod(
        &analytes(), [] { analytes().readProfile(); }, Qt::QueuedConnection);
    showMessage(parent,
                QStringLiteral("\"%1\" から復元しました。\n元の記録のバックアップ: %2\n"
                               "ログイン画面に戻ります。")
                    .arg(backup, kept),
                kRestoreTitle);
    // True tells the caller the records were replaced.
    return true;
}

} // namespace talvane::transfer
