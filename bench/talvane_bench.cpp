// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of Talvane, each measured against a floor taken in the same run.
//
//   talvane_bench run [data folder]     all measurements, printed as a table
//   talvane_bench generate <folder> <N> [E]  a realistic blood.mdb of N records in <folder>, with
//                                       E added analytes (each record holding a value of each)
//   talvane_bench read-column <blood.mdb> <column>   the floor of a trend chart, timed
//   talvane_bench export-csv <blood.mdb> <file.csv>   the program's CSV export, timed
//   talvane_bench import-csv <blood.mdb> <file.csv>   the program's CSV import, timed
//   talvane_bench backup <blood.mdb> <folder>         the program's checked backup, timed
//   talvane_bench examine-csv <blood.mdb> <file.csv>  the import up to its question, timed
//   talvane_bench open-database <folder>  opens <folder>/blood.mdb as the windows do, timed
//   talvane_bench read-sheets <folder> [rounds]  reads every test sheet of <folder> (the PDFs,
//                                       scans and photos of tests/fixtures/sheets) with the sheet
//                                       reader, scored against its truth, timed against the
//                                       floor (pdftotext -bbox, tesseract), interleaved
// The other modes are the child processes that run() starts.

#include "access/login_window.h"
#include "access/password_hash.h"
#include "app/appearance.h"
#include "app/form_registry.h"
#include "app/message_box.h"
#include "main_window/main_record_window.h"
#include "reading/sheet_reader.h"
#include "store/database_file.h"
#include "store/schema_upgrades.h"
#include "store/shipped_analytes.h"
#include "store/table_schema.h"
#include "store/test_catalogue.h"
#include "store/threshold_table.h"
#include "transfer/backups.h"
#include "transfer/csv_export.h"
#include "transfer/csv_import.h"
#include "views/record_grid.h"

#include "sheet_score.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QSysInfo>
#include <QTableView>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace talvane;

namespace {

// Prints one "key value" line with three decimals and flushes it so the parent reads it before the
// child ends; runChild keeps only lines of exactly two space-separated parts, so a key must hold
// no space.
void say(const QString& key, double value)
{
    std::printf("%s %.3f\n", qPrintable(key), value);
    std::fflush(stdout);
}

// The upper of the two middle values for an even count: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and
// gives 3; an empty list gives 0.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// VmHWM is the peak resident size in kB, so "VmHWM:  123904 kB" gives 121.0 MB; without /proc or
// the line the result is 0.
double peakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// ---- generator ---------------------------------------------------------------------------

QString valueFor(const ThresholdRow& row, const char* column, std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0, 1);
    // One roll decides every case, so the special cases below start at 0.05: fdp and crp get their
    // "<" string about a quarter of the time, and atlv-1 about 45 %.
    const double roll = unit(random);
    if (roll < 0.05)
        return {}; // not measured this time
    const QByteArray name(column);
    if (name == "fdp" && roll < 0.3)
        return QStringLiteral("<2.5");
    if (name == "crp" && roll < 0.3)
        return QStringLiteral("<0.1");
    if (name == "atlv-1" && roll < 0.5)
        return QStringLiteral("<16");
    switch (row.rule) {
    case ThresholdRule::None:
        // With the roll at 0.05 or more, "-" comes about 45 % and "1+" 50 % of the time.
        return roll < 0.5 ? QStringLiteral("-") : QStringLiteral("1+");
    case ThresholdRule::Presence:
        // About 85 % zeros; the rest take a fresh draw from 0 to 2 with one decimal.
        return roll < 0.9 ? QStringLiteral("0") : QString::number(unit(random) * 2, 'f', 1);
    case ThresholdRule::Range: {
        const double middle = (row.upper + row.lower) / 2;
        // A normal spread around the middle of the limits with a third of their width as
        // deviation, plus 0.01 so equal limits still spread: limits 10 and 40 give mean 25 and
        // deviation 10.01; negatives are clipped to 0, and an upper limit under 10 gets two
        // decimals.
        std::normal_distribution<double> spread(middle, (row.upper - row.lower) / 3 + 0.01);
        const double value = std::max(0.0, spread(random));
        return QString::number(value, 'f', row.upper < 10 ? 2 : 1);
    }
    }
    // Reached only for a rule no case names.
    return {};
}

// Up to `extras` added analytes: the shipped ones first, then ones of the user's own, each a
// column of Blood registered in "analytes".
QStringList addedCodes(int extras)
{
    // Shipped analytes fill the list first, in items() order; with three shipped and extras 5 the
    // result is those three, then "user-1" and "user-2"; extras of 0 or less give an empty list.
    QStringList codes;
    for (const ShippedAnalyte& shipped : ShippedAnalytes::items()) {
        if (codes.size() < extras)
            codes << QString::fromLatin1(shipped.code);
    }
    for (int serial = 1; codes.size() < extras; ++serial)
        codes << QStringLiteral("user-%1").arg(serial);
    return codes;
}

QString addedValue(std::mt19937& random)
{
    // Never empty, so every record gets a value of each added analyte.
    std::uniform_real_distribution<double> spread(1, 200);
    return QString::number(spread(random), 'f', 1);
}

int generate(const QString& folder, long count, int extras)
{
    // A fresh file each time: any earlier blood.mdb in the folder is removed first.
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("blood.mdb"));
    QFile::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return 1;
    // Any failing statement prints itself with SQLite's message and ends the whole process with 1.
    auto exec = [&](const QString& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(sql), error);
            std::exit(1);
        }
    };
    exec(schema::createStatement(QStringLiteral("Blood")));
    exec(schema::createStatement(QStringLiteral("pass")));
    exec(QStringLiteral("PRAGMA application_id = %1").arg(schema::kApplicationId));
    const QStringList extraCodes = addedCodes(extras);
    // With added analytes the file gets the tables that register them and the current schema
    // version; without, it carries the base layout's version.
    if (extras > 0) {
        exec(schema::createAnalytesStatement());
        exec(schema::createRangesStatement());
        for (qsizetype i = 0; i < extraCodes.size(); ++i) {
            const QString& code = extraCodes.at(i);
            const ShippedAnalyte* shipped = ShippedAnalytes::byCode(code);
            exec(schema::addBloodColumnStatement(code));
            exec(QStringLiteral("INSERT INTO analytes (code, caption, name, unit, decimals, "
                                "position) VALUES ('%1', '%2', '', '%3', 1, %4)")
                     .arg(code,
                          shipped ? QString::fromUtf8(shipped->caption)
                                  : QStringLiteral("追加%1").arg(i + 1),
                          shipped ? QString::fromUtf8(shipped->unit) : QString())
                     .arg(i + 1));
        }
        exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaUpgrades::currentVersion()));
    } else {
        exec(QStringLiteral("PRAGMA user_version = %1").arg(schema::kUserVersion));
    }
    // WAL journaling during the bulk insert; the TRUNCATE checkpoint at the end writes it back
    // into blood.mdb and empties the -wal file.
    exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    // One login row, its password stored as password::hash makes it.
    exec(QStringLiteral("INSERT INTO pass VALUES ('%1', '74', 'ベンチ 太郎', '男', '60')")
             .arg(password::hash(QStringLiteral("123456"))));
    // All rows go in one transaction.
    exec(QStringLiteral("BEGIN"));
    QStringList marks;
    // One placeholder per column of Blood, base and added.
    for (qsizetype i = 0; i < schema::bloodColumns().size() + extraCodes.size(); ++i)
        marks << QStringLiteral("?");
    const QByteArray insert =
        QStringLiteral("INSERT INTO Blood VALUES (%1)").arg(marks.join(u',')).toUtf8();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, insert.constData(), -1, &statement, nullptr);
    // A fixed seed, so one build generates the same values on every run.
    std::mt19937 random(20261213);
    const QDate first(1900, 1, 1);
    for (long i = 0; i < count; ++i) {
        // Record i is dated i days after the first day, so dates are distinct and ascending.
        const QByteArray date = first.addDays(i).toString(QStringLiteral("yyyy/MM/dd")).toUtf8();
        sqlite3_bind_text(statement, 1, date.constData(), static_cast<int>(date.size()),
                          SQLITE_TRANSIENT);
        // Parameter 1 holds the date, so each catalogue item binds at its number plus one, and an
        // empty value becomes NULL; byNumber is dereferenced, so every catalogue number needs a
        // threshold row.
        for (const TestItem& item : TestCatalogue::items()) {
            const QByteArray value =
                valueFor(*ThresholdTable::byNumber(item.number), item.column, random).toUtf8();
            if (value.isEmpty())
                sqlite3_bind_null(statement, item.number + 1);
            else
                sqlite3_bind_text(statement, item.number + 1, value.constData(),
                                  static_cast<int>(value.size()), SQLITE_TRANSIENT);
        }
        // The added analytes' parameters follow the base columns: with B base columns the first is
        // B + 1.
        const int firstExtra = static_cast<int>(schema::bloodColumns().size()) + 1;
        for (int e = 0; e < extras; ++e) {
            const QByteArray value = addedValue(random).toUtf8();
            sqlite3_bind_text(statement, firstExtra + e, value.constData(),
                              static_cast<int>(value.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(statement);
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    exec(QStringLiteral("COMMIT"));
    // As the program makes a file: with the index by date.
    exec(schema::createDateIndexStatement());
    exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    sqlite3_close(db);
    ::chmod(QFile::encodeName(path).constData(), 0600);
    return 0;
}

// ---- child processes ----------------------------------------------------------------------

// Ends the process as soon as the watched widget has been painted once.
class PaintWatch : public QObject {
public:
    // Set on the first paint and never reset, so later paints neither count nor end the process.
    bool painted = false;
    bool exitOnPaint = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            // _exit ends the process at once, without running destructors or Qt's shutdown.
            if (exitOnPaint) {
                std::printf("painted\n");
                std::fflush(stdout);
                ::_exit(0);
            }
        }
        // The paint event still goes on to the widget.
        return false;
    }
};

// What main.cpp does, then reports the login window's first paint.
int childLogin(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Quitting on the last window closed is turned off and left to the form registry, which ends
    // the program once no window is visible.
    QApplication::setQuitOnLastWindowClosed(false);
    forms().setEndWhenNoWindowVisible(true);
    installAppearance();
    PaintWatch watch;
    watch.exitOnPaint = true;
    // The window is made before it is shown, so the filter is on it before its first paint.
    LoginWindow* login = forms().get<LoginWindow>();
    login->installEventFilter(&watch);
    forms().show<LoginWindow>();
    return QApplication::exec();
}

// The floor for opening the main window: SQLite's own scan of the rowids, then one row read.
int childFloor()
{
    QElapsedTimer timer;
    // The clock covers opening the file as well.
    timer.start();
    sqlite3* db = nullptr;
    // A relative name: runChild starts each child in the data folder.
    sqlite3_open_v2("blood.mdb", &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* scan = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid FROM Blood ORDER BY rowid", -1, &scan, nullptr);
    std::vector<sqlite3_int64> rowids;
    while (sqlite3_step(scan) == SQLITE_ROW)
        rowids.push_back(sqlite3_column_int64(scan, 0));
    sqlite3_finalize(scan);
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM Blood WHERE rowid = ?", -1, &row, nullptr);
    // On an empty table nothing is bound and the NULL parameter matches no row, so only the scan
    // is timed.
    if (!rowids.empty())
        sqlite3_bind_int64(row, 1, rowids.front());
    if (sqlite3_step(row) == SQLITE_ROW) {
        // Each column is converted to text so the row is really read.
        for (int c = 0; c < sqlite3_column_count(row); ++c)
            sqlite3_column_text(row, c);
    }
    sqlite3_finalize(row);
    sqlite3_close(db);
    say(QStringLiteral("floor_ms"), timer.nsecsElapsed() / 1e6);
    return 0;
}

template <class Fn> double timed(Fn fn)
{
    QElapsedTimer timer;
    timer.start();
    fn();
    return timer.nsecsElapsed() / 1e6;
}

int childMain(int argc, char* argv[], bool full)
{
    QApplication app(argc, argv);
    installAppearance();
    // Every message box is answered Ok and logged to stderr, so none waits for a user.
    setMessageHook([](const MessageRecord& m) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        return MessageAnswer::Ok;
    });
    MainRecordWindow* main = nullptr;
    // Only making the window is timed; showing it and the first events come after.
    say(QStringLiteral("open_ms"), timed([&] { main = forms().get<MainRecordWindow>(); }));
    main->show();
    QCoreApplication::processEvents();
    // child-open ends here, with the peak memory of the opened window.
    if (!full) {
        say(QStringLiteral("peak_rss_mb"), peakRssMb());
        return 0;
    }
    RecordCursor* cursor = main->records();
    QList<double> next, last, save;
    // Each of 21 rounds times one MoveNext from the first row and one MoveLast from it; the save
    // then runs on the last row with a new value, 50 to 70, in box 2, so each save has a change to
    // write.
    for (int i = 0; i < 21; ++i) {
        cursor->moveFirst();
        next << timed([&] { cursor->moveNext(); });
        cursor->moveFirst();
        last << timed([&] { cursor->moveLast(); });
        main->box(2)->setText(QStringLiteral("%1").arg(50 + i));
        save << timed([&] { main->saveRecord(); });
    }
    say(QStringLiteral("move_next_ms"), median(next));
    say(QStringLiteral("move_last_ms"), median(last));
    say(QStringLiteral("save_ms"), median(save));

    PaintWatch watch;
    RecordGrid* grid = nullptr;
    // Timed up to the first paint of the grid's viewport, spinning the event loop until the filter
    // sees it.
    say(QStringLiteral("grid_open_ms"), timed([&] {
            grid = forms().get<RecordGrid>();
            grid->grid()->viewport()->installEventFilter(&watch);
            forms().show<RecordGrid>();
            while (!watch.painted)
                QCoreApplication::processEvents();
        }));
    say(QStringLiteral("grid_jump_ms"), timed([&] {
            grid->grid()->scrollToBottom();
            // repaint() paints at once, so the time includes drawing the last rows.
            grid->grid()->viewport()->repaint();
        }));
    // Sent through say, so the count prints with three decimals.
    say(QStringLiteral("grid_rows"), grid->grid()->model()->rowCount());
    say(QStringLiteral("peak_rss_mb"), peakRssMb());
    forms().discardAll();
    return 0;
}

// ---- the run --------------------------------------------------------------------------------

QMap<QString, double> runChild(const QString& program, const QStringList& args,
                               const QString& folder, double* wallMs = nullptr)
{
    QProcess child;
    child.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Every child, the bare window included, runs on Qt's offscreen platform, so no display is
    // needed.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    QElapsedTimer timer;
    // The wall clock starts before the process does, so its start-up counts.
    timer.start();
    child.start(program, args);
    child.waitForStarted();
    QMap<QString, double> values;
    QByteArray output;
    // Runs until the child has ended and its output is drained.
    while (child.state() != QProcess::NotRunning || child.bytesAvailable()) {
        child.waitForReadyRead(100);
        output += child.readAllStandardOutput();
        // The wall time is taken at the first "painted" line and the pointer then cleared, so
        // later output cannot move it.
        if (wallMs && output.contains("painted\n")) {
            *wallMs = timer.nsecsElapsed() / 1e6;
            wallMs = nullptr;
        }
    }
    child.waitForFinished();
    // Lines that are not exactly two space-separated parts, such as "painted", are dropped; a part
    // that is no number reads as 0.
    for (const QByteArray& line : output.split(u'\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            values.insert(QString::fromLatin1(parts[0]), parts[1].toDouble());
    }
    return values;
}

QString machineLine()
{
    // Stays empty when /proc/cpuinfo is missing or has no model name line.
    QString cpu;
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (info.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : info.readAll().split(u'\n')) {
            if (line.startsWith("model name")) {
                cpu = QString::fromLatin1(line.mid(line.indexOf(':') + 1).trimmed());
                break;
            }
        }
    }
    return QStringLiteral("%1, %2 cores, %3 %4, Qt %5, SQLite %6")
        .arg(cpu)
        .arg(sysconf(_SC_NPROCESSORS_ONLN))
        .arg(QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture(),
             QString::fromLatin1(qVersion()), QString::fromLatin1(sqlite3_libversion()));
}

int run(const QString& self, const QString& dataFolder)
{
    // Each start-up and open measurement runs runs + 1 times, and the first round is dropped.
    const int runs = 5;
    // Data sets of these sizes are made once and kept; a folder that already holds a blood.mdb is
    // reused, and none has added analytes.
    const QList<long> sizes{0, 1000, 100000, 1000000};
    std::printf("Talvane benchmarks\nmachine: %s\n\n", qPrintable(machineLine()));
    for (long n : sizes) {
        const QString folder = QDir(dataFolder).filePath(QString::number(n));
        if (!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("blood.mdb")))) {
            QElapsedTimer timer;
            timer.start();
            generate(folder, n, 0);
            std::printf("generated %ld records in %.1f s\n", n, timer.elapsed() / 1000.0);
        }
    }
    auto folderOf = [&](long n) { return QDir(dataFolder).filePath(QString::number(n)); };
    std::printf("\n| # | measurement | median | floor (same run) | ratio | target | met |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    // A floor of 0 prints "-" for floor and ratio, and an empty `met` prints "-"; a value of 120
    // against a floor of 100 shows "1.20x".
    auto row = [](const char* number, const QString& what, double value, double floor,
                  const QString& unit, const QString& target, std::optional<bool> met) {
        std::printf(
            "| %s | %s | %.2f %s | %s | %s | %s | %s |\n", number, qPrintable(what), value,
            qPrintable(unit),
            floor > 0 ? qPrintable(QStringLiteral("%1 %2").arg(floor, 0, 'f', 2).arg(unit)) : "-",
            floor > 0 ? qPrintable(QStringLiteral("%1x").arg(value / floor, 0, 'f', 2)) : "-",
            qPrintable(target),
            !met   ? "-"
            : *met ? "yes"
                   : "no");
        std::fflush(stdout);
    };

    // 1. Start-up to the login window painted, against a bare Qt window.
    QList<double> login, bare, text;
    // The three programs alternate within each round, so changes in the machine's load fall on all
    // three alike.
    for (int i = 0; i < runs + 1; ++i) {
        double ms = 0;
        runChild(QStringLiteral(BARE_WINDOW_PATH), {}, folderOf(1000), &ms);
        if (i > 0)
            bare << ms;
        runChild(QStringLiteral(BARE_WINDOW_PATH), {QStringLiteral("text")}, folderOf(1000), &ms);
        if (i > 0)
            text << ms;
        runChild(self, {QStringLiteral("child-login")}, folderOf(1000), &ms);
        if (i > 0)
            login << ms;
    }
    // Judged on the ratio of medians: the login window may take at most 1.3 times the bare window.
    const double loginRatio = median(login) / median(bare);
    row("1", QStringLiteral("start to login window painted"), median(login), median(bare),
        QStringLiteral("ms"), QStringLiteral("<= 1.3x"), loginRatio <= 1.3);
    row("1", QStringLiteral("same, against a window with one line of Japanese text"), median(login),
        median(text), QStringLiteral("ms"), QStringLiteral("-"), std::nullopt);

    // 2. Opening the main window, against SQLite's own rowid scan plus one row.
    for (long n : {1000L, 100000L, 1000000L}) {
        QList<double> open, floor;
        // Floor and open alternate, each in a child of its own.
        for (int i = 0; i < runs + 1; ++i) {
            const auto f = runChild(self, {QStringLiteral("child-floor")}, folderOf(n));
            const auto m = runChild(self, {QStringLiteral("child-open")}, folderOf(n));
            if (i > 0) {
                floor << f.value(QStringLiteral("floor_ms"));
                open << m.value(QStringLiteral("open_ms"));
            }
        }
        const double ratio = median(open) / median(floor);
        // Only the million-record row is judged against a target.
        row("2", QStringLiteral("open main window, N = %1").arg(n), median(open), median(floor),
            QStringLiteral("ms"), n == 1000000 ? QStringLiteral("<= 1.5x") : QStringLiteral("-"),
            n == 1000000 ? std::optional<bool>(ratio <= 1.5) : std::nullopt);
    }

    // 3, 4, 5 at a million records, memory against the empty database.
    QList<double> next, last, save, gridOpen, gridJump, rssBig, rssEmpty;
    // Three runs with none dropped; each run at a million records is followed by one on the empty
    // database, whose peak memory is the floor.
    for (int i = 0; i < 3; ++i) {
        const auto m = runChild(self, {QStringLiteral("child-full")}, folderOf(1000000));
        next << m.value(QStringLiteral("move_next_ms"));
        last << m.value(QStringLiteral("move_last_ms"));
        save << m.value(QStringLiteral("save_ms"));
        gridOpen << m.value(QStringLiteral("grid_open_ms"));
        gridJump << m.value(QStringLiteral("grid_jump_ms"));
        rssBig << m.value(QStringLiteral("peak_rss_mb"));
        const auto e = runChild(self, {QStringLiteral("child-full")}, folderOf(0));
        rssEmpty << e.value(QStringLiteral("peak_rss_mb"));
    }
    row("3", QStringLiteral("MoveLast, N = 10^6"), median(last), 0, QStringLiteral("ms"),
        QStringLiteral("<= 5 ms"), median(last) <= 5);
    row("3", QStringLiteral("MoveNext, N = 10^6"), median(next), 0, QStringLiteral("ms"),
        QStringLiteral("<= 5 ms"), median(next) <= 5);
    row("3", QStringLiteral("save on the last row, N = 10^6"), median(save), 0,
        QStringLiteral("ms"), QStringLiteral("<= 5 ms"), median(save) <= 5);
    row("4", QStringLiteral("grid open and first paint, N = 10^6"), median(gridOpen), 0,
        QStringLiteral("ms"), QStringLiteral("<= 100 ms"), median(gridOpen) <= 100);
    row("4", QStringLiteral("grid jump to last row, N = 10^6"), median(gridJump), 0,
        QStringLiteral("ms"), QStringLiteral("<= 50 ms"), median(gridJump) <= 50);
    // The difference of medians is judged: 180 MB against 130 MB gives 50, within the 60 allowed.
    const double extra = median(rssBig) - median(rssEmpty);
    row("5", QStringLiteral("peak memory, N = 10^6 (floor: empty database)"), median(rssBig),
        median(rssEmpty), QStringLiteral("MB"), QStringLiteral("<= +60 MB"), extra <= 60);
    std::printf(
        "\nruns: %d per start-up and open measurement (median), 3 runs of 21 moves and saves "
        "each at 10^6\n",
        runs);
    return 0;
}

// The export, import and backup the "データ" menu runs on its worker thread, timed from the user's
// choice to the end (the window only adds its progress dialog); "examine-csv" stops where the
// import asks about records stored already. Prints the milliseconds, the rows, the milliseconds
// to the question, the peak memory (MB) and the records found stored already. A backup goes into
// the folder `target`, as the menu's goes into "backup" beside the database and the automatic
// backup at the end of the program does.
int timedTransfer(const QString& mode, const QString& database, const QString& target)
{
    using namespace talvane::transfer;
    QElapsedTimer timer;
    // The clock covers loading and examining as well as the work itself.
    timer.start();
    QString error;
    Outcome outcome = Outcome::Failed;
    qint64 rows = 0;
    qint64 stored = 0;
    double question = 0;
    // target names the CSV file in the CSV modes and the backup folder in backup.
    const QString& csv = target;
    if (mode == QLatin1String("backup")) {
        TaskControl control;
        QString file;
        outcome = Backups::make(database, target, Backups::Kind::Manual, &control, &file, &error);
    } else if (mode == QLatin1String("export-csv")) {
        TaskControl control;
        outcome = exportCsv(database, csv, &control, &error, &rows);
    } else {
        TaskControl control;
        CsvImport import;
        // A load failure leaves outcome Failed, so the error is printed below and 1 returned.
        if (import.load(csv, &error))
            outcome = import.examine(database, &control, &error);
        // Taken even when examining failed; for backup and export the question time stays 0.
        question = timer.nsecsElapsed() / 1e6;
        rows = import.recordCount();
        stored = import.duplicateCount();
        // examine-csv stops after the examination; only import-csv goes on, and only when it
        // succeeded.
        if (outcome == Outcome::Done && mode == QLatin1String("import-csv"))
            outcome = import.import(database, false, &control, &error, &rows);
    }
    if (outcome != Outcome::Done) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%.3f %lld %.3f %.1f %lld\n", timer.nsecsElapsed() / 1e6,
                static_cast<long long>(rows), question, peakRssMb(),
                static_cast<long long>(stored));
    return 0;
}

// The floor of a trend chart: SQLite reading the date and one analyte's value of every row, with
// each date parsed ("yyyy/MM/dd" to a day number) and each value read as a number. Prints the
// milliseconds and the points.
int readColumn(const char* database, const char* column)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    // The column is quoted as an identifier, since codes such as "atlv-1" hold a hyphen.
    const QByteArray sql = QByteArray("SELECT date, \"") + column + "\" FROM Blood";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
        return 1;
    qint64 points = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* date = reinterpret_cast<const char*>(sqlite3_column_text(
            statement,
            0)); // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast): SQLite's text is bytes
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(
            statement, 1)); // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast): as above
        // NULL values and dates not 10 characters long add no point.
        if (!date || !value || std::strlen(date) != 10)
            continue;
        // atoi stops at the first non-digit, so offsets 0, 5 and 8 of yyyy/MM/dd give year, month
        // and day.
        const QDate day(std::atoi(date), std::atoi(date + 5), std::atoi(date + 8)); // NOLINT
        char* end = nullptr;
        const double number = std::strtod(value, &end);
        // A point needs a valid day and a non-negative value that starts with a number: "<2.5" and
        // "-" fail strtod, while "1+" reads as 1.
        if (day.isValid() && end != value && number >= 0)
            ++points;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    std::printf("%.3f %lld\n", timer.nsecsElapsed() / 1e6, static_cast<long long>(points));
    return 0;
}

// Opens the database in `folder` as the windows do (a file of an earlier version is brought up
// to this one's layout), timed; prints the milliseconds.
int timedOpen(const QString& folder)
{
    QElapsedTimer timer;
    timer.start();
    // acquire takes no path, so the folder is made current first.
    QDir::setCurrent(folder);
    DatabaseFile::Handle handle = DatabaseFile::acquire();
    const bool opened = handle.error.isEmpty();
    // This copy of the connection is dropped before the file is released.
    handle.db = QSqlDatabase();
    if (!opened) {
        std::fprintf(stderr, "%s\n", qPrintable(handle.error));
        return 1;
    }
    DatabaseFile::release(handle.path);
    std::printf("%.3f\n", timer.nsecsElapsed() / 1e6);
    return 0;
}

// One test sheet of the fixture folder and the truth file of its layout.
struct SheetFile {
    QString path;
    QString truth;
};

// The sheets of `folder` in the order of their layouts: text PDF, scan, scan inside a PDF,
// photo.
QList<SheetFile> sheetFiles(const QDir& folder)
{
    QList<SheetFile> files;
    // Truth files sorted by name; each one's sheets follow in the suffix order below, and a truth
    // with no sheet adds nothing.
    const QStringList truths =
        folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& truth : truths) {
        // completeBaseName keeps every dot but the last: "a.b.json" gives "a.b".
        const QString stem = QFileInfo(truth).completeBaseName();
        for (const QString& suffix : {QStringLiteral(".pdf"), QStringLiteral("-scan.jpg"),
                                      QStringLiteral("-scan.pdf"), QStringLiteral("-photo.jpg")}) {
            if (folder.exists(stem + suffix))
                files.append({folder.filePath(stem + suffix), folder.filePath(truth)});
        }
    }
    return files;
}

// The floor of reading a sheet: the words of a text PDF with their boxes, or the characters on
// a picture (the page of a PDF without text rendered at 300 dpi first), by the tools the reader
// stands on, as programs.
QStringList sheetFloor(const QString& path)
{
    // Checked before ".pdf", which such a name also ends with.
    if (path.endsWith(QLatin1String("-scan.pdf")))
        return {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                QStringLiteral("pdftoppm -r 300 -gray -png -singlefile \"$1\" | "
                               "tesseract stdin stdout -l jpn+eng"),
                QStringLiteral("sh"), path};
    if (path.endsWith(QLatin1String(".pdf")))
        return {QStringLiteral("pdftotext"), QStringLiteral("-bbox"), path, QStringLiteral("-")};
    // Any other file, such as the JPEG scans and photos, goes straight to tesseract.
    return {QStringLiteral("tesseract"), path, QStringLiteral("stdout"), QStringLiteral("-l"),
            QStringLiteral("jpn+eng")};
}

QString floorName(const QString& path)
{
    if (path.endsWith(QLatin1String("-scan.pdf")))
        return QStringLiteral("pdftoppm + tesseract");
    return path.endsWith(QLatin1String(".pdf")) ? QStringLiteral("pdftotext -bbox")
                                                : QStringLiteral("tesseract");
}

// Milliseconds of one run of `command`, from start to end; nothing when it failed.
std::optional<double> timedCommand(const QStringList& command)
{
    QProcess process;
    process.setProgram(command.first());
    process.setArguments(command.mid(1));
    // Output goes to the null device, so none is collected.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start();
    // -1 waits without limit; a failed start, a crash or a nonzero exit code all give nothing.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return timer.nsecsElapsed() / 1e6;
}

// Reads one sheet `rounds` times, each followed by its floor; the times of both and the score
// of the last reading, as cells of the score table.
bool measureSheet(const reading::SheetReader& reader, const SheetFile& file, int rounds,
                  sheet_score::SheetScore* score, QStringList* cells)
{
    sheet_score::SheetTruth truth;
    QString error;
    if (!sheet_score::loadTruth(file.truth, &truth, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    QList<double> reads;
    QList<double> floors;
    reading::SheetReading last;
    for (int round = 0; round < rounds; ++round) {
        reading::SheetReading sheet;
        QElapsedTimer timer;
        timer.start();
        // The callback answers true on every call.
        const bool read = reader.read(
            file.path, [](int, int) { return true; }, &sheet, &error);
        reads.append(timer.nsecsElapsed() / 1e6);
        // The floor runs right after each read, so reader and floor alternate over the rounds.
        const std::optional<double> floor = timedCommand(sheetFloor(file.path));
        // Any failed read or floor ends the measurement with false.
        if (!read || !floor) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(file.path),
                         read ? "the floor failed" : qPrintable(error));
            return false;
        }
        floors.append(*floor);
        last = sheet;
    }
    *score = sheet_score::scoreSheet(QFileInfo(file.path).fileName(), truth, last);
    // Six cells, matching the six extra headers readSheets passes: median and minimum of both, the
    // ratio of medians and the floor's name.
    const auto ms = [](double value) { return QString::number(value, 'f', 1); };
    *cells = {ms(median(reads)),
              ms(*std::min_element(reads.begin(), reads.end())),
              ms(median(floors)),
              ms(*std::min_element(floors.begin(), floors.end())),
              QString::number(median(reads) / median(floors), 'f', 2) % u'x',
              floorName(file.path)};
    return true;
}

// Every sheet of `folder`: the score table with the reader's and the floor's times.
int readSheets(const QString& folder, int rounds)
{
    const QList<SheetFile> files = sheetFiles(QDir(folder));
    // Rounds below 1 are refused too, under the same message.
    if (files.isEmpty() || rounds < 1) {
        std::fprintf(stderr, "no test sheets in %s\n", qPrintable(folder));
        return 1;
    }
    // One reader serves every sheet and every round.
    const reading::SheetReader reader({});
    QList<sheet_score::SheetScore> scores;
    QList<QStringList> cells;
    for (const SheetFile& file : files) {
        sheet_score::SheetScore score;
        QStringList times;
        // The first sheet that fails ends the whole run with 1.
        if (!measureSheet(reader, file, rounds, &score, &times))
            return 1;
        scores.append(score);
        cells.append(times);
    }
    const QString table = sheet_score::scoreTable(
        scores,
        {QStringLiteral("read ms (median)"), QStringLiteral("read ms (min)"),
         QStringLiteral("floor ms (median)"), QStringLiteral("floor ms (min)"),
         QStringLiteral("ratio (medians)"), QStringLiteral("floor")},
        cells);
    std::fputs(table.toUtf8().constData(), stdout);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // The transfer modes need a mode, a database and a target; with fewer arguments they fall
    // through to run below.
    if (argc > 3 && (qstrcmp(argv[1], "export-csv") == 0 || qstrcmp(argv[1], "import-csv") == 0 ||
                     qstrcmp(argv[1], "examine-csv") == 0 || qstrcmp(argv[1], "backup") == 0)) {
        QCoreApplication app(argc, argv);
        return timedTransfer(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                             QString::fromLocal8Bit(argv[3]));
    }
    if (argc > 2 && qstrcmp(argv[1], "open-database") == 0) {
        QCoreApplication app(argc, argv);
        return timedOpen(QString::fromLocal8Bit(argv[2]));
    }
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("run");
    if (mode == QLatin1String("generate") && argc > 3) {
        QCoreApplication app(argc, argv);
        return generate(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toLong(),
                        argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 0);
    }
    if (mode == QLatin1String("read-sheets") && argc > 2) {
        QCoreApplication app(argc, argv);
        return readSheets(QString::fromLocal8Bit(argv[2]),
                          argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 5);
    }
    // read-column makes no QCoreApplication.
    if (mode == QLatin1String("read-column") && argc > 3)
        return readColumn(argv[2], argv[3]);
    // The child modes build their own QApplication.
    if (mode == QLatin1String("child-login"))
        return childLogin(argc, argv);
    if (mode == QLatin1String("child-floor"))
        return childFloor();
    if (mode == QLatin1String("child-open"))
        return childMain(argc, argv, false);
    if (mode == QLatin1String("child-full"))
        return childMain(argc, argv, true);
    // Every mode not matched above, unknown ones included, ends here in run, with the data folder
    // from the second argument or bench-data in the current folder.
    QCoreApplication app(argc, argv);
    const QString data = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                  : QDir::current().absoluteFilePath(QStringLiteral("bench-data"));
    // The children are started from this same executable.
    return run(QCoreApplication::applicationFilePath(), data);
}
