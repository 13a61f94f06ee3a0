// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

struct sqlite3;
struct sqlite3_backup;

namespace talvane::sqlite {

// SQLite's online backup interface: copies the main database of one connection into another's,
// some pages at a time, while the source stays readable. Finished when the scope ends at the
// latest.
class PageCopy {
public:
    PageCopy(sqlite3* destination, sqlite3* source);
    ~PageCopy();
    PageCopy(const PageCopy&) = delete;
    PageCopy& operator=(const PageCopy&) = delete;
    PageCopy(PageCopy&&) = delete;
    PageCopy& operator=(PageCopy&&) = delete;

    // False when the copy could not start; the destination's error text says why.
    bool isValid() const { return m_backup != nullptr; }
    // Copies up to `pages` pages: SQLITE_OK (more to come), SQLITE_DONE, or an error code
    // (SQLITE_BUSY and SQLITE_LOCKED: try again later).
    int step(int pages);
    // The source's pages in all, and those not copied yet, as of the last step.
    int pageCount() const;
    int remaining() const;
    // Ends the copy: SQLITE_OK, or the error code of the copy's failure.
    int finish();

private:
    sqlite3_backup* m_backup = nullptr;
};

} // namespace talvane::sqlite
