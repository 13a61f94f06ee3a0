#include "access/form3_login.h"
#include "app/appearance.h"
#include "app/form_registry.h"
#include "app/message_box.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Fontconfig reads the whole system configuration and every font folder before the first window
// can paint; the program's own configuration lists only the fonts its windows use. It lies beside
// the program (build tree) or in its share folder (installed). A configuration chosen by the
// user (FONTCONFIG_FILE) is kept, and so is the system's when the fonts are not where expected.
void usePrivateFontConfiguration()
{
    if (qEnvironmentVariableIsSet("FONTCONFIG_FILE"))
        return;
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (program.isEmpty())
        return;
    const QDir folder = QFileInfo(program).dir();
    const QStringList candidates{folder.filePath(QStringLiteral("talvane-fonts.conf")),
                                 folder.filePath(QStringLiteral("../share/talvane/fonts.conf"))};
    const bool fontsThere =
        QFileInfo::exists(QStringLiteral("/usr/share/fonts/opentype/ipafont-gothic")) ||
        QFileInfo::exists(QStringLiteral("/usr/share/fonts/opentype/noto"));
    for (const QString& candidate : candidates) {
        if (fontsThere && QFileInfo::exists(candidate)) {
            qputenv("FONTCONFIG_FILE", QFile::encodeName(QDir::cleanPath(candidate)));
            return;
        }
    }
}

// Started from the desktop's launcher ("--user-data"): the records live in the user's data
// folder, $XDG_DATA_HOME/talvane (~/.local/share/talvane), made readable by its owner only on
// first use, with the sample item file copied there once. Started any other way, the program
// keeps its files in the working directory. Returns why the folder cannot be used, or nothing.
QString enterUserDataFolder(const QDir& programFolder)
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::home().filePath(QStringLiteral(".local/share"));
    const QString folder = QDir(base).filePath(QStringLiteral("talvane"));
    if (!QDir().mkpath(base))
        return QStringLiteral("フォルダ \"%1\" を作成できません").arg(base);
    if (!QFileInfo::exists(folder)) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("フォルダ \"%1\" を作成できません").arg(folder);
    }
    if (!QDir::setCurrent(folder))
        return QStringLiteral("フォルダ \"%1\" を開けません").arg(folder);
    const QString sample = programFolder.filePath(QStringLiteral("../share/talvane/bl.dat"));
    if (!QFileInfo::exists(QStringLiteral("bl.dat")) && QFileInfo::exists(sample))
        QFile::copy(sample, QStringLiteral("bl.dat"));
    return {};
}

} // namespace

int main(int argc, char* argv[])
{
    usePrivateFontConfiguration();
    QString dataFolderProblem;
    if (argc > 1 && qstrcmp(argv[1], "--user-data") == 0) {
        const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        dataFolderProblem = enterUserDataFolder(QFileInfo(program).dir());
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvane"));
    // The program ends when its last window goes away, however that window is closed.
    QApplication::setQuitOnLastWindowClosed(false);
    talvane::forms().setEndWhenNoWindowVisible(true);
    talvane::installAppearance();
    if (!dataFolderProblem.isEmpty())
        talvane::showMessage(
            nullptr,
            QStringLiteral("記録を置くフォルダを使えません。\n%1\n作業フォルダを使います。")
                .arg(dataFolderProblem),
            QStringLiteral("Talvane"));
    talvane::forms().show<talvane::Form3>();
    return QApplication::exec();
}
