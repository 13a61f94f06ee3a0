// SPDX-License-Identifier: GPL-3.0-or-later
#include "session_backups.h"

#include "backups.h"
#include "data_actions.h"

#include "app/message_box.h"
#include "store/clock.h"
#include "store/durable_files.h"
#include "store/settings_file.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace talvane::transfer {

namespace {

const QString kFailedKey = QStringLiteral("notice/backup_failed");
const QString kFailedAtKey = QStringLiteral("notice/backup_failed_at");
const QString kReportedKeepKey = QStringLiteral("reported/keep");

// What the next start has to show, and what it showed already.
struct State {
    QString failed;       // the message of an automatic backup that failed
    QString failedAt;     // when, "yyyy/MM/dd HH:mm"
    QString reportedKeep; // the message about "backup/keep" shown last
};

QString statePath()
{
    return QFileInfo(databasePath()).absoluteDir().filePath(QString::fromLatin1(kStateFileName));
}

// One line of the file holds one value: backslashes and line breaks are written as escapes.
QString escaped(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.remove(QLatin1Char('\r'));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString unescaped(const QString& text)
{
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size()) {
            ++i;
            plain += text.at(i) == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : text.at(i);
        } else {
            plain += text.at(i);
        }
    }
    return plain;
}

State readState()
{
    const SettingsFile file = SettingsFile::read(statePath());
    return {unescaped(file.value(kFailedKey)), unescaped(file.value(kFailedAtKey)),
            unescaped(file.value(kReportedKeepKey))};
}

bool writeState(const State& state, QString* error)
{
    if (state.failed.isEmpty() && state.reportedKeep.isEmpty()) {
        if (!QFileInfo::exists(statePath()) || QFile::remove(statePath()))
            return true;
        *error = QStringLiteral("\"%1\" を消せません").arg(statePath());
        return false;
    }
    QString text =
        QStringLiteral("; Talvane が次の起動時に知らせることを書いておくファイルです。\n");
    if (!state.failed.isEmpty())
        text += QStringLiteral("[notice]\nbackup_failed=%1\nbackup_failed_at=%2\n")
                    .arg(escaped(state.failed.left(4000)), escaped(state.failedAt));
    if (!state.reportedKeep.isEmpty())
        text += QStringLiteral("[reported]\nkeep=%1\n").arg(escaped(state.reportedKeep.left(4000)));
    const QByteArray bytes = text.toUtf8();
    PrivateFile file(statePath());
    if (file.isOpen() && file.write(bytes.constData(), static_cast<size_t>(bytes.size())) &&
        file.commit())
        return true;
    *error = QStringLiteral("\"%1\" に書き込めません（%2）").arg(statePath(), file.error());
    return false;
}

void say(const QString& text)
{
    const QByteArray line = (QStringLiteral("talvane: ") + text + QLatin1Char('\n')).toLocal8Bit();
    // When standard error is gone there is nobody left to tell: the result is not needed.
    static_cast<void>(std::fputs(line.constData(), stderr));
}

} // namespace

void backUpAtEnd()
{
    QString file;
    QString error;
    if (Backups::makeAutomatic(databasePath(), Backups::keepSetting(), &file, &error))
        return;
    say(error);
    State state = readState();
    state.failed = error;
    state.failedAt = clock::now().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
    QString problem;
    if (!writeState(state, &problem))
        say(problem);
}

void showBackupNotices(QWidget* parent)
{
    // The backup folder found open to others is closed to them before anything is restored
    // from it; one that is not the user's is told about when a backup is made.
    const QString folder = Backups::folderFor(databasePath());
    QString refusal;
    if (QFileInfo(folder).isDir() && makePrivateFolder(folder, &refusal))
        removeStaleTemporaries(
            folder, QRegularExpression(QStringLiteral("^\\.blood-[A-Za-z0-9]{6}\\.tmp$")),
            {QStringLiteral("-journal")});

    State state = readState();
    const State before = state;
    QStringList notices;
    if (!state.failed.isEmpty()) {
        QString what = state.failed;
        const QString lead = QStringLiteral("バックアップを作成できませんでした。\n");
        if (what.startsWith(lead))
            what = what.mid(lead.size());
        notices << QStringLiteral("%1 にプログラムを終えたとき、自動バックアップを作成できません"
                                  "でした。\n%2")
                       .arg(state.failedAt, what);
        state.failed.clear();
        state.failedAt.clear();
    }
    // A setting that cannot be used is told once; told again when it changes to another such
    // value, or after it was put right.
    QString problem;
    Backups::keepSetting(&problem);
    if (!problem.isEmpty() && problem != state.reportedKeep)
        notices << problem;
    state.reportedKeep = problem;
    for (const QString& notice : notices)
        showMessage(parent, notice, QStringLiteral("自動バックアップ"));
    QString error;
    if ((state.failed != before.failed || state.reportedKeep != before.reportedKeep) &&
        !writeState(state, &error))
        say(error);
}

} // namespace talvane::transfer
