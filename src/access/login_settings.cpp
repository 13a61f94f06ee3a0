#include "login_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace talvane {

QString defaultLoginId()
{
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("talvane.ini"));
    if (!QFileInfo::exists(path))
        return QStringLiteral("74");
    const QSettings settings(path, QSettings::IniFormat);
    return settings.value(QStringLiteral("login/default_id"), QStringLiteral("74")).toString();
}

} // namespace talvane
