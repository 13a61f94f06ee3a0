// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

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

// Remembers, page by page, a digest of what SQLite writes into one new database file, so that the
// file read back afterwards can be compared with it: a disk or file system that loses, damages or
// cuts short what it was given is found in one plain read of the file. The file is opened through
// the SQLite file layer named vfsName() (URI parameter "vfs"), which hands everything on to the
// default layer and watches the writes to the main database file (not to its journal or log).
// The layer is registered while this object lives: close the connections that use it first.
class WrittenPages {
public:
    WrittenPages();
    ~WrittenPages();
    WrittenPages(const WrittenPages&) = delete;
    WrittenPages& operator=(const WrittenPages&) = delete;
    WrittenPages(WrittenPages&&) = delete;
    WrittenPages& operator=(WrittenPages&&) = delete;

    // Empty when the layer could not be registered.
    QByteArray vfsName() const;
    // False when something else than whole pages of one size was written or cut off, or nothing
    // at all: then there is nothing to compare page by page.
    bool comparable() const;
    // From now on every whole page that SQLite reads from the file through the layer is compared
    // with what was written last at its place and counted as read back: a walk of the file (an
    // integrity check) then reads the file back once for both.
    void compareReads();
    // True when every page read through the layer since compareReads() was what was written.
    // Otherwise false with the first page in the file that differed, for the user, in `error`.
    bool readsMatched(QString* error) const;
    // True when the file at `path` is as long as what was written; otherwise false with the
    // difference, for the user, in `error`.
    bool lengthMatches(const QString& path, QString* error) const;
    // True when the file at `path` is as long as what was written and every page not read back
    // through the layer yet is what was written last at its place (zeros where nothing was): the
    // whole file when nothing was read back. Otherwise false with what differs, for the user, in
    // `error`. Reads nothing when the length differs.
    bool matches(const QString& path, QString* error) const;

    struct Layer; // the layer and what it remembered (public for the layer's functions)

private:
    bool lengthIs(qint64 size, QString* error) const;
    // Compares pages `first` up to (not including) `end` of the open file `fd`.
    bool compareRun(int fd, qint64 first, qint64 end, QString* error) const;

    std::unique_ptr<Layer> m_layer;
};

} // namespace talvane::sqlite
