// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_support.h"

#include "store/database_file.h"
#include "store/table_schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QVariant>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace talvane::test {

namespace {

// What the windows keep in the user's settings (places, last choices) goes to a folder of this
// test program's own: never into the settings of the person running the tests, and no two test
// programs running at the same time share them.
const struct OwnConfigFolder {
    // The folder lives as long as this static object, until the program ends. The variable is set
    // while statics are constructed, before any test case reads settings.
    QTemporaryDir dir;
    // On Unix-like systems QSettings and QStandardPaths look for configuration under
    // XDG_CONFIG_HOME.
    OwnConfigFolder() { qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit()); }
} ownConfigFolder;

} // namespace

WorkDir::WorkDir() : m_previous(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
}

// The directory is restored in the body, which runs before m_dir is destroyed, so the temporary
// folder is not the current one when it is removed.
WorkDir::~WorkDir()
{
    QDir::setCurrent(m_previous);
}

namespace {

// The inner scope destroys the QSqlDatabase copy before removeDatabase; Qt warns about removing a
// connection still in use. The fixed name means each call must finish before the next adds it
// again. A failed open ends the whole program through qFatal.
template <class Fn> void withDatabase(const QString& path, Fn fn)
{
    const QString name = QStringLiteral("test-support");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open test database: %s", qPrintable(db.lastError().text()));
        fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

template <class Fn> void withConnection(Fn fn)
{
    // The path is resolved when the call is made, so it follows whatever directory a WorkDir has
    // made current.
    withDatabase(QDir::current().absoluteFilePath(QStringLiteral("blood.mdb")), fn);
}

} // namespace

void execSql(const QStringList& statements)
{
    withConnection([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        for (const QString& statement : statements) {
            if (!query.exec(statement))
                qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        }
    });
}

void createPrintingDatabase()
{
    // This gives one Blood row. The UPDATE has no WHERE clause, so it fills that row. "m-bl" is
    // double-quoted because of its hyphen.
    createDatabase({"2026/12/01"});
    execSql({"INSERT INTO pass VALUES ('$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaA', "
             "'42', '山田 花子', '女', '42')",
             "INSERT INTO pass VALUES ('x', 'y', 'second', 'm', '1')",
             "UPDATE Blood SET wbc = '85', rbc = '430', hb = '13', \"m-bl\" = '0.1', "
             "crp = '<0.1', fdp = '<2.5', aniso = '5', bs = 'abc'"});
}

void createDatabase(const QStringList& dates)
{
    QStringList statements{schema::createStatement(QStringLiteral("Blood")),
                           schema::createStatement(QStringLiteral("pass"))};
    withConnection([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        for (const QString& statement : statements)
            query.exec(statement);
        for (const QString& date : dates) {
            query.prepare(QStringLiteral("INSERT INTO Blood (date) VALUES (?)"));
            query.addBindValue(date);
            query.exec();
        }
    });
}

QString makeDatabase(const QString& folder, const QList<Row>& rows)
{
    QDir().mkpath(folder);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    // The current directory is switched so that DatabaseFile creates blood.mdb inside `folder`.
    // The handle's connection is dropped before release, and release happens only when acquire
    // reported no error.
    DatabaseFile::Handle handle = DatabaseFile::acquire();
    handle.db = QSqlDatabase();
    if (handle.error.isEmpty())
        DatabaseFile::release(handle.path);
    QDir::setCurrent(previous);
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("blood.mdb"));
    withDatabase(path, [&](QSqlDatabase& db) {
        for (const Row& row : rows) {
            QStringList names;
            QStringList marks;
            // QMap iterates in key order, and the range-for below walks the values in that same
            // order, so names and bindings line up. {wbc: "5", date: "2025/01/01"} becomes (date,
            // wbc) VALUES (?, ?) bound to "2025/01/01", "5".
            for (auto it = row.cbegin(); it != row.cend(); ++it) {
                names << schema::quoted(it.key());
                marks << QStringLiteral("?");
            }
            QSqlQuery query(db);
            query.prepare(QStringLiteral("INSERT INTO Blood (%1) VALUES (%2)")
                              .arg(names.join(','), marks.join(',')));
            for (const QVariant& value : row)
                query.addBindValue(value.isNull() ? QVariant(QMetaType(QMetaType::QString))
                                                  : value);
            // Inside the lambda QVERIFY2 only returns from the lambda: the failure is recorded,
            // later rows are skipped and the path is still returned.
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
    });
    return path;
}

QByteArray fileContents(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    // The result is the raw 32-byte digest, not hex text.
    return file.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
               : QByteArray();
}

void limitFileSize(QString* program, QStringList* arguments, int fileLimitKb)
{
    // Zero or less leaves the command unchanged. With 100, program "tool" and {"a"}, it becomes
    // bash -c 'ulimit -f 100; exec "$0" "$@"' tool a. After the script, bash -c takes the next
    // argument as $0 and the rest as $@, and exec replaces the shell with the command, which keeps
    // the limit.
    if (fileLimitKb <= 0)
        return;
    *arguments =
        QStringList{QStringLiteral("-c"),
                    QStringLiteral("ulimit -f %1; exec \"$0\" \"$@\"").arg(fileLimitKb), *program} +
        *arguments;
    *program = QStringLiteral("bash");
}

QStringList queryColumn(const QString& statement, int column)
{
    QStringList values;
    withConnection([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        query.exec(statement);
        while (query.next()) {
            const QVariant value = query.value(column);
            // NULL reads as "-", which matches a stored "-" too. A query that fails gives an empty
            // list.
            values << (value.isNull() ? QStringLiteral("-") : value.toString());
        }
    });
    return values;
}

QStringList storedColumn(const QString& table, const QString& column)
{
    return queryColumn(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                           .arg(schema::quoted(column), schema::quoted(table)));
}

QStringList specialFileKinds()
{
    return {QStringLiteral("pipe"), QStringLiteral("socket"), QStringLiteral("link to /dev/zero"),
            QStringLiteral("link to a pipe")};
}

// Any other kind gives false and creates nothing.
bool makeSpecialFile(const QString& kind, const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("pipe"))
        return ::mkfifo(native.constData(), 0600) == 0;
    if (kind == QLatin1String("link to /dev/zero"))
        return ::symlink("/dev/zero", native.constData()) == 0;
    if (kind == QLatin1String("link to a pipe")) {
        // The real FIFO sits beside the name with ".fifo" appended. If mkfifo fails, no link is
        // made.
        const QByteArray target = native + ".fifo";
        return ::mkfifo(target.constData(), 0600) == 0 &&
               ::symlink(target.constData(), native.constData()) == 0;
    }
    if (kind == QLatin1String("socket")) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path must also hold the terminating NUL, hence >=. The zero-initialised address
        // supplies that NUL.
        if (fd < 0 || native.size() >= static_cast<qsizetype>(sizeof address.sun_path))
            return false;
        std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
        // bind creates the socket's name in the file system. Closing the descriptor keeps the
        // name, with nothing listening on it.
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd); // the name stays
        return bound;
    }
    return false;
}

// m_watch is declared last, so the mutex, condition and flag exist before the thread starts. The
// predicate covers spurious wakeups and a notify that comes before the wait. On timeout _Exit(3)
// ends the process without running destructors or atexit handlers.
HangGuard::HangGuard(int seconds, const char* what)
    : m_watch([this, seconds, what] {
          std::unique_lock lock(m_mutex);
          if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_left; })) {
              std::fprintf(stderr, "FAIL: %s did not return within %d s\n", what, seconds);
              std::fflush(stderr);
              std::_Exit(3);
          }
      })
{
}

HangGuard::~HangGuard()
{
    {
        // The flag is set under the lock, so the watcher cannot miss it between testing it and
        // waiting. The join finishes before the members it uses are destroyed.
        std::lock_guard lock(m_mutex);
        m_left = true;
    }
    m_done.notify_all();
    m_watch.join();
}

} // namespace talvane::test
