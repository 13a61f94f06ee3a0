// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_file.h"

#include "text_file.h"

#include <QDir>

namespace talvane {

SettingsFile SettingsFile::readCurrent()
{
    return read(QDir::current().absoluteFilePath(QString::fromLatin1(kFileName)));
}

SettingsFile SettingsFile::read(const QString& path)
{
    SettingsFile settings;
    settings.m_path = path;
    const TextFile file = readTextFile(path, kMaxBytes);
    if (file.status == TextFile::Status::Refused) {
        settings.m_error =
            QStringLiteral("設定ファイル \"%1\" を読み取れません。\n%2").arg(path, file.error);
        return settings;
    }
    QString group;
    for (QString line : file.text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        QString value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        const QString name =
            group.isEmpty() || group.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0
                ? key
                : group + QLatin1Char('/') + key;
        if (!settings.m_values.contains(name))
            settings.m_values.insert(name, value);
    }
    return settings;
}

QString SettingsFile::value(const QString& key, const QString& fallback) const
{
    return m_values.value(key, fallback);
}

} // namespace talvane
