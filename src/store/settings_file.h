// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

namespace talvane {

// The program's settings file "talvane.ini" beside the database: lines "[group]" and
// "key=value", comments starting with ";" or "#". Read with the same rules as every text file
// from elsewhere (regular files only, encoding decided per file); the program never writes it.
class SettingsFile {
public:
    static constexpr const char* kFileName = "talvane.ini";
    static constexpr qint64 kMaxBytes = 64 * 1024;

    // Reads the file of the current working directory; a missing file has no values.
    static SettingsFile readCurrent();
    static SettingsFile read(const QString& path);

    // The value of "group/key", or `fallback` when absent.
    QString value(const QString& key, const QString& fallback = {}) const;
    // Whether the file sets "group/key" (perhaps to an empty text).
    bool contains(const QString& key) const { return m_values.contains(key); }
    // Why an existing file could not be used, for the user; empty otherwise.
    QString error() const { return m_error; }
    QString path() const { return m_path; }

private:
    QString m_path;
    QString m_error;
    QHash<QString, QString> m_values;
};

} // namespace talvane
