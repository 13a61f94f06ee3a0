// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock.h"

#include <QMutex>
#include <QMutexLocker>

namespace talvane::clock {

namespace {

// Backups are named on a thread of their own, so the setting is read under a lock.
struct Setting {
    QMutex mutex;
    QDateTime fixed;
};

Setting& setting()
{
    static Setting value;
    return value;
}

} // namespace

QDateTime now()
{
    {
        const QMutexLocker lock(&setting().mutex);
        if (setting().fixed.isValid())
            return setting().fixed;
    }
    return QDateTime::currentDateTime();
}

QDate today()
{
    return now().date();
}

void setForTesting(const QDateTime& fixed)
{
    const QMutexLocker lock(&setting().mutex);
    setting().fixed = fixed;
}

} // namespace talvane::clock
