// SPDX-License-Identifier: GPL-3.0-or-later
// The store under faults: killed in the middle of saving, two programs on one file, no rights,
// no space. Nothing stored may be lost or damaged, and every failure must be reported.

#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using talvane::test::WorkDir;

namespace {

struct Run {
    int exitCode = -1;
    QStringList lines;
};

// Runs the store driver in `dir`. As root, `asOwner` runs it as the user nobody, so that file
// permissions apply; `fileLimitKb` caps the size of files it may write (a full disk).
Run runDriver(const QString& dir, const QStringList& args, bool asOwner = false,
              int fileLimitKb = 0)
{
    QString program = QStringLiteral(STORE_DRIVER_PATH);
    QStringList arguments = args;
    talvane::test::limitFileSize(&program, &arguments, fileLimitKb);
    if (asOwner && ::geteuid() == 0) {
        arguments =
            QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", program} +
            arguments;
        program = "setpriv";
    }
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(program, arguments);
    process.waitForFinished(120000);
    Run run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return run;
}

QSet<QString> savedNames(const QStringList& lines)
{
    QSet<QString> names;
    for (const QString& line : lines) {
        if (line.startsWith("saved "))
            names.insert(line.mid(6));
    }
    return names;
}

// A folder that the user nobody may enter, holding a database made by the program.
void prepareSharedFolder(const WorkDir& dir)
{
    QVERIFY(runDriver(dir.path(), {"save", "3", "old"}).exitCode == 0);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    ::chmod(QFile::encodeName(dir.file("blood.mdb")).constData(), 0666);
}

void chownToNobody(const QString& path, mode_t mode)
{
    if (::geteuid() == 0)
        QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void killedWhileSavingLosesNothing();
    void twoProgramsOnOneFile();
    void readOnlyFile();
    void readOnlyFolder();
    void unreadableFile();
    void diskFull();
};

void TestFaults::killedWhileSavingLosesNothing()
{
    WorkDir dir;
    const int cycles = qEnvironmentVariableIntValue("TALVANE_KILL_CYCLES") > 0
                           ? qEnvironmentVariableIntValue("TALVANE_KILL_CYCLES")
                           : 50;
    QSet<QString> saved;
    int lost = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        QProcess driver;
        driver.setWorkingDirectory(dir.path());
        driver.start(QStringLiteral(STORE_DRIVER_PATH),
                     {"save", "0", QStringLiteral("c%1").arg(cycle), "200"});
        QVERIFY(driver.waitForStarted());
        // The kill comes at a random moment after the first row is stored, however slow the
        // machine is to get there.
        QByteArray output;
        while (!output.contains("saved ") && driver.state() == QProcess::Running) {
            driver.waitForReadyRead(1000);
            output += driver.readAllStandardOutput();
        }
        QVERIFY2(output.contains("saved "), output.constData());
        QTest::qSleep(QRandomGenerator::global()->bounded(5, 150));
        ::kill(static_cast<pid_t>(driver.processId()), SIGKILL);
        driver.waitForFinished();
        output += driver.readAllStandardOutput();
        // Only whole lines count: the kill may cut the last one short.
        QStringList lines = QString::fromUtf8(output).split('\n');
        lines.removeLast();
        saved.unite(savedNames(lines));

        QCOMPARE(talvane::test::queryColumn("PRAGMA integrity_check"), QStringList{"ok"});
        const QStringList stored = talvane::test::storedColumn("Blood", "date");
        const QSet<QString> present(stored.begin(), stored.end());
        for (const QString& name : std::as_const(saved))
            lost += present.contains(name) ? 0 : 1;
        QCOMPARE(lost, 0);
    }
    qInfo("kill cycles: %d, rows saved before a kill: %lld, rows lost: %d", cycles,
          static_cast<long long>(saved.size()), lost);
    QVERIFY(saved.size() > 0);
}

void TestFaults::twoProgramsOnOneFile()
{
    WorkDir dir;
    QVERIFY(runDriver(dir.path(), {"save", "1", "first"}).exitCode == 0);
    QProcess a, b;
    for (QProcess* p : {&a, &b})
        p->setWorkingDirectory(dir.path());
    a.start(QStringLiteral(STORE_DRIVER_PATH), {"save", "300", "A"});
    b.start(QStringLiteral(STORE_DRIVER_PATH), {"save", "300", "B"});
    QVERIFY(a.waitForFinished(120000) && b.waitForFinished(120000));
    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);
    const QStringList stored = talvane::test::storedColumn("Blood", "date");
    QCOMPARE(stored.size(), 601);
    const QSet<QString> present(stored.begin(), stored.end());
    for (const QString& name :
         savedNames(QString::fromUtf8(a.readAllStandardOutput()).split('\n')) +
             savedNames(QString::fromUtf8(b.readAllStandardOutput()).split('\n')))
        QVERIFY(present.contains(name));
    QCOMPARE(talvane::test::queryColumn("PRAGMA integrity_check"), QStringList{"ok"});
}

void TestFaults::readOnlyFile()
{
    WorkDir dir;
    prepareSharedFolder(dir);
    chownToNobody(dir.file("blood.mdb"), 0444);
    const QByteArray before = talvane::test::fileDigest(dir.file("blood.mdb"));
    const Run run = runDriver(dir.path(), {"probe"}, true);
    QVERIFY2(run.lines.value(0).startsWith("opened read-only rows=3"),
             qPrintable(run.lines.join('|')));
    QCOMPARE(run.lines.value(1), QStringLiteral("read 3 rows"));
    QVERIFY2(run.lines.value(2).startsWith("failed: ") &&
                 run.lines.value(2).contains("読み取り専用"),
             qPrintable(run.lines.join('|')));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(talvane::test::fileDigest(dir.file("blood.mdb")), before);
    // Reading left nothing beside the file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"blood.mdb"});
}

void TestFaults::readOnlyFolder()
{
    WorkDir dir;
    prepareSharedFolder(dir);
    chownToNobody(dir.file("blood.mdb"), 0644);
    chownToNobody(dir.path(), 0555);
    const QByteArray before = talvane::test::fileDigest(dir.file("blood.mdb"));
    const Run run = runDriver(dir.path(), {"probe"}, true);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    // The write-ahead log cannot be made here: the file is read, read-only, not refused.
    QVERIFY2(run.lines.value(0).startsWith("opened read-only rows=3"),
             qPrintable(run.lines.join('|')));
    QCOMPARE(run.lines.value(1), QStringLiteral("read 3 rows"));
    QVERIFY2(run.lines.value(2).contains("読み取り専用"), qPrintable(run.lines.join('|')));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(talvane::test::fileDigest(dir.file("blood.mdb")), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"blood.mdb"});
}

void TestFaults::unreadableFile()
{
    WorkDir dir;
    prepareSharedFolder(dir);
    chownToNobody(dir.file("blood.mdb"), 0);
    ::chown(QFile::encodeName(dir.file("blood.mdb")).constData(), 0, 0);
    const Run run = runDriver(dir.path(), {"probe"}, true);
    if (::geteuid() != 0 && run.exitCode != 2)
        QSKIP("the file stays readable for this user");
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.lines.value(0).contains(dir.file("blood.mdb")) &&
                 run.lines.value(0).contains("読み取れません"),
             qPrintable(run.lines.join('|')));
}

void TestFaults::diskFull()
{
    WorkDir dir;
    QVERIFY(runDriver(dir.path(), {"save", "5", "before"}).exitCode == 0);
    // Room for a few more pages only: saving large rows runs out of space.
    const Run run = runDriver(dir.path(), {"save", "0", "full", "4000"}, false, 200);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.lines.last().startsWith("failed: "), qPrintable(run.lines.last()));
    // The engine's own words and what to do, not a generic "unable to fetch row".
    QVERIFY2((run.lines.last().contains("disk is full") ||
              run.lines.last().contains("disk I/O error")) &&
                 run.lines.last().contains(QStringLiteral("ディスクに空きがあるか")),
             qPrintable(run.lines.last()));
    QCOMPARE(talvane::test::queryColumn("PRAGMA integrity_check"), QStringList{"ok"});
    const QStringList stored = talvane::test::storedColumn("Blood", "date");
    const QSet<QString> present(stored.begin(), stored.end());
    for (const QString& name : savedNames(run.lines))
        QVERIFY(present.contains(name));
    for (int i = 1; i <= 5; ++i)
        QVERIFY(present.contains(QStringLiteral("before-%1").arg(i)));
    // With space again, saving goes on.
    QCOMPARE(runDriver(dir.path(), {"save", "1", "after"}).exitCode, 0);
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
