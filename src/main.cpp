#include "access/form3_login.h"
#include "app/appearance.h"
#include "app/form_registry.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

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

} // namespace

int main(int argc, char* argv[])
{
    usePrivateFontConfiguration();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvane"));
    // The program ends when its last window goes away, however that window is closed.
    QApplication::setQuitOnLastWindowClosed(false);
    talvane::forms().setEndWhenNoWindowVisible(true);
    talvane::installAppearance();
    talvane::forms().show<talvane::Form3>();
    return QApplication::exec();
}
