// The "データ" menu's work under faults: killed in the middle and out of disk space while
// exporting, importing, backing up and restoring, the stored records stay whole, earlier backups
// stay untouched, and no half-written file appears under a final name; an import with far less
// memory than the file is large. Also the command line that a scheduled job uses.

#include "support/test_support.h"

#include "store/table_schema.h"
#include "transfer/backups.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace talvane;
using namespace talvane::transfer;
using talvane::test::WorkDir;

namespace {

constexpr int kRows = 30000; // about 8 MB: every piece of work reports progress many times

QString database()
{
    return QDir::current().absoluteFilePath(QStringLiteral("blood.mdb"));
}

void prepareDatabase()
{
    talvane::test::createDatabase();
    talvane::test::execSql(
        {QStringLiteral("PRAGMA journal_mode = WAL"),
         QStringLiteral("PRAGMA application_id = %1").arg(schema::kApplicationId),
         QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                        "%1) INSERT INTO Blood (date, wbc, rbc) SELECT printf('2020/%05d', i), "
                        "hex(randomblob(50)), hex(randomblob(50)) FROM n")
             .arg(kRows)});
}

// The stored records, as one digest.
QByteArray records()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& row : talvane::test::queryColumn(QStringLiteral(
             "SELECT quote(date) || quote(wbc) || quote(rbc) FROM Blood ORDER BY rowid")))
        hash.addData(row.toUtf8());
    return hash.result();
}

QStringList finalBackupNames(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("blood-*.mdb")}, QDir::Files);
}

struct Driven {
    bool paused = false; // stopped in the middle, then killed
    int exitCode = -1;
    QString output;
};

// Runs the driver; with `kill`, stops it in the middle of its work and kills it (SIGKILL). With
// `fileLimitKb`, files it writes cannot grow past that size (a full disk); with `dataLimitKb`, its
// memory cannot (its data segment and private mappings, `ulimit -d`).
Driven drive(const QStringList& args, bool kill, int fileLimitKb = 0, int dataLimitKb = 0)
{
    QString program = QStringLiteral(TRANSFER_DRIVER_PATH);
    QStringList arguments = args;
    if (kill)
        arguments << QStringLiteral("pause");
    talvane::test::limitFileSize(&program, &arguments, fileLimitKb);
    if (dataLimitKb > 0) {
        arguments =
            QStringList{"-c", QStringLiteral("ulimit -d %1; exec \"$0\" \"$@\"").arg(dataLimitKb),
                        program} +
            arguments;
        program = QStringLiteral("bash");
    }
    QProcess process;
    process.start(program, arguments);
    Driven driven;
    QByteArray out;
    if (kill) {
        while (!out.contains("started\n") && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(1000);
            out += process.readAllStandardOutput();
        }
        driven.paused = out.contains("started\n");
        if (driven.paused)
            ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    }
    process.waitForFinished(300000);
    out += process.readAllStandardOutput();
    driven.output = QString::fromUtf8(out);
    driven.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return driven;
}

} // namespace

class TestTransferFaults : public QObject {
    Q_OBJECT
private slots:
    void faultsChangeNothing_data();
    void faultsChangeNothing();
    void importWithLittleMemory();
    void commandLine();
};

void TestTransferFaults::faultsChangeNothing_data()
{
    QTest::addColumn<QString>("work");
    QTest::addColumn<bool>("kill"); // else: the disk is full
    QTest::addColumn<int>("fileLimitKb");
    for (const char* work : {"export", "import", "backup", "restore"}) {
        QTest::addRow("%s killed", work) << work << true << 0;
        QTest::addRow("%s on a full disk", work) << work << false << 2048;
    }
}

void TestTransferFaults::faultsChangeNothing()
{
    QFETCH(QString, work);
    QFETCH(bool, kill);
    QFETCH(int, fileLimitKb);
    WorkDir dir;
    prepareDatabase();
    const QString folder = Backups::folderFor(database());
    QString earlier;
    QString error;
    QCOMPARE(Backups::make(database(), folder, Backups::Kind::Manual, nullptr, &earlier, &error),
             Outcome::Done);
    const QByteArray earlierDigest = talvane::test::fileDigest(earlier);

    QString target;
    if (work == "export") {
        target = dir.file("out.csv");
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    } else if (work == "import") {
        target = dir.file("in.csv");
        QCOMPARE(drive({"export", "in.csv"}, false).exitCode, 0);
    } else if (work == "backup") {
        target = folder;
    } else {
        // The backup holds every record; the database is left with half of them.
        target = earlier;
        talvane::test::execSql({QStringLiteral("DELETE FROM Blood WHERE rowid % 2 = 0")});
    }
    const QByteArray before = records();
    const QByteArray exportedBefore = talvane::test::fileDigest(dir.file("out.csv"));

    const Driven driven = drive({work, target}, kill, fileLimitKb);
    if (kill) {
        QVERIFY2(driven.paused, qPrintable(driven.output));
    } else {
        QCOMPARE(driven.exitCode, 1);
        QVERIFY2(QRegularExpression("^failed: \\S").match(driven.output).hasMatch(),
                 qPrintable(driven.output));
    }

    QCOMPARE(talvane::test::queryColumn(QStringLiteral("PRAGMA integrity_check")),
             QStringList{QStringLiteral("ok")});
    QCOMPARE(records(), before);
    QCOMPARE(finalBackupNames(folder), QStringList{QFileInfo(earlier).fileName()});
    QCOMPARE(talvane::test::fileDigest(earlier), earlierDigest);
    QCOMPARE(talvane::test::fileDigest(dir.file("out.csv")), exportedBefore);
    // Only hidden temporary files may be left beside the final names.
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
        QVERIFY2(QStringList({"blood.mdb", "blood.mdb-wal", "blood.mdb-shm", "out.csv", "in.csv"})
                     .contains(name),
                 qPrintable(name));
    if (!kill) {
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(name == QFileInfo(earlier).fileName(), qPrintable(name));
    }
}

void TestTransferFaults::importWithLittleMemory()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer maps far more memory than the limit allows");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    QSKIP("AddressSanitizer maps far more memory than the limit allows");
#endif
#endif
    WorkDir dir;
    prepareDatabase();
    // Three times as large as the memory the driver may use: 1000 records, each followed by
    // 192 KiB of empty lines.
    constexpr int kLimitKb = 64 * 1024;
    constexpr int kRecords = 1000;
    {
        QFile file(dir.file("in.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("date,wbc\r\n");
        const QByteArray gap = QByteArray("\r\n").repeated(3 * kLimitKb * 1024 / kRecords / 2 + 1);
        for (int i = 0; i < kRecords; ++i)
            QVERIFY(file.write(QStringLiteral("2024/01/01,%1\r\n").arg(i).toUtf8() + gap) > 0);
        QVERIFY(file.size() > qint64(3) * kLimitKb * 1024);
    }
    const Driven driven = drive({"import", "in.csv"}, false, 0, kLimitKb);
    QCOMPARE(driven.output, QStringLiteral("done\n"));
    QCOMPARE(talvane::test::queryColumn(QStringLiteral("SELECT count(*) FROM Blood")),
             QStringList{QString::number(kRows + kRecords)});
}

void TestTransferFaults::commandLine()
{
    WorkDir dir;
    const auto run = [&dir](const QStringList& args) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No display at all: a scheduled job has none.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(TALVANE_PATH), args);
        process.waitForFinished(60000);
        struct {
            int code;
            QString out;
            QString err;
        } result{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                 QString::fromUtf8(process.readAllStandardOutput()),
                 QString::fromUtf8(process.readAllStandardError())};
        return result;
    };
    auto help = run({"--help"});
    QCOMPARE(help.code, 0);
    QVERIFY(help.out.contains("--backup") && help.out.startsWith("使い方"));
    auto version = run({"--version"});
    QCOMPARE(version.code, 0);
    QCOMPARE(version.out.trimmed(), QStringLiteral("talvane 1.0.0"));
    auto noFolder = run({"--backup"});
    QCOMPARE(noFolder.code, 2);
    QVERIFY(noFolder.err.contains("--backup"));

    auto noDatabase = run({"--backup", "saved"});
    QCOMPARE(noDatabase.code, 1);
    QVERIFY2(noDatabase.err.contains(dir.file("blood.mdb")), qPrintable(noDatabase.err));
    QVERIFY(!QFileInfo::exists(dir.file("blood.mdb")));

    talvane::test::createDatabase({"2024/01/01"});
    auto made = run({"--backup", "saved/nightly"});
    QCOMPARE(made.code, 0);
    const QString file = made.out.trimmed();
    QVERIFY2(QFileInfo(file).absolutePath() == dir.file("saved/nightly"), qPrintable(file));
    QVERIFY(Backups::check(file, &made.err));
    QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());

    auto unwritable = run({"--backup", "/proc/talvane-backups"});
    QCOMPARE(unwritable.code, 1);
    QVERIFY2(unwritable.err.contains("/proc/talvane-backups"), qPrintable(unwritable.err));
}

QTEST_GUILESS_MAIN(TestTransferFaults)
#include "tst_transfer_faults.moc"
