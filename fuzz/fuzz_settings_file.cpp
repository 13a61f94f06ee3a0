// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the settings reader ("talvane.ini") on arbitrary file contents.

#include "memory_file.h"

#include "store/settings_file.h"
#include "store/text_file.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static talvane::fuzz::MemoryFile file;
    file.write(data, size);
    const talvane::SettingsFile settings = talvane::SettingsFile::read(file.path());
    // A file that fits is refused exactly when its bytes are no text, and then says why.
    if (static_cast<qint64>(size) <= talvane::SettingsFile::kMaxBytes) {
        const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        check(settings.error().isEmpty() == talvane::decodeText(bytes).has_value());
    }
    // A refused file has no values; what the program asks for is there or falls back.
    const QString absent = QStringLiteral("\x01absent");
    for (const QString& key : {QStringLiteral("login/default_id"), QStringLiteral("backup/keep"),
                               QStringLiteral("default_id"), QStringLiteral("keep")}) {
        const QString value = settings.value(key, absent);
        check(settings.contains(key) == (value != absent));
        check(!settings.contains(key) || settings.error().isEmpty());
        // Values are trimmed lines: no line end stays in one.
        check(!value.contains(u'\n'));
    }
    return 0;
}
