// SPDX-License-Identifier: GPL-3.0-or-later
// The "データ" menu's work under faults: killed in the middle and out of disk space while
// exporting, importing, backing up and restoring, the stored records stay whole, earlier backups
// stay untouched, and no half-written file appears under a final name; an import with far less
// memory than the file is large. Also the command line that a scheduled job uses.

#include "support/test_support.h"

#include "app/message_box.h"
#include "store/table_schema.h"
#include "transfer/backups.h"
#include "transfer/csv_export.h"
#include "transfer/raw_database.h"
#include "transfer/session_backups.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace talvane;
using namespace talvane::transfer;
using talvane::test::WorkDir;

namespace {

// Each row carries two 100-character hex fields, because hex() of 50 random bytes gives 100
// characters.
constexpr int kRows = 30000; // about 8 MB: every piece of work reports progress many times

// Resolved against the process's current directory at each call, so it follows any change of that
// directory between calls.
QString database()
{
    return QDir::current().absoluteFilePath(QStringLiteral("blood.mdb"));
}

// Builds the schema with the helper, then switches to WAL, which stays recorded in the file and
// makes the -wal and -shm companions appear. It also stamps the schema's application id and fills
// kRows rows from a recursive CTE that counts 1 to kRows; row 7, for example, gets date
// '2020/00007'.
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
    // quote() keeps NULL, text and blobs apart in the digest, and ordering by rowid fixes the
    // order. Equal digests therefore mean the same rows, in the same order, with the same values.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& row : talvane::test::queryColumn(QStringLiteral(
             "SELECT quote(date) || quote(wbc) || quote(rbc) FROM Blood ORDER BY rowid")))
        hash.addData(row.toUtf8());
    return hash.result();
}

// Only finished backups match; the hidden temporaries start with a dot and never fit this pattern.
QStringList finalBackupNames(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("blood-*.mdb")}, QDir::Files);
}

// The temporary files that an export to "out.csv" or a backup writes before giving the file its
// name.
QStringList temporaries(const QString& work, const QString& folder)
{
    // Any work other than "export" gets the backup pattern. QDir::Hidden is needed because both
    // kinds of temporary name begin with a dot.
    return QDir(folder).entryList(
        {work == "export" ? QStringLiteral(".out.csv.*") : QStringLiteral(".blood-*.tmp*")},
        QDir::Files | QDir::Hidden);
}

// The result of stat is not checked; on failure info stays zeroed and the function returns 0. The
// mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// Result of one driver run; exitCode stays -1 when the process did not exit normally, for example
// after SIGKILL.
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
    // With "pause" last, the driver prints "started" in the middle of its work and waits there;
    // aRunningWriteIsNotTakenForALeftover resumes such a waiting driver with SIGCONT.
    if (kill)
        arguments << QStringLiteral("pause");
    // Program and arguments go by pointer so the helper can change both.
    talvane::test::limitFileSize(&program, &arguments, fileLimitKb);
    // Wrapped after the file-size limit, so the bash command runs whatever command that step
    // produced. In the script $0 is the program and "$@" the rest; exec keeps the same process id
    // and exit code, so kill and exitCode still reach the driver. ulimit -d counts KiB.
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
        // Reads until the marker arrives or the process ends; the one-second wait only bounds each
        // pass so the state gets checked again.
        while (!out.contains("started\n") && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(1000);
            out += process.readAllStandardOutput();
        }
        // A driver that exits without printing the marker is not killed, and paused stays false
        // for the caller to report.
        driven.paused = out.contains("started\n");
        if (driven.paused)
            ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    }
    // Output still buffered after the kill or the exit is collected below, so Driven.output holds
    // everything.
    process.waitForFinished(300000);
    out += process.readAllStandardOutput();
    driven.output = QString::fromUtf8(out);
    // A killed or crashed driver yields -1 and can never pass for exit code 0 or 1.
    driven.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return driven;
}

} // namespace

// QTest runs each private slot as one test; a slot named with _data supplies the rows for the slot
// of the same name.
class TestTransferFaults : public QObject {
    Q_OBJECT
private slots:
    void faultsChangeNothing_data();
    void faultsChangeNothing();
    void importWithLittleMemory();
    void aRunningWriteIsNotTakenForALeftover_data();
    void aRunningWriteIsNotTakenForALeftover();
    void automaticBackupOnAFullDiskIsToldAtTheNextStart();
    void backupFinishesWhileAWriterCommits();
    void commandLine();
};

// Eight rows: each of the four works once killed and once with files capped at 2048 KiB, well
// under the roughly 8 MB database. Killed rows use 0, no cap.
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
    // A manual backup made first; its digest later proves that no work changed or removed it.
    const QString folder = Backups::folderFor(database());
    QString earlier;
    QString error;
    QCOMPARE(Backups::make(database(), folder, Backups::Kind::Manual, nullptr, &earlier, &error),
             Outcome::Done);
    const QByteArray earlierDigest = talvane::test::fileDigest(earlier);

    QString target;
    // A previous out.csv with known content must survive an export that fails.
    if (work == "export") {
        target = dir.file("out.csv");
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    } else if (work == "import") {
        target = dir.file("in.csv");
        // The import file comes from a fault-free export of the same records, which must exit 0.
        QCOMPARE(drive({"export", "in.csv"}, false).exitCode, 0);
    } else if (work == "backup") {
        target = folder;
    } else {
        // The backup holds every record; the database is left with half of them.
        target = earlier;
        // The deletion makes a finished restore change the records, so any restore that got partly
        // applied would show up in the digest.
        talvane::test::execSql({QStringLiteral("DELETE FROM Blood WHERE rowid % 2 = 0")});
    }
    // Taken after the setup above, so only the faulted run itself is measured.
    const QByteArray before = records();
    const QByteArray exportedBefore = talvane::test::fileDigest(dir.file("out.csv"));

    const Driven driven = drive({work, target}, kill, fileLimitKb);
    // A killed run must have reached its middle; a full-disk run must fail with exit 1 and output
    // starting "failed: " followed by a non-space.
    if (kill) {
        QVERIFY2(driven.paused, qPrintable(driven.output));
    } else {
        QCOMPARE(driven.exitCode, 1);
        QVERIFY2(QRegularExpression("^failed: \\S").match(driven.output).hasMatch(),
                 qPrintable(driven.output));
    }

    // integrity_check returns a single "ok" row only when the file is undamaged.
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
    // On a full disk the failing work must also remove its hidden temporaries, so the folder holds
    // only the earlier backup. After a kill they may stay, and the step below checks those.
    if (!kill) {
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(name == QFileInfo(earlier).fileName(), qPrintable(name));
    }
    // A backup that hits the full disk must name the cause in its detail text.
    if (work == "backup" && !kill)
        QVERIFY2(driven.output.contains(" 詳細: ") && driven.output.contains("ディスクの空き"),
                 qPrintable(driven.output));

    // What a killed export or backup left is removed by the next one.
    if (kill && (work == "export" || work == "backup")) {
        // A killed export or backup must have left at least one temporary; a fault-free rerun must
        // exit 0 and leave none.
        const QString where = work == "export" ? dir.path() : folder;
        QVERIFY(!temporaries(work, where).isEmpty());
        QCOMPARE(drive({work, target}, false).exitCode, 0);
        QCOMPARE(temporaries(work, where), QStringList());
    }
}

void TestTransferFaults::aRunningWriteIsNotTakenForALeftover_data()
{
    QTest::addColumn<QString>("work");
    QTest::newRow("export") << "export";
    QTest::newRow("backup") << "backup";
}

// A second copy of the program writing the same file while the first is in the middle of it:
// the first one's temporary file is not a leftover, and both finish.
void TestTransferFaults::aRunningWriteIsNotTakenForALeftover()
{
    QFETCH(QString, work);
    WorkDir dir;
    prepareDatabase();
    const QString folder = Backups::folderFor(database());
    const QString target = work == "export" ? dir.file("out.csv") : folder;
    const QString where = work == "export" ? dir.path() : folder;

    QProcess first;
    first.start(QStringLiteral(TRANSFER_DRIVER_PATH), {work, target, QStringLiteral("pause")});
    QByteArray out;
    while (!out.contains("started\n") && first.state() != QProcess::NotRunning) {
        first.waitForReadyRead(1000);
        out += first.readAllStandardOutput();
    }
    QVERIFY2(out.contains("started\n"), out.constData());
    // Exactly one temporary with a six-character random part, such as ".out.csv.Ab12Cd" or
    // ".blood-Ab12Cd.tmp", must exist while the first driver waits.
    const QStringList running = temporaries(work, where);
    QCOMPARE(
        running.filter(QRegularExpression("^\\.(out\\.csv\\.\\w{6}|blood-\\w{6}\\.tmp)$")).size(),
        1);

    QString error;
    QString file;
    // Run in-process while the first driver still waits. It must succeed, and the unchanged list
    // afterwards shows it neither removed the first temporary nor left one of its own.
    const Outcome second =
        work == "export"
            ? exportCsv(database(), target, nullptr, &error)
            : Backups::make(database(), folder, Backups::Kind::Manual, nullptr, &file, &error);
    QVERIFY2(second == Outcome::Done, qPrintable(error));
    QCOMPARE(temporaries(work, where), running);

    ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
    QVERIFY(first.waitForFinished(300000));
    out += first.readAllStandardOutput();
    QCOMPARE(first.exitCode(), 0);
    QVERIFY2(out.endsWith("done\n"), out.constData());
    QCOMPARE(temporaries(work, where), QStringList());
    // Each process wrote its own backup, so two finished names exist.
    if (work == "backup")
        QCOMPARE(finalBackupNames(folder).size(), 2);
}

void TestTransferFaults::automaticBackupOnAFullDiskIsToldAtTheNextStart()
{
    WorkDir dir;
    prepareDatabase();
    // The automatic backup fails under the 2048 KiB cap with exit 1 and leaves no finished backup.
    const Driven driven = drive({"automatic"}, false, 2048);
    QCOMPARE(driven.exitCode, 1);
    QCOMPARE(finalBackupNames(Backups::folderFor(database())), QStringList());

    QStringList shown;
    // The hook answers Ok so no dialog waits for input. Calling showBackupNotices twice and seeing
    // one message shows the notice is given once and not repeated.
    setMessageHook([&shown](const MessageRecord& message) {
        shown << message.text;
        return MessageAnswer::Ok;
    });
    showBackupNotices(nullptr);
    showBackupNotices(nullptr);
    setMessageHook({});
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().contains("自動バックアップを作成できませんでした") &&
                 shown.first().contains("\n詳細: ") && shown.first().contains("ディスクの空き"),
             qPrintable(shown.first()));
    QCOMPARE(temporaries("backup", Backups::folderFor(database())), QStringList());
}

// A writer commits as fast as it can for as long as the backup runs: the backup still ends, and
// holds the records of one moment.
void TestTransferFaults::backupFinishesWhileAWriterCommits()
{
    WorkDir dir;
    prepareDatabase();
    std::atomic<bool> stop{false};
    std::atomic<qint64> commits{0};
    std::atomic<bool> gaveUp{false};
    // The writer uses its own connection; synchronous OFF makes each commit faster so more of them
    // overlap the backup.
    std::thread writer([&] {
        RawDatabase db;
        QString error;
        if (!db.openExisting(database(), &error) || !db.exec("PRAGMA synchronous = OFF", &error)) {
            // gaveUp ends the wait loop below if the writer cannot start, instead of spinning
            // forever.
            gaveUp = true;
            return;
        }
        while (!stop) {
            if (db.exec("INSERT INTO Blood (date, wbc) VALUES ('2030/01/01', hex(randomblob(45)))",
                        &error))
                ++commits;
        }
    });
    // Waits for a first commit so the writer is certainly running before the backup begins.
    while (commits == 0 && !gaveUp)
        std::this_thread::yield();
    QVERIFY(!gaveUp);
    QString file;
    QString error;
    Outcome outcome = Outcome::Failed;
    qint64 during = 0;
    {
        talvane::test::HangGuard guard(240, "a backup while another connection commits");
        const qint64 before = commits;
        outcome = Backups::make(database(), Backups::folderFor(database()), Backups::Kind::Manual,
                                nullptr, &file, &error);
        // Commits made while the backup ran; a value above zero shows the backup did not shut the
        // writer out.
        during = commits - before;
    }
    stop = true;
    writer.join();
    QVERIFY2(outcome == Outcome::Done, qPrintable(error));
    QVERIFY(during > 0);
    QVERIFY2(Backups::check(file, &error), qPrintable(error));
    RawDatabase copy;
    QVERIFY(copy.openExisting(file, &error, true));
    // The copy must hold the prepared rows plus some of the inserts. commits is read after join,
    // so it is final: with 500 commits in all, the count must lie between 30000 and 30500.
    const qint64 copied = copy.integer("SELECT count(*) FROM Blood");
    QVERIFY2(copied >= kRows && copied <= kRows + commits, qPrintable(QString::number(copied)));
}

// Skipped under AddressSanitizer, whose own mappings would exceed the data limit.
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
        // 3 * 65536 * 1024 / 1000 / 2 + 1 = 100664 line breaks, 201328 bytes per record. Over 1000
        // records that passes 201326592, three times the limit, and the + 1 makes up for the
        // integer division.
        const QByteArray gap = QByteArray("\r\n").repeated(3 * kLimitKb * 1024 / kRecords / 2 + 1);
        for (int i = 0; i < kRecords; ++i)
            QVERIFY(file.write(QStringLiteral("2024/01/01,%1\r\n").arg(i).toUtf8() + gap) > 0);
        QVERIFY(file.size() > qint64(3) * kLimitKb * 1024);
    }
    // Exactly "done\n" is required, and each record must be added once: the empty lines add no
    // rows.
    const Driven driven = drive({"import", "in.csv"}, false, 0, kLimitKb);
    QCOMPARE(driven.output, QStringLiteral("done\n"));
    QCOMPARE(talvane::test::queryColumn(QStringLiteral("SELECT count(*) FROM Blood")),
             QStringList{QString::number(kRows + kRecords)});
}

void TestTransferFaults::commandLine()
{
    WorkDir dir;
    // Starts the program as a scheduled job would, without any display variable. XDG_DATA_HOME is
    // set only when dataHome is given, and a crash yields code -1.
    const auto run = [&dir](const QStringList& args, const QString& dataHome = QString()) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!dataHome.isEmpty())
            environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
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
    // A missing folder argument is a usage error with its own code 2, distinct from the failure
    // code 1.
    QCOMPARE(noFolder.code, 2);
    QVERIFY(noFolder.err.contains("--backup"));

    auto noDatabase = run({"--backup", "saved"});
    // With no database the program fails, names the path it looked for, and does not create the
    // file.
    QCOMPARE(noDatabase.code, 1);
    QVERIFY2(noDatabase.err.contains(dir.file("blood.mdb")), qPrintable(noDatabase.err));
    QVERIFY(!QFileInfo::exists(dir.file("blood.mdb")));

    talvane::test::createDatabase({"2024/01/01"});
    // The nested folder does not exist yet and must be created. The program prints the backup's
    // path, which must sit in it and be unreadable to group and others.
    auto made = run({"--backup", "saved/nightly"});
    QCOMPARE(made.code, 0);
    const QString file = made.out.trimmed();
    QVERIFY2(QFileInfo(file).absolutePath() == dir.file("saved/nightly"), qPrintable(file));
    QVERIFY(Backups::check(file, &made.err));
    QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());

    // A folder that cannot be created fails with code 1 and a detail line.
    auto unwritable = run({"--backup", "/proc/talvane-backups"});
    QCOMPARE(unwritable.code, 1);
    QVERIFY2(unwritable.err.contains("/proc/talvane-backups") && unwritable.err.contains("詳細: "),
             qPrintable(unwritable.err));

    // A folder the user names is theirs: used as it is, the backup readable by them alone.
    QVERIFY(QDir().mkpath(dir.file("shared")));
    QVERIFY(::chmod(QFile::encodeName(dir.file("shared")).constData(), 0755) == 0);
    auto intoShared = run({"--backup", "shared"});
    QCOMPARE(intoShared.code, 0);
    QCOMPARE(modeOf(dir.file("shared")), mode_t(0755));
    QCOMPARE(modeOf(intoShared.out.trimmed()), mode_t(0600));

    // The data folder is the program's own: one found open to others is closed to them.
    const QString data = dir.file("xdg/talvane");
    QVERIFY(QDir().mkpath(data));
    QVERIFY(::chmod(QFile::encodeName(data).constData(), 0755) == 0);
    QVERIFY(QFile::copy(dir.file("blood.mdb"), data + "/blood.mdb"));
    // --user-data uses the folder under XDG_DATA_HOME, whose mode gets tightened to 0700. The
    // relative backup folder is still resolved against the working directory.
    auto userData = run({"--user-data", "--backup", "nightly"}, dir.file("xdg"));
    QCOMPARE(userData.code, 0);
    QCOMPARE(modeOf(data), mode_t(0700));
    QCOMPARE(QFileInfo(userData.out.trimmed()).absolutePath(), dir.file("nightly"));
    // Only root can hand the folder to another owner. The program must then refuse it, and
    // "nightly" must keep just the one backup from the run before.
    if (::geteuid() == 0) {
        QVERIFY(::chown(QFile::encodeName(data).constData(), 65534, 65534) == 0);
        auto othersData = run({"--user-data", "--backup", "nightly"}, dir.file("xdg"));
        QCOMPARE(othersData.code, 1);
        QVERIFY2(othersData.err.contains("他のユーザーのものなので使いません") &&
                     othersData.err.contains("詳細: "),
                 qPrintable(othersData.err));
        QCOMPARE(QDir(dir.file("nightly")).entryList(QDir::Files).size(), 1);
    }
}

// Runs the tests without a GUI application object; the moc include is needed because Q_OBJECT is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestTransferFaults)
#include "tst_transfer_faults.moc"
