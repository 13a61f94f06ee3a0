// SPDX-License-Identifier: GPL-3.0-or-later
#include "password_hash.h"

#include <sodium.h>

#include <array>

namespace talvane::password {

namespace {

bool ready()
{
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

constexpr quint64 kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

} // namespace

QString hash(const QString& plain)
{
    if (!ready())
        return {};
    QByteArray bytes = plain.toUtf8();
    std::array<char, crypto_pwhash_STRBYTES> out{};
    const int rc = crypto_pwhash_str(out.data(), bytes.constData(),
                                     static_cast<quint64>(bytes.size()), kOpsLimit, kMemLimit);
    sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    if (rc != 0)
        return {};
    return QString::fromLatin1(out.data());
}

bool isHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2id$")) ||
           stored.startsWith(QLatin1String("$argon2i$"));
}

bool matches(const QString& stored, const QString& typed)
{
    if (stored.isEmpty())
        return false;
    if (!isHash(stored))
        return stored == typed;
    if (!ready())
        return false;
    const QByteArray hashed = stored.toLatin1();
    QByteArray bytes = typed.toUtf8();
    const bool ok = crypto_pwhash_str_verify(hashed.constData(), bytes.constData(),
                                             static_cast<quint64>(bytes.size())) == 0;
    sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return ok;
}

bool needsRehash(const QString& stored)
{
    if (!isHash(stored))
        return true;
    if (!ready())
        return false;
    return crypto_pwhash_str_needs_rehash(stored.toLatin1().constData(), kOpsLimit, kMemLimit) != 0;
}

} // namespace talvane::password
