// SPDX-License-Identifier: GPL-3.0-or-later
// The signals that end a session: handed to the window thread, repeated ones ignored while the end
// is under way until the patience is used up, ignored ones left ignored. Run against a small
// driver process, which the signals really end.

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/types.h>

class TestEndSignals : public QObject {
    Q_OBJECT
private slots:
    void repeatedSignalsWaitForThePatience();
    void ignoredSignalStaysIgnored();
};

namespace {

constexpr int kPatienceMs = 5000;

// The next line the driver writes, without its line end; empty when none comes.
QString nextLine(QProcess& driver)
{
    while (!driver.canReadLine()) {
        if (!driver.waitForReadyRead(30000))
            return {};
    }
    return QString::fromLatin1(driver.readLine()).trimmed();
}

void start(QProcess& driver, bool ignoreHangUp)
{
    if (ignoreHangUp) // as nohup starts a program
        driver.setChildProcessModifier([] { std::signal(SIGHUP, SIG_IGN); });
    driver.start(QStringLiteral(END_SIGNALS_DRIVER_PATH), {QString::number(kPatienceMs)});
}

} // namespace

void TestEndSignals::repeatedSignalsWaitForThePatience()
{
    QProcess driver;
    start(driver, false);
    QCOMPARE(nextLine(driver), QStringLiteral("ready"));
    const auto pid = static_cast<pid_t>(driver.processId());

    QElapsedTimer sinceFirst;
    sinceFirst.start();
    QCOMPARE(::kill(pid, SIGHUP), 0);
    QCOMPARE(nextLine(driver), QStringLiteral("ending %1").arg(SIGHUP));
    // A logout's burst while the end is under way changes nothing.
    QCOMPARE(::kill(pid, SIGTERM), 0);
    QCOMPARE(::kill(pid, SIGINT), 0);
    QCOMPARE(::kill(pid, SIGTERM), 0);
    driver.write("still there?\n");
    QCOMPARE(nextLine(driver), QStringLiteral("alive"));
    QVERIFY2(sinceFirst.elapsed() < kPatienceMs, "the machine stalled past the patience");

    // The end hangs: once the patience is used up, a repeated signal ends the process by that
    // signal.
    while (driver.state() != QProcess::NotRunning && sinceFirst.elapsed() < kPatienceMs + 60000) {
        ::kill(pid, SIGTERM);
        driver.waitForFinished(100);
    }
    QCOMPARE(driver.state(), QProcess::NotRunning);
    QVERIFY(sinceFirst.elapsed() >= kPatienceMs);
    QCOMPARE(driver.exitStatus(), QProcess::CrashExit);
    QCOMPARE(driver.exitCode(), SIGTERM);
}

void TestEndSignals::ignoredSignalStaysIgnored()
{
    QProcess driver;
    start(driver, true);
    QCOMPARE(nextLine(driver), QStringLiteral("ready"));
    const auto pid = static_cast<pid_t>(driver.processId());
    QCOMPARE(::kill(pid, SIGHUP), 0);
    QCOMPARE(::kill(pid, SIGTERM), 0);
    // Only SIGTERM asked for the end.
    QCOMPARE(nextLine(driver), QStringLiteral("ending %1").arg(SIGTERM));
    driver.closeWriteChannel();
    QVERIFY(driver.waitForFinished(30000));
    QCOMPARE(driver.exitStatus(), QProcess::NormalExit);
}

QTEST_GUILESS_MAIN(TestEndSignals)
#include "tst_end_signals.moc"
