// SPDX-License-Identifier: GPL-3.0-or-later
#include "sqlite_backup.h"

#include "durable_files.h"
#include "logging.h"
#include "sqlite_handles.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

struct WrittenPages::Layer {
    sqlite3_vfs vfs{};
    sqlite3_vfs* root = nullptr;
    QByteArray name;
    bool registered = false;
    // What the main database file holds as written: its page size (from the first write), and a
    // digest of each page; the file is as long as the pages.
    qint64 pageSize = 0;
    quint64 zeros = 0; // the digest of a page of zeros: what a new file holds where nothing was
    std::vector<quint64> digests;
    bool wholePages = true;
    // Once the writing is done: which pages were read back through the layer, and the first of
    // them that was not what was written (-1: none).
    bool comparing = false;
    std::vector<bool> readBack;
    qint64 firstDiffering = -1;

    void written(const void* data, int amount, qint64 offset);
    void truncated(qint64 size);
    void read(const void* data, int amount, qint64 offset);
};

namespace {

constexpr qint64 kReadBytes = qint64{1} << 20;

// A page's digest, 64 bits, which damage of the page changes: always when the bytes changed lie
// within one aligned 8-byte word (every step below is a bijection of the state), otherwise all
// but surely (one chance in about 2^64 for damage unrelated to the mixing). Four independent lanes
// keep the processor's multipliers busy: it runs at several bytes a cycle, a small part of reading
// the page. Not a defence against someone who crafts a page: it finds what a disk or a file system
// spoils.
quint64 digest(const char* data, qint64 size)
{
    constexpr quint64 kOdd1 = 0x9E3779B185EBCA87ULL;
    constexpr quint64 kOdd2 = 0xC2B2AE3D27D4EB4FULL;
    std::array<quint64, 4> lanes{kOdd1, kOdd2, ~kOdd1, ~kOdd2};
    qint64 at = 0;
    for (; at + 32 <= size; at += 32) {
        for (size_t lane = 0; lane < lanes.size(); ++lane) {
            quint64 word = 0;
            std::memcpy(&word, data + at + static_cast<qint64>(lane * 8), sizeof word);
            lanes[lane] = std::rotl(lanes[lane] + word * kOdd2, 31) * kOdd1;
        }
    }
    auto mixed = static_cast<quint64>(size);
    for (const quint64 lane : lanes)
        mixed = std::rotl(mixed ^ lane, 27) * kOdd1 + kOdd2;
    for (; at < size; ++at)
        mixed = (mixed ^ static_cast<unsigned char>(data[at])) * kOdd1;
    mixed ^= mixed >> 33;
    mixed *= kOdd2;
    mixed ^= mixed >> 29;
    return mixed;
}

} // namespace

void WrittenPages::Layer::written(const void* data, int amount, qint64 offset)
{
    if (!wholePages)
        return;
    if (pageSize == 0) {
        pageSize = amount;
        const QByteArray zeroPage(pageSize, '\0');
        zeros = digest(zeroPage.constData(), pageSize);
    }
    if (amount != pageSize || offset % pageSize != 0) {
        wholePages = false;
        return;
    }
    const auto page = static_cast<size_t>(offset / pageSize);
    if (page >= digests.size())
        digests.resize(page + 1, zeros);
    digests[page] = digest(static_cast<const char*>(data), pageSize);
}

void WrittenPages::Layer::truncated(qint64 size)
{
    if (!wholePages || (size == 0 && pageSize == 0))
        return;
    if (pageSize == 0 || size % pageSize != 0) {
        wholePages = false;
        return;
    }
    digests.resize(static_cast<size_t>(size / pageSize), zeros);
}

void WrittenPages::Layer::read(const void* data, int amount, qint64 offset)
{
    // Only whole pages count: SQLite also reads parts of the header on its own.
    if (!comparing || amount != pageSize || offset % pageSize != 0)
        return;
    const auto page = static_cast<size_t>(offset / pageSize);
    const bool known = page < digests.size();
    if (known)
        readBack[page] = true;
    if (known && digest(static_cast<const char*>(data), pageSize) == digests[page])
        return;
    const auto at = static_cast<qint64>(page);
    if (firstDiffering < 0 || at < firstDiffering)
        firstDiffering = at;
}

namespace {

// A file opened through the layer: the default layer's file follows it in the same memory.
struct WatchedFile {
    sqlite3_file base;
    WrittenPages::Layer* layer; // the main database file's; nullptr for a journal or a log
    // NOLINTNEXTLINE(*-reinterpret-cast): SQLite's file objects are laid out by hand
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
// The default layer's file starts right after: as aligned as anything allocated.
static_assert(sizeof(WatchedFile) % alignof(std::max_align_t) == 0);

WatchedFile* watched(sqlite3_file* file)
{
    // NOLINTNEXTLINE(*-reinterpret-cast): the file SQLite hands back is the one the layer opened
    return reinterpret_cast<WatchedFile*>(file);
}

sqlite3_file* realOf(sqlite3_file* file)
{
    return watched(file)->real();
}

const sqlite3_io_methods& methodsOf(sqlite3_file* file)
{
    return *realOf(file)->pMethods;
}

int closeFile(sqlite3_file* file)
{
    return methodsOf(file).xClose(realOf(file));
}

int readFile(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset)
{
    const int rc = methodsOf(file).xRead(realOf(file), data, amount, offset);
    if (rc == SQLITE_OK && watched(file)->layer)
        watched(file)->layer->read(data, amount, offset);
    return rc;
}

int writeFile(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    const int rc = methodsOf(file).xWrite(realOf(file), data, amount, offset);
    if (rc == SQLITE_OK && watched(file)->layer)
        watched(file)->layer->written(data, amount, offset);
    return rc;
}

int truncateFile(sqlite3_file* file, sqlite3_int64 size)
{
    const int rc = methodsOf(file).xTruncate(realOf(file), size);
    if (rc == SQLITE_OK && watched(file)->layer)
        watched(file)->layer->truncated(size);
    return rc;
}

int syncFile(sqlite3_file* file, int flags)
{
    return methodsOf(file).xSync(realOf(file), flags);
}

int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return methodsOf(file).xFileSize(realOf(file), size);
}

int lockFile(sqlite3_file* file, int level)
{
    return methodsOf(file).xLock(realOf(file), level);
}

int unlockFile(sqlite3_file* file, int level)
{
    return methodsOf(file).xUnlock(realOf(file), level);
}

int checkReservedLock(sqlite3_file* file, int* reserved)
{
    return methodsOf(file).xCheckReservedLock(realOf(file), reserved);
}

int fileControl(sqlite3_file* file, int op, void* argument)
{
    return methodsOf(file).xFileControl(realOf(file), op, argument);
}

int sectorSize(sqlite3_file* file)
{
    return methodsOf(file).xSectorSize(realOf(file));
}

int deviceCharacteristics(sqlite3_file* file)
{
    return methodsOf(file).xDeviceCharacteristics(realOf(file));
}

int shmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory)
{
    if (methodsOf(file).iVersion < 2)
        return SQLITE_IOERR;
    return methodsOf(file).xShmMap(realOf(file), region, size, extend, memory);
}

int shmLock(sqlite3_file* file, int offset, int count, int flags)
{
    if (methodsOf(file).iVersion < 2)
        return SQLITE_IOERR;
    return methodsOf(file).xShmLock(realOf(file), offset, count, flags);
}

void shmBarrier(sqlite3_file* file)
{
    if (methodsOf(file).iVersion >= 2)
        methodsOf(file).xShmBarrier(realOf(file));
}

int shmUnmap(sqlite3_file* file, int remove)
{
    if (methodsOf(file).iVersion < 2)
        return SQLITE_OK;
    return methodsOf(file).xShmUnmap(realOf(file), remove);
}

// Memory-mapped reads: never asked for with the default settings. Writes never go through them;
// reads that are compared go through readFile.
int fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** memory)
{
    const WrittenPages::Layer* layer = watched(file)->layer;
    if (methodsOf(file).iVersion < 3 || (layer && layer->comparing)) {
        *memory = nullptr;
        return SQLITE_OK;
    }
    return methodsOf(file).xFetch(realOf(file), offset, amount, memory);
}

int unfetch(sqlite3_file* file, sqlite3_int64 offset, void* memory)
{
    if (methodsOf(file).iVersion < 3)
        return SQLITE_OK;
    return methodsOf(file).xUnfetch(realOf(file), offset, memory);
}

const sqlite3_io_methods kWatchedMethods = {3,
                                            &closeFile,
                                            &readFile,
                                            &writeFile,
                                            &truncateFile,
                                            &syncFile,
                                            &fileSize,
                                            &lockFile,
                                            &unlockFile,
                                            &checkReservedLock,
                                            &fileControl,
                                            &sectorSize,
                                            &deviceCharacteristics,
                                            &shmMap,
                                            &shmLock,
                                            &shmBarrier,
                                            &shmUnmap,
                                            &fetch,
                                            &unfetch};

WrittenPages::Layer* layerOf(sqlite3_vfs* vfs)
{
    return static_cast<WrittenPages::Layer*>(vfs->pAppData);
}

sqlite3_vfs* rootOf(sqlite3_vfs* vfs)
{
    return layerOf(vfs)->root;
}

int openFile(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    WatchedFile* opened = watched(file);
    opened->layer = (flags & SQLITE_OPEN_MAIN_DB) != 0 ? layerOf(vfs) : nullptr;
    opened->real()->pMethods = nullptr;
    const int rc = rootOf(vfs)->xOpen(rootOf(vfs), name, opened->real(), flags, outFlags);
    // SQLite closes a file whose methods are set, even when opening it failed.
    file->pMethods = opened->real()->pMethods ? &kWatchedMethods : nullptr;
    return rc;
}

int deleteFile(sqlite3_vfs* vfs, const char* name, int syncFolder)
{
    return rootOf(vfs)->xDelete(rootOf(vfs), name, syncFolder);
}

int access(sqlite3_vfs* vfs, const char* name, int flags, int* result)
{
    return rootOf(vfs)->xAccess(rootOf(vfs), name, flags, result);
}

int fullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return rootOf(vfs)->xFullPathname(rootOf(vfs), name, size, out);
}

void* dlOpen(sqlite3_vfs* vfs, const char* name)
{
    return rootOf(vfs)->xDlOpen(rootOf(vfs), name);
}

void dlError(sqlite3_vfs* vfs, int size, char* message)
{
    rootOf(vfs)->xDlError(rootOf(vfs), size, message);
}

using Symbol = void (*)();

Symbol dlSym(sqlite3_vfs* vfs, void* library, const char* symbol)
{
    return rootOf(vfs)->xDlSym(rootOf(vfs), library, symbol);
}

void dlClose(sqlite3_vfs* vfs, void* library)
{
    rootOf(vfs)->xDlClose(rootOf(vfs), library);
}

int randomness(sqlite3_vfs* vfs, int size, char* out)
{
    return rootOf(vfs)->xRandomness(rootOf(vfs), size, out);
}

int sleepFor(sqlite3_vfs* vfs, int microseconds)
{
    return rootOf(vfs)->xSleep(rootOf(vfs), microseconds);
}

int currentTime(sqlite3_vfs* vfs, double* now)
{
    return rootOf(vfs)->xCurrentTime(rootOf(vfs), now);
}

int lastError(sqlite3_vfs* vfs, int size, char* message)
{
    return rootOf(vfs)->xGetLastError(rootOf(vfs), size, message);
}

int currentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now)
{
    return rootOf(vfs)->xCurrentTimeInt64(rootOf(vfs), now);
}

// The layer: the default one's methods, the files opened through it watched.
void fillLayer(sqlite3_vfs* vfs, sqlite3_vfs* root, WrittenPages::Layer* layer)
{
    vfs->iVersion = std::min(root->iVersion, 2);
    vfs->szOsFile = static_cast<int>(sizeof(WatchedFile)) + root->szOsFile;
    vfs->mxPathname = root->mxPathname;
    vfs->zName = layer->name.constData();
    vfs->pAppData = layer;
    vfs->xOpen = &openFile;
    vfs->xDelete = &deleteFile;
    vfs->xAccess = &access;
    vfs->xFullPathname = &fullPathname;
    vfs->xDlOpen = root->xDlOpen ? &dlOpen : nullptr;
    vfs->xDlError = root->xDlError ? &dlError : nullptr;
    vfs->xDlSym = root->xDlSym ? &dlSym : nullptr;
    vfs->xDlClose = root->xDlClose ? &dlClose : nullptr;
    vfs->xRandomness = &randomness;
    vfs->xSleep = &sleepFor;
    vfs->xCurrentTime = &currentTime;
    vfs->xGetLastError = &lastError;
    vfs->xCurrentTimeInt64 = root->iVersion >= 2 ? &currentTimeInt64 : nullptr;
}

// Reads `size` bytes at `offset`, or fewer at the end of the file; -1 with errno set on failure.
qint64 readAt(int fd, char* data, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(fd, data + done, static_cast<size_t>(size - done), offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

QString damaged()
{
    return QStringLiteral("ファイルが壊れています。");
}

// `page` counts from 0; the user counts from 1.
QString differingPage(qint64 page)
{
    return damaged() + QStringLiteral("%1 ページ目が書き込んだ内容と違います。").arg(page + 1);
}

} // namespace

WrittenPages::WrittenPages() : m_layer(std::make_unique<Layer>())
{
    sqlite3_vfs* root = sqlite3_vfs_find(nullptr);
    if (!root)
        return;
    m_layer->root = root;
    m_layer->name =
        "talvane-written-" +
        // NOLINTNEXTLINE(*-reinterpret-cast): the address only makes the layer's name unique
        QByteArray::number(reinterpret_cast<quintptr>(m_layer.get()), 16);
    fillLayer(&m_layer->vfs, root, m_layer.get());
    m_layer->registered = sqlite3_vfs_register(&m_layer->vfs, 0) == SQLITE_OK;
}

WrittenPages::~WrittenPages()
{
    if (m_layer->registered)
        sqlite3_vfs_unregister(&m_layer->vfs);
}

QByteArray WrittenPages::vfsName() const
{
    return m_layer->registered ? m_layer->name : QByteArray();
}

bool WrittenPages::comparable() const
{
    return m_layer->wholePages && m_layer->pageSize > 0 && !m_layer->digests.empty();
}

bool WrittenPages::lengthIs(qint64 size, QString* error) const
{
    const qint64 written = static_cast<qint64>(m_layer->digests.size()) * m_layer->pageSize;
    if (size == written)
        return true;
    *error = damaged() + QStringLiteral("大きさが %1 バイトで、書き込んだ %2 バイトと違います。")
                             .arg(size)
                             .arg(written);
    return false;
}

bool WrittenPages::lengthMatches(const QString& path, QString* error) const
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        const int err = errno;
        *error = QStringLiteral("読み戻せません: %1").arg(systemError(err));
        return false;
    }
    return lengthIs(static_cast<qint64>(info.st_size), error);
}

void WrittenPages::compareReads()
{
    if (!comparable())
        return;
    m_layer->readBack.assign(m_layer->digests.size(), false);
    m_layer->firstDiffering = -1;
    m_layer->comparing = true;
}

bool WrittenPages::readsMatched(QString* error) const
{
    if (m_layer->firstDiffering < 0)
        return true;
    *error = differingPage(m_layer->firstDiffering);
    return false;
}

bool WrittenPages::matches(const QString& path, QString* error) const
{
    const Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
        const int err = errno;
        *error = QStringLiteral("読み戻せません: %1").arg(systemError(err));
        return false;
    }
    if (!lengthIs(static_cast<qint64>(info.st_size), error))
        return false;
    const auto pages = static_cast<qint64>(m_layer->digests.size());
    const std::vector<bool>& readBack = m_layer->readBack;
    if (readBack.empty())
        ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // The pages not read back yet, a run of neighbours at a time.
    for (qint64 page = 0; page < pages;) {
        if (!readBack.empty() && readBack[static_cast<size_t>(page)]) {
            ++page;
            continue;
        }
        qint64 end = page + 1;
        while (end < pages && (readBack.empty() || !readBack[static_cast<size_t>(end)]))
            ++end;
        if (!compareRun(file.get(), page, end, error))
            return false;
        page = end;
    }
    return true;
}

bool WrittenPages::compareRun(int fd, qint64 first, qint64 end, QString* error) const
{
    const qint64 pageSize = m_layer->pageSize;
    const qint64 chunk = std::max<qint64>(1, kReadBytes / pageSize) * pageSize;
    QByteArray buffer(std::min(chunk, (end - first) * pageSize), Qt::Uninitialized);
    for (qint64 page = first; page < end;) {
        const qint64 wanted = std::min<qint64>(buffer.size(), (end - page) * pageSize);
        const qint64 got = readAt(fd, buffer.data(), wanted, page * pageSize);
        if (got != wanted) {
            const int err = errno;
            *error = got < 0 ? QStringLiteral("読み戻せません: %1").arg(systemError(err))
                             : damaged() + QStringLiteral("読み戻せたのは %1 バイトまでです。")
                                               .arg(page * pageSize + got);
            return false;
        }
        for (qint64 at = 0; at < got; at += pageSize, ++page) {
            if (digest(buffer.constData() + at, pageSize) !=
                m_layer->digests[static_cast<size_t>(page)]) {
                *error = differingPage(page);
                return false;
            }
        }
    }
    return true;
}

} // namespace talvane::sqlite
