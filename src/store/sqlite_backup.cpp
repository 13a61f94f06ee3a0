// SPDX-License-Identifier: GPL-3.0-or-later
#include "sqlite_backup.h"

#include "logging.h"
#include "sqlite_handles.h"

#include <sqlite3.h>

namespace talvane::sqlite {

PageCopy::PageCopy(sqlite3* destination, sqlite3* source)
    : m_backup(destination && source ? sqlite3_backup_init(destination, "main", source, "main")
                                     : nullptr)
{
    if (!m_backup)
        qCInfo(lcStore) << "cannot start a page copy:" << errorText(destination);
}

PageCopy::~PageCopy()
{
    finish();
}

int PageCopy::step(int pages)
{
    return sqlite3_backup_step(m_backup, pages);
}

int PageCopy::pageCount() const
{
    return sqlite3_backup_pagecount(m_backup);
}

int PageCopy::remaining() const
{
    return sqlite3_backup_remaining(m_backup);
}

int PageCopy::finish()
{
    if (!m_backup)
        return SQLITE_OK;
    const int rc = sqlite3_backup_finish(m_backup);
    m_backup = nullptr;
    if (rc != SQLITE_OK)
        qCInfo(lcStore) << "page copy failed:" << resultText(rc);
    return rc;
}

} // namespace talvane::sqlite
