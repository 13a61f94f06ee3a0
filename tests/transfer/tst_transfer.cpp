// SPDX-License-Identifier: GPL-3.0-or-later
// CSV export and import, backups and restore: the bytes they write, the records they add or
// replace, what they refuse, and the "データ" menu that runs them.

#include "support/test_support.h"
#include "support/text_box.h"
#include "support/window_fixture.h"

#include "app/appearance.h"
#include "app/form_registry.h"
#include "app/message_box.h"
#include "store/analyte_catalogue.h"
#include "store/clock.h"
#include "store/database_file.h"
#include "store/protected_files.h"
#include "store/record_cursor.h"
#include "store/table_schema.h"
#include "store/value_text.h"
#include "transfer/backups.h"
#include "transfer/csv_export.h"
#include "transfer/csv_file_text.h"
#include "transfer/csv_import.h"
#include "transfer/long_task.h"
#include "transfer/restore.h"
#include "transfer/session_backups.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

using namespace talvane;
using namespace talvane::transfer;
using talvane::test::makeDatabase;
using talvane::test::Row;

namespace {

// Opens path with the QSQLITE driver under one fixed connection name, passes the open connection
// to fn, then closes it. The handle lives in its own block so that no copy of it is alive when
// removeDatabase runs, which Qt needs before it removes a connection. If the file cannot be
// opened, QVERIFY2 records the driver's error text and returns before fn runs. The name never
// changes, so fn must not call another helper that opens a connection the same way while it runs.
template <class Fn> void withDatabase(const QString& path, Fn fn)
{
    const QString name = QStringLiteral("tst-transfer");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Every row of Blood in stored order, each value as SQL quotes it (so NULL and '' differ).
QStringList dump(const QString& path)
{
    // Each column becomes quote(column), and the pieces are joined with ||'|'|| so that each row
    // comes back as a single text value. quote() writes NULL as the bare word NULL and an empty
    // text as '', so two dumps can tell them apart. A row that holds only the date 2024/01/02
    // reads "'2024/01/02'|NULL|NULL|...".
    QStringList quotedValues;
    for (const QString& column : schema::bloodColumns())
        quotedValues << QStringLiteral("quote(%1)").arg(schema::quoted(column));
    QStringList rows;
    withDatabase(path, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        // rowid order is the order in which the records were stored. Two dumps therefore compare
        // record by record, and a change in order fails the comparison too.
        QVERIFY(query.exec(QStringLiteral("SELECT %1 FROM Blood ORDER BY rowid")
                               .arg(quotedValues.join(QStringLiteral("||'|'||")))));
        while (query.next())
            rows << query.value(0).toString();
    });
    // If the file could not be opened, the list is empty and withDatabase has already recorded the
    // failure.
    return rows;
}

QVariant pragma(const QString& path, const QString& name)
{
    QVariant value;
    withDatabase(path, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("PRAGMA ") + name) && query.next())
            value = query.value(0);
    });
    return value;
}

// Reads the whole file. A file that cannot be opened gives an empty array, so a missing file and
// an empty one compare equal.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the file's bytes with bytes and creates the file when it is absent. Only the open is
// checked, not how many bytes were written.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Holds a lock on a file the way a running copy of the program holds the file it is writing.
class HeldFile {
public:
    // Opens or creates the file read-write with mode 0600 and close-on-exec, then takes an
    // exclusive flock without waiting. The lock stays until the destructor closes the descriptor.
    // If the open fails or another descriptor already holds the lock, the test fails at once. The
    // leftovers test uses it to mark a temporary file as still being written, so cleanup has to
    // pass that file by.
    explicit HeldFile(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        QVERIFY(m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0);
    }
    ~HeldFile() { ::close(m_fd); }
    // Copying is deleted because two copies would close the same descriptor twice.
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    // The descriptor from ::open. It is negative when the open failed, and in that case the
    // constructor's check has already failed the test.
    int m_fd;
};

// Every line of a failure message of a backup: what failed, "詳細: <cause>", what to do.
void verifyBackupMessage(const QString& message, const QString& about)
{
    // Splits the message into lines and checks its shape. It needs at least four lines: the fixed
    // first line, the expected text anywhere, a cause line second from last that starts with "詳細:
    // " and is longer than six characters, and a last line ending in "ください。". The prefix is four
    // characters long, so the length test leaves at least three characters for the cause.
    const QStringList lines = message.split('\n');
    QVERIFY2(lines.size() >= 4, qPrintable(message));
    QCOMPARE(lines.first(), QStringLiteral("バックアップを作成できませんでした。"));
    QVERIFY2(message.contains(about), qPrintable(message));
    QVERIFY2(lines.at(lines.size() - 2).startsWith("詳細: ") &&
                 lines.at(lines.size() - 2).size() > 6,
             qPrintable(message));
    QVERIFY2(lines.last().endsWith("ください。"), qPrintable(message));
}

// Returns the permission bits together with the set-id and sticky bits (mask 07777), so 0600 and
// 0700 compare exactly. The stat result is not checked; on failure the zeroed struct gives 0.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// Text as UTF-16 LE with a byte-order mark.
QByteArray utf16le(const QString& text)
{
    // Starts with the bytes FF FE and then writes each UTF-16 code unit low byte first, so "A"
    // (0x0041) becomes 41 00. Characters outside the basic plane come through as their two
    // surrogate units, because the loop walks QChar by QChar.
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Collects what each step of an import reported. outcome starts as Failed, so a file that load()
// refuses reads as a failure carrying load()'s error, with nothing counted.
struct ImportRun {
    Outcome outcome = Outcome::Failed;
    QString error;
    qint64 added = 0;
    qint64 duplicates = 0;
    QList<int> duplicateLines;
};

// Runs an import as the program's steps go: load the file, examine it against database, and import
// only when the examination returned Done. The duplicate count and duplicate lines are read after
// examine() whatever its outcome. added stays 0 unless import() ran. Passing null controls means
// no progress and no cancelling, and skipDuplicates matters to import() only.
ImportRun importFile(const QString& database, const QString& csv, bool skipDuplicates = false)
{
    ImportRun run;
    CsvImport import;
    if (!import.load(csv, &run.error))
        return run;
    run.outcome = import.examine(database, nullptr, &run.error);
    run.duplicates = import.duplicateCount();
    run.duplicateLines = import.duplicateLines();
    if (run.outcome == Outcome::Done)
        run.outcome = import.import(database, skipDuplicates, nullptr, &run.error, &run.added);
    return run;
}

// Makes "blood.mdb" in `folder` the way the program makes one and adds analytes of `captions` to
// it, as the analytes window adds them (codes "user-1", ...); the catalogue is then that file's.
// Returns the added codes.
QStringList makeWithAnalytes(const QString& folder, const QStringList& captions)
{
    // The folder becomes the working directory around DatabaseFile::acquire(), which is given no
    // path, and the previous directory is restored afterwards. A failure to add an analyte is only
    // logged, so the returned list can be shorter than captions; callers compare its size or
    // contents.
    makeDatabase(folder);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    DatabaseFile::Handle handle = DatabaseFile::acquire();
    for (const QString& caption : captions) {
        QString error;
        if (!analytes().add(NewAnalyte{{}, caption, {}, {}, 1}, &error))
            qWarning() << "cannot add" << caption << error;
    }
    QStringList codes;
    // The codes come from analytes().added(), so the list holds every added analyte in the
    // catalogue after the loop, not only those added by this call. Adding one caption to a file
    // that already has three gives four codes.
    for (const Analyte* analyte : analytes().added())
        codes << analyte->code;
    // The handle's connection is dropped before release(), so nothing here still uses it when the
    // file is given back.
    handle.db = QSqlDatabase();
    DatabaseFile::release(handle.path);
    QDir::setCurrent(previous);
    return codes;
}

// Every row of Blood with the added columns `codes` too, in stored order, quoted as by dump().
QStringList dumpWith(const QString& path, const QStringList& codes)
{
    // Works like dump() with the given codes appended to the fixed columns, so the values of added
    // analytes are compared too. A missing column makes the query fail, and the failure shows its
    // SQL error.
    QStringList quotedValues;
    for (const QString& column : schema::bloodColumns() + codes)
        quotedValues << QStringLiteral("quote(%1)").arg(schema::quoted(column));
    QStringList rows;
    withDatabase(path, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        QVERIFY2(query.exec(QStringLiteral("SELECT %1 FROM Blood ORDER BY rowid")
                                .arg(quotedValues.join(QStringLiteral("||'|'||")))),
                 qPrintable(query.lastError().text()));
        while (query.next())
            rows << query.value(0).toString();
    });
    return rows;
}

// Each record's date with the values of `codes` (NULL as "-"), read with plain SQL.
QMap<QString, QString> valuesByDate(const QString& path, const QStringList& codes)
{
    // Each code becomes ifnull(code, '-'), so a missing value shows as "-" while an empty text
    // stays empty. The map is keyed by date and the query has no ORDER BY, so the records' dates
    // must differ; a record with a NULL date is keyed by an empty string. A record d3 with user-1
    // 7.2, no user-2 and user-3 x,"y" maps to 7.2|-|x,"y".
    QStringList values;
    for (const QString& code : codes)
        values << QStringLiteral("ifnull(%1, '-')").arg(schema::quoted(code));
    QMap<QString, QString> found;
    withDatabase(path, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        QVERIFY2(query.exec(QStringLiteral("SELECT date, %1 FROM Blood")
                                .arg(values.join(QStringLiteral("||'|'||")))),
                 qPrintable(query.lastError().text()));
        while (query.next())
            found.insert(query.value(0).toString(), query.value(1).toString());
    });
    return found;
}

// The rows of "analytes" and "analyte_ranges", as text.
QStringList analyteRows(const QString& path)
{
    // Both tables go into one list: analytes first, ordered by position, then ranges ordered by
    // code. quote() keeps a NULL low or high apart from a text. Two files are then compared with a
    // single list comparison.
    QStringList rows;
    withDatabase(path, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        QVERIFY(query.exec("SELECT code || '|' || caption || '|' || position || '|' || hidden FROM "
                           "analytes ORDER BY position"));
        while (query.next())
            rows << query.value(0).toString();
        QVERIFY(query.exec("SELECT code || '|' || quote(low) || '|' || quote(high) FROM "
                           "analyte_ranges ORDER BY code"));
        while (query.next())
            rows << query.value(0).toString();
    });
    return rows;
}

// Values that CSV must carry through unchanged.
QList<Row> awkwardRows()
{
    // Four records. The first has a comma, quotes, a CR LF inside a value, an empty text next to a
    // NULL, and Japanese text. The second holds values of exactly kMaxValueLength characters, one
    // of them starting with "=", and a bare LF. The third has only a NULL date. The fourth has a
    // date with spaces around it and values that start with a quote, "=", an apostrophe or a minus
    // sign.
    return {
        {{"date", "2024/01/02"},
         {"wbc", "1,5"},
         {"rbc", "say \"hi\""},
         {"hb", "a\r\nb"},
         {"ht", "<0.1"},
         {"mcv", ""},
         {"mch", QVariant()},
         {"mchc", "陰性"}},
        {{"date", "2024/02/03"},
         {"wbc", QString(kMaxValueLength, u'検')},
         {"rbc", "=" + QString(kMaxValueLength - 1, QLatin1Char('x'))},
         {"bs", "c\nd"}},
        {{"date", QVariant()}},
        {{"date", " 2024/03/04 "},
         {"crp", "\"\""},
         {"ldh", "=1+2"},
         {"ast", "'"},
         {"alt", "''a"},
         {"alp", "-1.5"},
         {"che", "-"}},
    };
}

} // namespace

// Qt Test runs the private slots in the order they are declared. initTestCase() runs once first,
// and init() and cleanup() run around each test. A slot named X_data supplies the rows, and slot X
// runs once for each row.
class TestTransfer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    // Declared first although it is defined last, so it is the first test to run.
    void progressBarShowsHowFarTheWorkIs();

    void exportWritesWhatSpreadsheetsRead();
    void roundTripKeepsEveryByte();
    void formulasAreMarkedForSpreadsheets_data();
    void formulasAreMarkedForSpreadsheets();
    void brokenFilesAreRefusedWithTheirLine_data();
    void brokenFilesAreRefusedWithTheirLine();
    void otherEncodingsAndHeaderCaptions_data();
    void otherEncodingsAndHeaderCaptions();
    void storedRecordsAreFoundAndSkippedOrAdded_data();
    void storedRecordsAreFoundAndSkippedOrAdded();
    void storedRecordsAreFoundByDate_data();
    void storedRecordsAreFoundByDate();
    void importReadsTheFileItOpened();
    void cancelLeavesNothing();
    void backupWhileAWindowHoldsTheFile();
    void automaticBackupsAreRotated();
    void rotationRemovesOnlyItsOwnBackupsByAge();
    void backupsAreNamedByTheClock();
    void keepSettingIsCheckedAndToldOnce_data();
    void keepSettingIsCheckedAndToldOnce();
    void failedAutomaticBackupIsToldAtTheNextStart();
    void backupFailuresSayWhatWhyAndWhatToDo_data();
    void backupFailuresSayWhatWhyAndWhatToDo();
    void backupChecksTheCopyOnTheDisk_data();
    void backupChecksTheCopyOnTheDisk();
    void damagedSourceIsRefusedAndOlderBackupsStay_data();
    void damagedSourceIsRefusedAndOlderBackupsStay();
    void backupFolderIsKeptPrivate_data();
    void backupFolderIsKeptPrivate();
    void leftoversOfKilledWritesAreRemoved();
    void restoreChecksTheBackupFirst_data();
    void restoreChecksTheBackupFirst();
    void restoreTakesOnlyTheRecords_data();
    void restoreTakesOnlyTheRecords();
    void restoreReadsWhatItChecked();
    void addedValuesSurviveCopies_data();
    void addedValuesSurviveCopies();
    void fortyAddedAnalytesRoundTripThroughCsv();
    void addedColumnsAreReadByCodeOrCaption_data();
    void addedColumnsAreReadByCodeOrCaption();
    void importNeverReusesARemovedId();
    void filesOfTheDatabaseAreNeverReplaced_data();
    void filesOfTheDatabaseAreNeverReplaced();

private:
    // The fixture owns the work folder and the list of messages the program showed. The two
    // members below are references into it; they are declared after it, so they bind only once it
    // exists.
    test::WindowFixture m_fixture;
    // A reference to the fixture's pointer, not a copy, so each use reaches whatever folder the
    // fixture holds at that moment.
    const std::unique_ptr<test::WorkDir>& m_dir = m_fixture.dir;
    // The messages the program showed during the test, as the fixture records them. The notice
    // tests count them and read their text.
    QList<MessageRecord>& m_messages = m_fixture.messages;
};

void TestTransfer::initTestCase()
{
    m_fixture.initTestCase();
}

void TestTransfer::init()
{
    m_fixture.init();
    // The flag for changes made this session is cleared before each test. changedThisSession() and
    // makeAutomatic() then see only what the test itself does.
    DatabaseFile::clearChanged();
}

void TestTransfer::cleanup()
{
    // The program's clock goes back to real time even when a test stopped at a failed check before
    // it could clear its own override.
    clock::setForTesting({});
    m_fixture.cleanup();
}

void TestTransfer::exportWritesWhatSpreadsheetsRead()
{
    // Only the first awkward record is stored, so the export's single record can be compared byte
    // for byte.
    const QString database = makeDatabase(m_dir->path(), awkwardRows().mid(0, 1));
    const QString target = m_dir->file("out.csv");
    QString error;
    qint64 rows = 0;
    QCOMPARE(exportCsv(database, target, nullptr, &error, &rows), Outcome::Done);
    QCOMPARE(rows, 1);
    const QByteArray bytes = contents(target);
    // The export starts with the UTF-8 byte-order mark, then the fixed column names separated by
    // commas, then CR LF.
    QByteArray header = "\xEF\xBB\xBF";
    header += schema::bloodColumns().join(',').toUtf8() + "\r\n";
    QVERIFY(bytes.startsWith(header));
    // A field that holds a comma, a quote or a line break is quoted, and its inner quotes are
    // doubled. An empty text is written as "" and a NULL as nothing at all, which is how the
    // import tells them apart again.
    QByteArray record = "2024/01/02,\"1,5\",\"say \"\"hi\"\"\",\"a\r\nb\",<0.1,\"\",,陰性";
    // The test counts 63 fixed columns, and this record sets 8 of them. Eight fields take 7 commas
    // and 63 fields take 62, so 55 more commas close the line before its CR LF.
    record += QByteArray(63 - 8, ',') + "\r\n";
    QCOMPARE(bytes.mid(header.size()), record);
    // The exported file can be read and written by its owner only.
    QCOMPARE(modeOf(target), mode_t(0600));
    // Nothing else was left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).filter(".csv"),
             QStringList{"out.csv"});
}

void TestTransfer::roundTripKeepsEveryByte()
{
    // All four awkward records go out and come back into an empty database in the "fresh"
    // subfolder. Comparing dumps checks every value, NULL against empty text, and the stored
    // order. The size check makes sure the comparison is not between two empty lists.
    const QString database = makeDatabase(m_dir->path(), awkwardRows());
    const QString csv = m_dir->file("all.csv");
    QString error;
    QCOMPARE(exportCsv(database, csv, nullptr, &error), Outcome::Done);
    const QString empty = makeDatabase(m_dir->file("fresh"));
    const ImportRun run = importFile(empty, csv);
    QVERIFY2(run.outcome == Outcome::Done, qPrintable(run.error));
    QCOMPARE(run.added, 4);
    QCOMPARE(dump(empty), dump(database));
    QCOMPARE(dump(empty).size(), 4);
}

void TestTransfer::formulasAreMarkedForSpreadsheets_data()
{
    // Each row is a value stored in wbc and the exact field the export writes for it. Values
    // starting with =, +, -, @, a tab or a CR get a leading apostrophe, except for numbers and
    // marks like "-" and "++". A leading apostrophe is doubled. Quoting for a comma or a line
    // break is applied after the mark, as the carriage-return and comma rows show.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("field"); // as written
    QTest::newRow("formula") << "=1+2" << QByteArray("'=1+2");
    QTest::newRow("plus") << "+SUM(A1)" << QByteArray("'+SUM(A1)");
    QTest::newRow("minus, not a number") << "-2+3" << QByteArray("'-2+3");
    QTest::newRow("at") << "@A1" << QByteArray("'@A1");
    QTest::newRow("tab") << "\t=1" << QByteArray("'\t=1");
    QTest::newRow("carriage return") << "\r=1" << QByteArray("\"'\r=1\"");
    QTest::newRow("formula with a comma") << "=A1,B1" << QByteArray("\"'=A1,B1\"");
    QTest::newRow("apostrophe") << "'x" << QByteArray("''x");
    QTest::newRow("negative number") << "-1.5" << QByteArray("-1.5");
    QTest::newRow("signed number") << "+3" << QByteArray("+3");
    QTest::newRow("grouped number") << "-1,200" << QByteArray("\"-1,200\"");
    QTest::newRow("qualitative mark") << "-" << QByteArray("-");
    QTest::newRow("qualitative marks") << "++" << QByteArray("++");
    QTest::newRow("sign after") << "1+" << QByteArray("1+");
    QTest::newRow("apostrophe inside") << "a'=b" << QByteArray("a'=b");
}

void TestTransfer::formulasAreMarkedForSpreadsheets()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, field);
    const QString database =
        makeDatabase(m_dir->path(), {{{"date", "2024/01/02"}, {"wbc", value}}});
    const QString csv = m_dir->file("out.csv");
    QString error;
    QCOMPARE(exportCsv(database, csv, nullptr, &error), Outcome::Done);
    const QByteArray bytes = contents(csv);
    // The value sits in wbc, the second of the 63 columns, so 61 commas follow it for the 61 empty
    // fields that remain.
    QCOMPARE(bytes.mid(bytes.indexOf("\r\n") + 2),
             "2024/01/02," + field + QByteArray(61, ',') + "\r\n");
    // Our own import takes the mark off again.
    const QString fresh = makeDatabase(m_dir->file("fresh"));
    const ImportRun run = importFile(fresh, csv);
    QVERIFY2(run.outcome == Outcome::Done, qPrintable(run.error));
    QCOMPARE(dump(fresh), dump(database));
}

void TestTransfer::brokenFilesAreRefusedWithTheirLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("what");
    QTest::newRow("unknown column")
        << QByteArray("date,wbc,colour\r\n2024/01/01,1,red\r\n") << 1 << "\"colour\"";
    QTest::newRow("caption two analytes share")
        << QByteArray("date,OTHER\r\n2024/01/01,1\r\n") << 1 << "\"OTHER\"";
    QTest::newRow("no date") << QByteArray("wbc\r\n1\r\n") << 1 << "\"date\"";
    QTest::newRow("column twice") << QByteArray("date,wbc,WBC\r\n") << 1 << "\"wbc\" が二度";
    QTest::newRow("too few fields")
        << QByteArray("date,wbc\r\n2024/01/01,1\r\n2024/01/02\r\n2024/01/03,3\r\n") << 3
        << "項目が 1 個";
    QTest::newRow("too many fields")
        << QByteArray("date,wbc\n2024/01/01,1\n\n2024/01/02,2,3\n") << 4 << "項目が 3 個";
    QTest::newRow("unterminated quote")
        << QByteArray("date,wbc\r\n2024/01/01,\"1\r\n2\r\n2024/01/03,3\r\n") << 2
        << "閉じられていません";
    QTest::newRow("text after a closing quote")
        << QByteArray("date,wbc\r\n\"a\nb\",1\r\n\"2024\"x,1\r\n") << 4 << "後に文字";
    QTest::newRow("bad UTF-8 after a byte-order mark")
        << QByteArray("\xEF\xBB\xBF"
                      "date,wbc\r\n2024/01/01,1\r\n2024/01/02,\xFF\r\n")
        << 3 << "UTF-8";
    QTest::newRow("neither UTF-8 nor CP932")
        << QByteArray("date,wbc\r\n2024/01/01,\x81\r\n") << 2 << "CP932";
    // The array is built with an explicit length so that it keeps the NUL byte and the bytes after
    // it; a plain literal would stop at the NUL.
    QTest::newRow("a NUL byte") << QByteArray("date,wbc\r\n2024/01/01,1\0\r\n", 24) << 2
                                << "NUL 文字";
    QTest::newRow("a NUL byte after Japanese text")
        << QByteArray("date,wbc\r\n2024/01/01,陰性\r\n2024/01/02,1") + '\0' + "\r\n"
        << 3 << "バイナリデータ";
    // An empty file has no header at all, so no line number is expected, only a mention of the
    // header.
    QTest::newRow("empty file") << QByteArray() << 0 << "見出し";
    // A header name of one mebibyte appears in the message as only its first 40 characters and an
    // ellipsis. This keeps the whole error under the thousand characters the test allows.
    QTest::newRow("a header field of a megabyte")
        << "date," + QByteArray(1 << 20, 'x') + "\r\n2024/01/01,1\r\n"
        << 1
        << QStringLiteral("列 \"%1…\" はこのプログラムの列ではありません").arg(QString(40, 'x'));
    QTest::newRow("a value one character too long")
        << "date,wbc\r\n2024/01/01,1\r\n2024/01/02," + QByteArray(kMaxValueLength + 1, 'x') + "\r\n"
        << 3 << "列 \"wbc\" の値が長すぎます（100 文字まで）";
    QTest::newRow("a date of a megabyte in quotes over many lines")
        << "wbc,date\r\n1,\"" + QByteArray("2024/01/01\r\n").repeated(100000) + "\"\r\n"
        << 2 << "列 \"date\" の値が長すぎます（100 文字まで）";
    // Past the first piece of the file read and past the bytes the encoding is decided on.
    const QByteArray manyLines = QByteArray("2024/01/02,1\r\n").repeated(100000);
    QTest::newRow("UTF-8 with a stray byte far on")
        << "date,wbc\r\n2024/01/01,陰性\r\n" + manyLines + "2024/01/03,\xFF\r\n"
        << 100003 << "UTF-8 として読めない";
    // Numbered the same way as the row above, with the bytes that stop decoding on the last line,
    // 100003.
    QTest::newRow("CP932 that stops decoding far on")
        << "date,wbc\r\n2024/01/01,\x89\x41\x90\xAB\r\n" + manyLines + "2024/01/03,\x81\x20\r\n"
        << 100003 << "CP932) として読めない";
}

void TestTransfer::brokenFilesAreRefusedWithTheirLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, what);
    // The database holds one record. Its digest and its record count are checked after the refusal
    // to show that the file was not touched.
    const QString database = makeDatabase(m_dir->path(), {{{"date", "2023/12/31"}}});
    const QByteArray before = talvane::test::fileDigest(database);
    writeFile(m_dir->file("in.csv"), bytes);
    const ImportRun run = importFile(database, m_dir->file("in.csv"));
    QCOMPARE(run.outcome, Outcome::Failed);
    if (line > 0)
        QVERIFY2(run.error.contains(QStringLiteral("\n%1 行目: ").arg(line)),
                 qPrintable(run.error));
    QVERIFY2(run.error.contains(what), qPrintable(run.error));
    // Outside text appears only as a short excerpt.
    QVERIFY2(run.error.size() < 1000, qPrintable(run.error.left(1000)));
    // Every refusal names the file and says that nothing was read.
    QVERIFY2(run.error.contains("in.csv") && run.error.contains("何も読み込んでいません"),
             qPrintable(run.error));
    QCOMPARE(talvane::test::fileDigest(database), before);
    QCOMPARE(dump(database).size(), 1);
}

void TestTransfer::otherEncodingsAndHeaderCaptions_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // What "date", "wbc", "g-gtp" and "pt sec" of the last record hold afterwards.
    QTest::addColumn<QStringList>("stored");
    // In these rows, "-" stands where the last record has no value, including for an empty
    // unquoted field. The lone apostrophe in the apostrophes row leaves an empty text instead.
    QTest::newRow("UTF-8 without a mark, captions in any case")
        << QByteArray("Date,wbc,g-gtp,PT SEC\n2024/05/06,陰性,12,\n")
        << QStringList{"2024/05/06", "陰性", "12", "-"};
    // Captions match regardless of case and of full or half width. "γ－GTP" fills g-gtp and "PT秒"
    // fills pt sec; the AST column is read too but is not among the four checked.
    QTest::newRow("laboratories' spellings, full width too")
        << QByteArray("date,白血球数,ＡＳＴ（ＧＯＴ）,γ－GTP,PT秒\n2024/05/06,5.6,23,12,11.0\n")
        << QStringList{"2024/05/06", "5.6", "12", "11.0"};
    // A CP932 file whose last caption has a space and a full-width character after it. The quoted
    // "1,2" keeps its comma.
    QTest::newRow("CP932")
        << QByteArray("DATE,WBC,G-GTP \x81\x46\r\n2024/05/06,\x89\x41\x90\xAB,\"1,2\"\r\n")
        << QStringList{"2024/05/06", "陰性", "1,2", "-"};
    // The file has a mark at its start, one at the start of a line and one inside a value. Both
    // inner marks are dropped, so pt sec ends up holding the value without them.
    QTest::newRow("UTF-16 with a mark, and one in the middle")
        << utf16le(QStringLiteral("date,pt sec\r\n\uFEFF2024/05/06,陰\uFEFF性\r\n"))
        << QStringList{"2024/05/06", "-", "-", "陰性"};
    QTest::newRow("byte-order marks in the middle of UTF-8")
        << QByteArray("date,wbc,g-gtp\r\n2024/05/05,1,2\r\n\xEF\xBB\xBF"
                      "2024/05/06,\xEF\xBB\xBF陰性,1\xEF\xBB\xBF"
                      "2\r\n")
        << QStringList{"2024/05/06", "陰性", "12", "-"};
    // The leading apostrophe that the export puts in front of each field is removed once, so "''a"
    // becomes "'a" and "'" alone becomes an empty text.
    QTest::newRow("apostrophes the export puts in front")
        << QByteArray("date,wbc,g-gtp,pt sec\r\n'2024/05/06,'=1+2,''a,'\r\n")
        << QStringList{"2024/05/06", "=1+2", "'a", ""};
    // 10000 ASCII lines of 14 bytes each, 140000 bytes in all, come before the first byte outside
    // ASCII, and the file is still read as CP932.
    QTest::newRow("CP932 after a long stretch of ASCII")
        << "DATE,WBC\r\n" + QByteArray("2024/05/05,1\r\n").repeated(10000) +
               "2024/05/06,\x89\x41\x90\xAB\r\n"
        << QStringList{"2024/05/06", "陰性", "-", "-"};
    // A character cut in two where the file is read in pieces.
    const auto across = [](const QByteArray& head, qsizetype cut) {
        // Pads head with line feeds so that head, the padding and the 11 bytes of "2024/05/06,"
        // end exactly at cut. The next character then starts at byte cut, which is the last byte
        // of the first piece because cut is kChunkBytes - 1, and it runs on into the second piece.
        // The blank lines of padding are not read as records.
        return head + QByteArray(cut - head.size() - 11, '\n') + "2024/05/06,";
    };
    const qsizetype cut = CsvFileText::kChunkBytes - 1;
    QTest::newRow("UTF-8 across pieces")
        << across("date,wbc\r\n2024/05/05,陰性\r\n", cut) + "陰性\r\n"
        << QStringList{"2024/05/06", "陰性", "-", "-"};
    QTest::newRow("CP932 across pieces")
        << across("date,wbc\r\n2024/05/05,\x89\x41\x90\xAB\r\n", cut) + "\x89\x41\x90\xAB\r\n"
        << QStringList{"2024/05/06", "陰性", "-", "-"};
    // The first half of a surrogate pair is the last character of the first piece.
    const QString pair = QString::fromUtf8("\xF0\xA0\xAE\xB7");
    // "date,pt sec\r\n" is 13 units and "2024/05/06," is 11, so with kChunkBytes / 2 - 26 line
    // feeds the text before the pair is kChunkBytes / 2 - 2 units. With the mark's two bytes that
    // comes to kChunkBytes - 2 bytes, so the high surrogate fills the last two bytes of the first
    // piece.
    QTest::newRow("UTF-16 across pieces")
        << utf16le("date,pt sec\r\n" +
                   QString(CsvFileText::kChunkBytes / 2 - 26, QLatin1Char('\n')) + "2024/05/06," +
                   pair)
        << QStringList{"2024/05/06", "-", "-", pair};
}

void TestTransfer::otherEncodingsAndHeaderCaptions()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, stored);
    // An empty database, so the only records are the ones read from the file.
    const QString database = makeDatabase(m_dir->path());
    writeFile(m_dir->file("in.csv"), bytes);
    const ImportRun run = importFile(database, m_dir->file("in.csv"));
    QVERIFY2(run.outcome == Outcome::Done, qPrintable(run.error));
    QStringList values; // of the last record
    // Inside the loop, stored is the column's values and hides the fetched list; the comparison
    // after the loop uses the fetched one. value() on an empty column gives an empty string
    // instead of failing.
    for (const char* column : {"date", "wbc", "g-gtp", "pt sec"}) {
        const QStringList stored = talvane::test::storedColumn("Blood", column);
        values << stored.value(stored.size() - 1);
    }
    QCOMPARE(values, stored);
}

void TestTransfer::storedRecordsAreFoundAndSkippedOrAdded_data()
{
    QTest::addColumn<bool>("skip");
    QTest::addColumn<int>("added");
    QTest::newRow("skipped") << true << 1;
    QTest::newRow("added") << false << 2;
}

void TestTransfer::storedRecordsAreFoundAndSkippedOrAdded()
{
    QFETCH(bool, skip);
    QFETCH(int, added);
    // One stored record dated 2024/01/01 with wbc 5.0.
    const QString database =
        makeDatabase(m_dir->path(), {{{"date", "2024/01/01"}, {"wbc", "5.0"}}});
    // Line 3 matches the stored record (its empty rbc counts as the missing one); line 2 differs
    // in one value only.
    writeFile(m_dir->file("in.csv"), "date,wbc,rbc\r\n2024/01/01,5.1,\r\n2024/01/01,5.0,\"\"\r\n");
    // skip only changes what import() does. examine() finds the duplicate either way, so both rows
    // report the same duplicate count and lines, and only added differs: 1 with skipping, 2
    // without.
    const ImportRun run = importFile(database, m_dir->file("in.csv"), skip);
    QVERIFY2(run.outcome == Outcome::Done, qPrintable(run.error));
    QCOMPARE(run.duplicates, 1);
    QCOMPARE(run.duplicateLines, QList<int>{3});
    QCOMPARE(run.added, added);
    QCOMPARE(dump(database).size(), 1 + added);
}

void TestTransfer::storedRecordsAreFoundByDate_data()
{
    // A file this version has not opened for writing yet lacks the index by date: its stored
    // records are searched another way, with the same answers.
    QTest::addColumn<bool>("indexed");
    QTest::newRow("index by date") << true;
    QTest::newRow("file without the index") << false;
}

void TestTransfer::storedRecordsAreFoundByDate()
{
    QFETCH(bool, indexed);
    // Five records: two that share 2024/01/01, one with a NULL date, one with an empty date, and
    // one with nothing but a date.
    const QString database =
        makeDatabase(m_dir->path(), {{{"date", "2024/01/01"}, {"wbc", "5.0"}},
                                     {{"date", "2024/01/01"}, {"wbc", "6.0"}, {"rbc", "4"}},
                                     {{"date", QVariant()}, {"wbc", "1"}},
                                     {{"date", ""}, {"wbc", "2"}},
                                     {{"date", "2024/01/02"}}});
    // Dropping the index by its schema name gives a file like one this version has not yet opened
    // for writing.
    if (!indexed) {
        withDatabase(database, [](QSqlDatabase& db) {
            QVERIFY(
                QSqlQuery(db).exec(QStringLiteral("DROP INDEX %1")
                                       .arg(schema::quoted(QLatin1String(schema::kDateIndex)))));
        });
    }
    // Stored already: line 2 (the second record of its date), 4 (no date, as the third record),
    // 5 (an empty date, as the fourth), 7 (nothing but the date) and 8 (an empty text where the
    // record has none). New: line 3 differs in one value, 6 in the date only, and 9 from the
    // fourth record in its rbc.
    writeFile(m_dir->file("in.csv"), "date,wbc,rbc\r\n"
                                     "2024/01/01,6.0,4\r\n"
                                     "2024/01/01,6.0,\r\n"
                                     ",1,\r\n"
                                     "\"\",2,\r\n"
                                     "2024/01/03,5.0,\r\n"
                                     "2024/01/02,,\r\n"
                                     "2024/01/01,5.0,\"\"\r\n"
                                     ",2,4\r\n");
    // Skipping is on, so only the three new lines are stored: the 5 records from before plus 3.
    const ImportRun run = importFile(database, m_dir->file("in.csv"), true);
    QVERIFY2(run.outcome == Outcome::Done, qPrintable(run.error));
    QCOMPARE(run.duplicateLines, (QList<int>{2, 4, 5, 7, 8}));
    QCOMPARE(run.duplicates, 5);
    QCOMPARE(run.added, 3);
    QCOMPARE(dump(database).size(), 5 + 3);
}

void TestTransfer::importReadsTheFileItOpened()
{
    const QString database = makeDatabase(m_dir->path());
    const QString csv = m_dir->file("in.csv");
    // The two files used here carry different dates, so the stored dates show which one was read.
    writeFile(csv, "date,wbc\r\n2024/01/01,1\r\n2024/01/02,2\r\n");
    CsvImport import;
    QString error;
    // load() opens the file. What follows replaces the name, not the opened file.
    QVERIFY2(import.load(csv, &error), qPrintable(error));
    // Another file put under the name is not read: the one opened is.
    writeFile(m_dir->file("other.csv"), "date,wbc\r\n2099/09/09,9\r\n");
    // Removing and renaming puts a different file under the same name, while the opened one stays
    // as it was.
    QVERIFY(QFile::remove(csv) && QFile::rename(m_dir->file("other.csv"), csv));
    QCOMPARE(import.examine(database, nullptr, &error), Outcome::Done);
    // Two records, the count of the file that was loaded, not of the one-record file now under its
    // name.
    QCOMPARE(import.recordCount(), 2);
    qint64 added = 0;
    QCOMPARE(import.import(database, false, nullptr, &error, &added), Outcome::Done);
    QCOMPARE(added, 2);
    QCOMPARE(talvane::test::storedColumn("Blood", "date"),
             (QStringList{"2024/01/01", "2024/01/02"}));

    // The opened file changed after it was examined: the records examined are not the ones
    // that would be added.
    CsvImport changed;
    // This time the same file gets a line appended after it was examined. import() finds the file
    // changed, refuses, and adds nothing, so the two records stored earlier are all that remain.
    QVERIFY2(changed.load(csv, &error), qPrintable(error));
    QCOMPARE(changed.examine(database, nullptr, &error), Outcome::Done);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::Append));
    file.write("2099/09/10,10\r\n");
    file.close();
    QCOMPARE(changed.import(database, false, nullptr, &error, &added), Outcome::Failed);
    QVERIFY2(error.contains("書き換えられました") && error.contains("何も読み込んでいません"),
             qPrintable(error));
    QCOMPARE(dump(database).size(), 2);
}

void TestTransfer::cancelLeavesNothing()
{
    QList<Row> rows;
    // 9000 distinct dates, each record with two values of full length, make a large database for
    // the three cancellations below.
    for (int i = 0; i < 9000; ++i)
        rows.append({{"date", QStringLiteral("2020/01/%1").arg(i)},
                     {"wbc", QString(kMaxValueLength, 'w')},
                     {"rbc", QString(kMaxValueLength, 'r')}});
    const QString database = makeDatabase(m_dir->path(), rows);
    const QString csv = m_dir->file("out.csv");
    writeFile(csv, "earlier");
    QString error;
    TaskControl cancelled;
    // cancel is already set when the call starts. The export must then report Cancelled, keep the
    // earlier file's bytes, and leave no temporary file next to it.
    cancelled.cancel = true;
    QCOMPARE(exportCsv(database, csv, &cancelled, &error), Outcome::Cancelled);
    QCOMPARE(contents(csv), QByteArray("earlier"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Hidden | QDir::Files).filter(".csv"),
             QStringList{"out.csv"});

    // A real export gives the import below a file to cancel.
    QCOMPARE(exportCsv(database, csv, nullptr, &error), Outcome::Done);
    const QString fresh = makeDatabase(m_dir->file("fresh"));
    CsvImport import;
    QVERIFY(import.load(csv, &error));
    QCOMPARE(import.examine(fresh, nullptr, &error), Outcome::Done);
    qint64 added = -1;
    TaskControl stop;
    // The import is cancelled the same way before any record is stored, so the fresh database
    // stays empty.
    stop.cancel = true;
    QCOMPARE(import.import(fresh, false, &stop, &error, &added), Outcome::Cancelled);
    QCOMPARE(dump(fresh).size(), 0);

    QString file;
    // A manual backup into the "backup" folder is cancelled the same way and leaves no file there,
    // hidden ones included. A folder that was never made also lists as empty.
    QCOMPARE(
        Backups::make(database, m_dir->file("backup"), Backups::Kind::Manual, &stop, &file, &error),
        Outcome::Cancelled);
    QVERIFY(QDir(m_dir->file("backup")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestTransfer::backupWhileAWindowHoldsTheFile()
{
    makeDatabase(m_dir->path(), {{{"date", "2024/01/01"}}});
    // A cursor holds the file and has written a change that is still in the write-ahead log.
    RecordCursor cursor(QStringLiteral("Blood"));
    // The cursor is given only the table name. The file it works on is the blood.mdb made above,
    // as the write-ahead log beside that file shows.
    talvane::test::TextBox date;
    cursor.bind(QStringLiteral("date"), &date);
    QVERIFY(cursor.open());
    // Typing into the bound box and then updating writes a new date into the first record. Because
    // the cursor is still open, the change stays in blood.mdb-wal.
    date.type(QStringLiteral("2024/12/24"));
    QVERIFY(cursor.update());
    QVERIFY(QFile::exists(m_dir->file("blood.mdb-wal")));
    QVERIFY(DatabaseFile::changedThisSession());

    const QString database = m_dir->file("blood.mdb");
    QString file;
    QString error;
    // The backup goes to the folder that folderFor() names; the checks below show it is "backup"
    // next to the database.
    QCOMPARE(Backups::make(database, Backups::folderFor(database), Backups::Kind::Manual, nullptr,
                           &file, &error),
             Outcome::Done);
    // The name is blood- followed by the clock's date in eight digits and its time in six.
    QVERIFY2(QFileInfo(file).fileName().contains(QRegularExpression("^blood-\\d{8}-\\d{6}\\.mdb$")),
             qPrintable(file));
    QCOMPARE(QFileInfo(file).absolutePath(), m_dir->file("backup"));
    QCOMPARE(modeOf(m_dir->file("backup")), mode_t(0700));
    QCOMPARE(modeOf(file), mode_t(0600));
    QVERIFY(Backups::check(file, &error));
    QCOMPARE(dump(file), dump(database));
    // The copy holds the change from the write-ahead log, not only what the main file held.
    QVERIFY(dump(file).value(0).startsWith("'2024/12/24'"));
    // The folder holds only the backup itself, with no journal or temporary file.
    QCOMPARE(QDir(m_dir->file("backup")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(file).fileName()});
    // The copy uses the rollback journal mode "delete", not wal.
    QCOMPARE(pragma(file, "journal_mode").toString(), QStringLiteral("delete"));
    cursor.close();
}

// The name carries the program's clock, which tests set; a second backup in the same second
// counts on.
void TestTransfer::backupsAreNamedByTheClock()
{
    // One record, so there is something to copy.
    const QString database = makeDatabase(m_dir->path(), {{{"date", "2024/01/01"}}});
    // TestOverride fixes the program's clock at 2031-02-03 04:05:06 until it goes out of scope.
    const clock::TestOverride fixed(QDateTime(QDate(2031, 2, 3), QTime(4, 5, 6)));
    QStringList names;
    for (int i = 0; i < 2; ++i) {
        QString file;
        QString error;
        QCOMPARE(Backups::make(database, Backups::folderFor(database), Backups::Kind::Manual,
                               nullptr, &file, &error),
                 Outcome::Done);
        names << QFileInfo(file).fileName();
    }
    // Both backups fall in the same second, so the second name gets "-2" before the extension.
    QCOMPARE(names, QStringList({"blood-20310203-040506.mdb", "blood-20310203-040506-2.mdb"}));
}

void TestTransfer::automaticBackupsAreRotated()
{
    const QString database = makeDatabase(m_dir->path(), {{{"date", "2024/01/01"}}});
    QString file;
    QString error;
    // Nothing changed: no backup.
    QVERIFY(Backups::makeAutomatic(database, 10, &file, &error));
    QVERIFY(!QFileInfo::exists(Backups::folderFor(database)));

    // A manual backup is made first, and the rotation below must leave it.
    QVERIFY(Backups::make(database, Backups::folderFor(database), Backups::Kind::Manual, nullptr,
                          &file, &error) == Outcome::Done);
    const QString manual = file;
    QStringList made;
    for (int i = 0; i < 12; ++i) {
        // makeAutomatic clears the change flag once it has made a backup, as the check after the
        // loop shows, so each round sets the flag again.
        DatabaseFile::noteChanged();
        QVERIFY2(Backups::makeAutomatic(database, 10, &file, &error), qPrintable(error));
        made << QFileInfo(file).fileName();
    }
    QVERIFY(!DatabaseFile::changedThisSession());
    // The two oldest went; the manual backup stays.
    const QStringList left =
        QDir(Backups::folderFor(database)).entryList({"*-auto*.mdb"}, QDir::Files);
    // The glob also accepts names with a count between "-auto" and ".mdb". The sets compare
    // regardless of listing order: made[2] to made[11], the ten newest.
    QCOMPARE(QSet<QString>(left.begin(), left.end()), QSet<QString>(made.begin() + 2, made.end()));
    QVERIFY(QFileInfo::exists(manual));

    // The settings file lives in the working folder, and keep=3 reads back as 3.
    writeFile(m_dir->file("talvane.ini"), "[backup]\nkeep=3\n");
    QCOMPARE(Backups::keepSetting(), 3);
    // Ten automatic backups are listed and three are kept, so rotate() removes seven and returns
    // them.
    QCOMPARE(Backups::rotate(Backups::folderFor(database), Backups::keepSetting()).size(), 7);
    writeFile(m_dir->file("talvane.ini"), "[backup]\nkeep=none\n");
    // A word is not a count, so the default of ten applies.
    QCOMPARE(Backups::keepSetting(), 10);
}

void TestTransfer::rotationRemovesOnlyItsOwnBackupsByAge()
{
    const QString database = makeDatabase(m_dir->path(), {{{"date", "2024/01/01"}}});
    const QString folder = Backups::folderFor(database);
    QString file;
    QString error;
    // The user's own files named like automatic backups, one of them a copy of a real one.
    QVERIFY(QDir().mkpath(folder));
    // The program never made this file, so rotation must leave its content "mine" untouched.
    writeFile(folder + "/blood-20000101-000000-auto.mdb", "mine");
    // Made while the clock was ten years ahead.
    const QDateTime ahead = QDateTime::currentDateTime().addYears(10);
    // Two backups are made with the clock ten years ahead, so their names carry later times than
    // any made afterwards.
    clock::setForTesting(ahead);
    QStringList early;
    for (int i = 0; i < 2; ++i) {
        DatabaseFile::noteChanged();
        QVERIFY2(Backups::makeAutomatic(database, 3, &file, &error), qPrintable(error));
        early << file;
    }
    clock::setForTesting({});
    // A copy of a real backup, saved under a name of its own, still counts as the user's file.
    QVERIFY(QFile::copy(early.first(), folder + "/blood-20000101-000001-auto.mdb"));
    // Made later with the clock put right: the newest three stay, the early ones go first.
    QStringList later;
    for (int i = 0; i < 3; ++i) {
        DatabaseFile::noteChanged();
        QVERIFY2(Backups::makeAutomatic(database, 3, &file, &error), qPrintable(error));
        QVERIFY(QFileInfo::exists(file));
        later << file;
    }
    for (const QString& made : later)
        QVERIFY2(QFileInfo::exists(made), qPrintable(made));
    // The early backups are removed although their names sort after the later ones, so rotation
    // does not go by the time written in the name.
    for (const QString& made : early)
        QVERIFY2(!QFileInfo::exists(made), qPrintable(made));
    QCOMPARE(contents(folder + "/blood-20000101-000000-auto.mdb"), QByteArray("mine"));
    QVERIFY(QFileInfo::exists(folder + "/blood-20000101-000001-auto.mdb"));

    // A listed backup that the user replaced by a file of their own is theirs now.
    QFile::remove(later.first());
    // The listed name now holds a different file, and rotation treats it as not its own.
    writeFile(later.first(), "replaced");
    // Of the two backups still counted as its own, later[1] and later[2], one is kept. Only
    // later[1] is removed and returned.
    QCOMPARE(Backups::rotate(folder, 1), QStringList{later.at(1)});
    QCOMPARE(contents(later.first()), QByteArray("replaced"));
    QVERIFY(QFileInfo::exists(later.at(2)));
    // The kAutomaticList file in the folder is readable and writable by its owner only.
    QCOMPARE(modeOf(folder + "/" + Backups::kAutomaticList), mode_t(0600));
}

void TestTransfer::keepSettingIsCheckedAndToldOnce_data()
{
    // Each row gives the settings file's contents, the count keepSetting() must return, and text
    // the message must contain. An unusable value falls back to 10, and a value above 1000 falls
    // back to 1000.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("keep");
    QTest::addColumn<QString>("told"); // what the message says; empty: nothing
    QTest::newRow("absent") << QByteArray("[login]\ndefault_id=7\n") << 10 << QString();
    QTest::newRow("three") << QByteArray("[backup]\nkeep = 3\n") << 3 << QString();
    QTest::newRow("the largest") << QByteArray("[backup]\nkeep=1000\n") << 1000 << QString();
    QTest::newRow("zero") << QByteArray("[backup]\nkeep=0\n") << 10 << "\"0\" は使えません";
    QTest::newRow("negative") << QByteArray("[backup]\nkeep=-1\n") << 10 << "\"-1\" は使えません";
    QTest::newRow("a word") << QByteArray("[backup]\nkeep=abc\n") << 10 << "\"abc\" は使えません";
    QTest::newRow("empty") << QByteArray("[backup]\nkeep=\n") << 10 << "\"\" は使えません";
    QTest::newRow("a fraction") << QByteArray("[backup]\nkeep=2.5\n") << 10 << "使えません";
    QTest::newRow("too large") << QByteArray("[backup]\nkeep=1001\n") << 1000 << "大きすぎます";
    // 99999999999 does not fit in 32 bits, yet it is reported as too large rather than unusable.
    // The row after it goes past 64 bits.
    QTest::newRow("past 32 bits") << QByteArray("[backup]\nkeep=99999999999\n") << 1000
                                  << "\"99999999999\" は大きすぎます";
    QTest::newRow("past 64 bits") << QByteArray("[backup]\nkeep=999999999999999999999999\n") << 1000
                                  << "大きすぎます";
}

void TestTransfer::keepSettingIsCheckedAndToldOnce()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, keep);
    QFETCH(QString, told);
    makeDatabase(m_dir->path());
    writeFile(m_dir->file("talvane.ini"), ini);
    // problem starts as "unset", so the test also sees keepSetting() empty it when nothing is
    // wrong.
    QString problem = QStringLiteral("unset");
    QCOMPARE(Backups::keepSetting(&problem), keep);
    QVERIFY2(told.isEmpty() ? problem.isEmpty() : problem.contains(told), qPrintable(problem));
    // The message also states the count that is used instead.
    if (!told.isEmpty())
        QVERIFY2(problem.contains(QStringLiteral("%1 個を残します").arg(keep)),
                 qPrintable(problem));

    // Told at a start, once; told again once it was put right and spoilt anew.
    for (int start = 0; start < 2; ++start)
        showBackupNotices(nullptr);
    // Two starts in a row produce a single message.
    QCOMPARE(m_messages.size(), told.isEmpty() ? 0 : 1);
    if (told.isEmpty())
        return;
    QCOMPARE(m_messages.first().text, problem);
    // Once the setting is put right and then spoilt again, it is reported anew, once across the
    // two starts, for two messages in all.
    writeFile(m_dir->file("talvane.ini"), "[backup]\nkeep=4\n");
    showBackupNotices(nullptr);
    writeFile(m_dir->file("talvane.ini"), ini);
    showBackupNotices(nullptr);
    showBackupNotices(nullptr);
    QCOMPARE(m_messages.size(), 2);
}

void TestTransfer::failedAutomaticBackupIsToldAtTheNextStart()
{
    const QString database = makeDatabase(m_dir->path(), {{{"date", "2024/01/01"}}});
    // A plain file named "backup" takes the place the folder needs.
    writeFile(m_dir->file("backup"), "a file where the folder belongs");
    DatabaseFile::noteChanged();
    // backUpAtEnd shows nothing itself and leaves the change flag set, so the failure waits for
    // the next start.
    backUpAtEnd();
    QVERIFY(m_messages.isEmpty());
    QVERIFY(DatabaseFile::changedThisSession());

    // The next start reports the failure, naming the path that is not a folder.
    showBackupNotices(nullptr);
    QCOMPARE(m_messages.size(), 1);
    const QString text = m_messages.first().text;
    QVERIFY2(
        text.contains("自動バックアップを作成できませんでした") &&
            text.contains(
                QStringLiteral("\"%1\" はフォルダではありません").arg(m_dir->file("backup"))) &&
            text.contains("\n詳細: ") && text.endsWith("ください。"),
        qPrintable(text));
    // Told once.
    showBackupNotices(nullptr);
    QCOMPARE(m_messages.size(), 1);
    // After the message is shown, the state file kStateFileName is no longer in the working
    // folder.
    QVERIFY(!QFileInfo::exists(m_dir->file(kStateFileName)));

    // Once the folder can be made, the next end makes the backup and tells nothing.
    QFile::remove(m_dir->file("backup"));
    // With the blocking file removed and the change flag still set, backUpAtEnd makes one
    // automatic backup, and the next start reports nothing new.
    backUpAtEnd();
    QCOMPARE(QDir(m_dir->file("backup")).entryList({"*-auto.mdb"}).size(), 1);
    showBackupNotices(nullptr);
    QCOMPARE(m_messages.size(), 1);
}

void TestTransfer::backupFailuresSayWhatWhyAndWhatToDo_data()
{
    // Each row names a fault to set up and text the resulting message must contain.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("about");
    QTest::newRow("no database") << "no database"
                                 << "blood.mdb";
    QTest::newRow("another program's database")
        << "foreign"
        << "このプログラムのデータベースファイルではありません";
    QTest::newRow("a file named backup") << "file"
                                         << "はフォルダではありません";
    QTest::newRow("a folder named under a file") << "under a file"
                                                 << "を作成できません";
    QTest::newRow("a table without a column") << "no column"
                                              << "テーブル \"Blood\" に列 \"wbc\" がありません";
}

void TestTransfer::backupFailuresSayWhatWhyAndWhatToDo()
{
    QFETCH(QString, fault);
    QFETCH(QString, about);
    // The path is fixed, so the "no database" row can point at a file that was never made.
    const QString database = m_dir->file("blood.mdb");
    QString folder = Backups::folderFor(database);
    // Every row except "no database" needs a real database to spoil.
    if (fault != "no database")
        makeDatabase(m_dir->path());
    if (fault == "foreign")
        withDatabase(database, [](QSqlDatabase& db) {
            // A different application_id marks the file as another program's.
            QVERIFY(QSqlQuery(db).exec("PRAGMA application_id = 7"));
        });
    if (fault == "no column")
        withDatabase(database, [](QSqlDatabase& db) {
            // Dropping wbc leaves a Blood table that the backup refuses, naming the table and the
            // column.
            QVERIFY(QSqlQuery(db).exec("ALTER TABLE Blood DROP COLUMN wbc"));
        });
    // A plain file takes the folder's path.
    if (fault == "file")
        writeFile(folder, "x");
    if (fault == "under a file") {
        // The folder would have to be made under a plain file, which is impossible.
        writeFile(m_dir->file("plain"), "x");
        folder = m_dir->file("plain/nightly");
    }
    QString file;
    QString error;
    QCOMPARE(Backups::make(database, folder, Backups::Kind::Manual, nullptr, &file, &error),
             Outcome::Failed);
    // Whatever the fault, make() returns Failed, and the message has the full shape that
    // verifyBackupMessage checks.
    verifyBackupMessage(error, about);
}

void TestTransfer::backupChecksTheCopyOnTheDisk_data()
{
    QTest::addColumn<QString>("spoil");   // what the disk does to the copy before it is checked
    QTest::addColumn<QString>("refusal"); // empty: the backup is made
    // "nothing" and "nothing, indexed" must be accepted. The other rows spoil the copy and give
    // the text of its refusal.
    QTest::newRow("kept as written") << "nothing" << QString();
    QTest::newRow("kept, the records with an index of ours") << "nothing, indexed" << QString();
    QTest::newRow("a page overwritten") << "page"
                                        << "4 ページ目が書き込んだ内容と違います";
    // A change that leaves the file well formed: only the comparison finds it.
    QTest::newRow("one character of a value changed") << "value"
                                                      << "ページ目が書き込んだ内容と違います";
    QTest::newRow("the last page lost") << "cut"
                                        << "大きさが";
    QTest::newRow("the tables changed") << "column"
                                        << "ページ目が書き込んだ内容と違います";
}

// The copy is checked as it lies on the disk: what the disk did not keep as it was written is
// refused, and nothing is left under a backup's name.
void TestTransfer::backupChecksTheCopyOnTheDisk()
{
    QFETCH(QString, spoil);
    QFETCH(QString, refusal);
    QList<Row> rows;
    // 400 records with 90-character values fill more than five 4096-byte pages, which the hook
    // checks before it spoils anything. The dates run from 2024/00000 to 2024/00399.
    for (int i = 0; i < 400; ++i)
        rows.append({{"date", QStringLiteral("2024/%1").arg(i, 5, 10, QLatin1Char('0'))},
                     {"wbc", QString(90, 'w')}});
    const QString database = makeDatabase(m_dir->path(), rows);
    if (spoil == "nothing, indexed")
        withDatabase(database, [](QSqlDatabase& db) {
            // An index named BloodDate on date, present in the source and therefore in the copy.
            QVERIFY(QSqlQuery(db).exec("CREATE INDEX BloodDate ON Blood (date)"));
        });
    // The hook runs on the written copy before the copy is checked. A QVERIFY inside it only
    // leaves the lambda.
    Backups::setCopyHook([&spoil](const QString& copy) {
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() > 5 * 4096);
        if (spoil == "page") {
            // Offset 3 × 4096 is the start of the fourth page, counting from one, so the refusal
            // names page 4.
            file.seek(3 * 4096);
            file.write(QByteArray(4096, '\x5A'));
        } else if (spoil == "value") {
            // at + 9 is the last digit of "2024/00123". Writing 4 turns it into "2024/00124",
            // another record's date, so the file stays well formed and only the comparison with
            // the source finds the change.
            const qint64 at = file.readAll().indexOf("2024/00123");
            QVERIFY(at > 0);
            file.seek(at + 9);
            file.write("4");
        } else if (spoil == "cut") {
            // Dropping the last 4096 bytes removes the last page, and the check reports the size.
            QVERIFY(file.resize(file.size() - 4096));
        }
        file.close();
        // Renaming a column through SQL rewrites the schema and leaves the file consistent.
        if (spoil == "column")
            withDatabase(copy, [](QSqlDatabase& db) {
                QVERIFY(QSqlQuery(db).exec("ALTER TABLE Blood RENAME COLUMN wbc TO wbc_old"));
            });
    });
    QString file;
    QString error;
    const Outcome outcome = Backups::make(database, Backups::folderFor(database),
                                          Backups::Kind::Manual, nullptr, &file, &error);
    // The hook is cleared straight after make(), before any check that could return early, so no
    // later backup runs it.
    Backups::setCopyHook({});
    if (refusal.isEmpty()) {
        QVERIFY2(outcome == Outcome::Done, qPrintable(error));
        QVERIFY2(Backups::check(file, &error), qPrintable(error));
        QCOMPARE(dump(file), dump(database));
        return;
    }
    QCOMPARE(outcome, Outcome::Failed);
    verifyBackupMessage(error, QStringLiteral("書き込んだバックアップの確認に失敗しました。"));
    QVERIFY2(error.contains(refusal), qPrintable(error));
    // After a refusal the folder holds nothing at all, hidden temporary files included.
    QCOMPARE(QDir(Backups::folderFor(database)).entryList(QDir::Files | QDir::Hidden),
             QStringList());
}

void TestTransfer::damagedSourceIsRefusedAndOlderBackupsStay_data()
{
    QTest::addColumn<QString>("damage"); // what is wrong in one b-tree page of the records
    QTest::addColumn<QString>("found");  // what the check of the copy says
    QTest::newRow("rowids out of order") << "order"
                                         << "\"Blood\" の行番号";
    QTest::newRow("a cell pointer past the page") << "cell"
                                                  << "malformed";
    QTest::newRow("a child page past the file") << "child"
                                                << "malformed";
    QTest::newRow("a cell pointer past an index page") << "index"
                                                       << "ページ目を読み解けません";
}

// A source damaged already gives a faithful copy that is damaged as well: it is refused, the user
// is told, and the older automatic backups stay in the rotation instead of being pushed out.
void TestTransfer::damagedSourceIsRefusedAndOlderBackupsStay()
{
    QFETCH(QString, damage);
    QFETCH(QString, found);
    QList<Row> rows;
    // The same 400 records as in the copy test, plus an index. This gives leaf pages of the table
    // and of the index, and an interior page of the table.
    for (int i = 0; i < 400; ++i)
        rows.append({{"date", QStringLiteral("2024/%1").arg(i, 5, 10, QLatin1Char('0'))},
                     {"wbc", QString(90, 'w')}});
    const QString database = makeDatabase(m_dir->path(), rows);
    withDatabase(database, [](QSqlDatabase& db) {
        QVERIFY(QSqlQuery(db).exec("CREATE INDEX BloodDate ON Blood (date)"));
    });
    const QString folder = Backups::folderFor(database);
    QString file;
    QString error;
    QStringList older;
    // Two good automatic backups with keep set to 2 fill the rotation before the source is
    // damaged.
    for (int i = 0; i < 2; ++i) {
        DatabaseFile::noteChanged();
        QVERIFY2(Backups::makeAutomatic(database, 2, &file, &error), qPrintable(error));
        older << QFileInfo(file).fileName();
    }
    QFile source(database);
    QVERIFY(source.open(QIODevice::ReadWrite));
    QByteArray bytes = source.readAll();
    // The page size is the big-endian 16-bit value at offset 16 of the SQLite header.
    const int pageSize = (uchar(bytes.at(16)) << 8) | uchar(bytes.at(17));
    // The first b-tree page of the wanted kind after the schema's, with two cells at least: a
    // leaf of a table or of an index, or an interior page of a table.
    const char kind = damage == "child" ? '\x05' : (damage == "index" ? '\x0A' : '\x0D');
    // A b-tree page header holds its cell count as a big-endian 16-bit value at offsets 3 and 4.
    const auto cells = [&bytes](qint64 page) {
        return (uchar(bytes.at(page + 3)) << 8) | uchar(bytes.at(page + 4));
    };
    qint64 at = pageSize;
    // The search starts at the second page, because the first holds the file header and the
    // schema. In SQLite's format, 0x05 marks an interior table page, 0x0A a leaf index page and
    // 0x0D a leaf table page.
    while (at < bytes.size() && (bytes.at(at) != kind || cells(at) < 2))
        at += pageSize;
    // A page of the wanted kind must have been found before the end of the file.
    QVERIFY(at < bytes.size());
    if (damage == "order") { // the first two cell pointers swapped
        // A leaf page's cell pointers start at offset 8, two bytes each. Swapping the first two
        // puts two rowids out of order.
        const QByteArray first = bytes.mid(at + 8, 2);
        bytes.replace(at + 8, 2, bytes.mid(at + 10, 2));
        bytes.replace(at + 10, 2, first);
    } else if (damage == "cell" || damage == "index") {
        // The first cell pointer is changed to point past the end of the page.
        bytes.replace(at + 8, 2, QByteArray("\x7F\xF0", 2));
    } else { // the right child
        // On an interior page, offset 8 holds the right child's page number. It is set to a page
        // far beyond the end of the file.
        bytes.replace(at + 8, 4, QByteArray("\x00\x7F\xFF\xF0", 4));
    }
    // The whole file is written back in place.
    QVERIFY(source.seek(0) && source.write(bytes) == bytes.size());
    source.close();

    DatabaseFile::noteChanged();
    // The damaged source is copied faithfully, the copy fails its check, and makeAutomatic returns
    // false.
    QVERIFY(!Backups::makeAutomatic(database, 2, &file, &error));
    verifyBackupMessage(
        error, QStringLiteral("データベースファイル \"%1\" が壊れています。").arg(database));
    QVERIFY2(error.contains(found) && error.contains("前のバックアップに戻す"), qPrintable(error));
    // The change flag stays set, so the next end tries again.
    QVERIFY(DatabaseFile::changedThisSession());
    QStringList left = QDir(folder).entryList({"*.mdb"}, QDir::Files | QDir::Hidden);
    left.sort();
    older.sort();
    // Only the two older backups remain; the failed one did not push either of them out.
    QCOMPARE(left, older);
    // rotate() with keep 2 has nothing left to remove.
    QVERIFY(Backups::rotate(folder, 2).isEmpty());
    for (const QString& name : older)
        QVERIFY2(Backups::check(QDir(folder).filePath(name), &error), qPrintable(error));
}

void TestTransfer::backupFolderIsKeptPrivate_data()
{
    // Each row names the state the folder is found in and the refusal text. The rows mentioning
    // "other" need a second owner.
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("refusal"); // empty: used, and made 0700
    QTest::newRow("open to everyone") << "0777" << QString();
    QTest::newRow("the user's link to the user's folder") << "own link" << QString();
    QTest::newRow("another user's folder") << "other's folder"
                                           << "他のユーザーのものなので使いません";
    QTest::newRow("the user's link to another user's folder")
        << "link to other's"
        << "他のユーザーのものなので使いません";
    QTest::newRow("another user's link") << "other's link"
                                         << "他のユーザーが作ったシンボリックリンク";
}

void TestTransfer::backupFolderIsKeptPrivate()
{
    QFETCH(QString, found);
    QFETCH(QString, refusal);
    // Giving a file to another user needs the administrator, so those rows are skipped otherwise.
    if (found.contains("other") && ::geteuid() != 0)
        QSKIP("only the administrator can make a folder that is another user's");
    // A uid other than the running user's, used as the other owner.
    const uid_t other = 65534;
    const QString database = makeDatabase(m_dir->path(), {{{"date", "2024/01/01"}}});
    const QString folder = Backups::folderFor(database);
    const QString elsewhere = m_dir->file("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    // The link target starts open to everyone, so a success must tighten whichever folder the
    // backup lands in.
    QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0777) == 0);
    if (found == "0777") {
        // Closed at the next start already, before the restore dialog could look into it.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        // The notices at start already close the folder to 0700. It is opened again so that make()
        // below has to close it as well.
        showBackupNotices(nullptr);
        QCOMPARE(modeOf(folder), mode_t(0700));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    } else {
        // In every other row the backup folder is a symbolic link to elsewhere.
        QVERIFY(QFile::link(elsewhere, folder));
    }
    if (found == "other's folder" || found == "link to other's")
        QVERIFY(::chown(QFile::encodeName(elsewhere).constData(), other, other) == 0);
    if (found == "other's folder") {
        // For another user's folder, the link is replaced by the chowned folder itself.
        QFile::remove(folder);
        QVERIFY(QDir().rename(elsewhere, folder));
    }
    if (found == "other's link")
        QVERIFY(::lchown(QFile::encodeName(folder).constData(), other, other) == 0);

    QString file;
    QString error;
    const Outcome outcome =
        Backups::make(database, folder, Backups::Kind::Manual, nullptr, &file, &error);
    if (refusal.isEmpty()) {
        QVERIFY2(outcome == Outcome::Done, qPrintable(error));
        // The folder holding the backup (the link's target, when it is a link) ends up 0700 and
        // the file 0600.
        QCOMPARE(modeOf(QFileInfo(file).absolutePath()), mode_t(0700));
        QCOMPARE(modeOf(file), mode_t(0600));
        return;
    }
    QCOMPARE(outcome, Outcome::Failed);
    verifyBackupMessage(error, refusal);
    // A refused folder receives nothing.
    QVERIFY(QDir(folder).isEmpty());
}

void TestTransfer::leftoversOfKilledWritesAreRemoved()
{
    const QString database = makeDatabase(m_dir->path(), {{{"date", "2024/01/01"}}});
    const QString folder = Backups::folderFor(database);
    QVERIFY(QDir().mkpath(folder));
    // Temporary backup files and their journals, as a killed write leaves them. A journal is
    // removed even without its .tmp file.
    const QStringList stale{".blood-Ab12Cd.tmp", ".blood-Ab12Cd.tmp-journal",
                            ".blood-Xy34Zw.tmp-journal"};
    // Each of these names differs from the stale pattern in one way and must stay: a missing
    // leading dot, a five-character suffix, another extension after .tmp, .mdb instead of .tmp, an
    // unrelated file, and a temporary file that is still held.
    const QStringList kept{".blood-Lk56Mn.tmp",     "blood-Ab12Cd.tmp",  ".blood-Ab12C.tmp",
                           ".blood-Ab12Cd.tmp.bak", ".blood-Ab12Cd.mdb", "notes.txt"};
    const auto plant = [](const QString& where, const QStringList& names) {
        for (const QString& name : names)
            writeFile(where + "/" + name, "partial");
    };
    plant(folder, stale + kept);
    // The held file is locked the way a running copy would hold it, so its name alone does not
    // make it a leftover.
    HeldFile running(folder + "/.blood-Lk56Mn.tmp");
    QStringList expected = kept;
    QString file;
    QString error;
    QCOMPARE(Backups::make(database, folder, Backups::Kind::Manual, nullptr, &file, &error),
             Outcome::Done);
    expected << QFileInfo(file).fileName();
    const auto left = [](const QString& where) {
        QStringList names = QDir(where).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    };
    expected.sort();
    QCOMPARE(left(folder), expected);

    // The same at the next start of the program.
    plant(folder, stale);
    // At start, showBackupNotices removes the stale names again and keeps the rest.
    showBackupNotices(nullptr);
    QCOMPARE(left(folder), expected);

    // A CSV export removes what an earlier export to the same name left.
    const QStringList csvStale{".out.csv.Ab12Cd", ".out.csv.9zZ9zz"};
    // A leftover of an export is named .out.csv. plus six characters. These must stay: the held
    // one, one for another target, one with more after the suffix, one with four characters, and
    // one without the leading dot.
    const QStringList csvKept{".out.csv.Lk56Mn", ".other.csv.Ab12Cd", ".out.csv.Ab12Cd.x",
                              ".out.csv.Ab12", "out.csv.Ab12Cd"};
    plant(m_dir->path(), csvStale + csvKept);
    HeldFile exporting(m_dir->file(".out.csv.Lk56Mn"));
    QCOMPARE(exportCsv(database, m_dir->file("out.csv"), nullptr, &error), Outcome::Done);
    // Only names containing "csv" are compared.
    QStringList csvLeft = left(m_dir->path()).filter("csv");
    QStringList csvExpected = csvKept + QStringList{"out.csv"};
    csvExpected.sort();
    QCOMPARE(csvLeft, csvExpected);
}

void TestTransfer::restoreChecksTheBackupFirst_data()
{
    // Each row names how the backup is spoilt and the text of the refusal; an empty text means the
    // restore goes through.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal"); // empty: restored
    QTest::newRow("good") << "good" << QString();
    QTest::newRow("another program's") << "foreign"
                                       << "このプログラムのデータベースファイルではありません";
    QTest::newRow("damaged") << "damaged"
                             << "壊れています";
    QTest::newRow("newer") << "newer"
                           << "新しいバージョン";
    QTest::newRow("not a database") << "text"
                                    << "データベースファイルではありません";
}

void TestTransfer::restoreChecksTheBackupFirst()
{
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    QList<Row> old;
    // 400 records make the backup larger than five 4096-byte pages, which the damage below needs.
    for (int i = 0; i < 400; ++i)
        old.append({{"date", QStringLiteral("old-%1").arg(i)}, {"wbc", QString(90, 'o')}});
    const QString database = makeDatabase(m_dir->path(), old);
    QString backup;
    QString error;
    QCOMPARE(Backups::make(database, Backups::folderFor(database), Backups::Kind::Manual, nullptr,
                           &backup, &error),
             Outcome::Done);
    const QStringList backedUp = dump(database);
    // The database is made anew with a single record, so a restore has to bring back the 400.
    makeDatabase(m_dir->path(), {{{"date", "new"}}});
    const QStringList current = dump(database);
    if (kind == "foreign")
        withDatabase(backup,
                     [](QSqlDatabase& db) { QSqlQuery(db).exec("PRAGMA application_id = 1234"); });
    if (kind == "newer")
        withDatabase(backup,
                     [](QSqlDatabase& db) { QSqlQuery(db).exec("PRAGMA user_version = 99"); });
    if (kind == "damaged") {
        QFile file(backup);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() > 5 * 4096);
        // The fourth page is overwritten with 0x5A bytes.
        file.seek(3 * 4096);
        file.write(QByteArray(4096, '\x5A'));
    }
    if (kind == "text")
        writeFile(backup, "date,wbc\r\n");
    const QByteArray before = talvane::test::fileDigest(database);

    // check() alone decides. A refused backup leaves the database's bytes as they were.
    const bool usable = Backups::check(backup, &error);
    QCOMPARE(usable, refusal.isEmpty());
    if (!usable) {
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QCOMPARE(talvane::test::fileDigest(database), before);
        return;
    }
    QCOMPARE(Backups::restore(backup, database, nullptr, &error), Outcome::Done);
    QCOMPARE(dump(database), backedUp);
    QVERIFY(dump(database) != current);
    // After the restore the database is in wal journal mode, while the backup itself is in delete
    // mode.
    QCOMPARE(pragma(database, "journal_mode").toString(), QStringLiteral("wal"));
    QCOMPARE(pragma(database, "integrity_check").toString(), QStringLiteral("ok"));
    // A restore counts as a change made this session.
    QVERIFY(DatabaseFile::changedThisSession());
}

void TestTransfer::restoreTakesOnlyTheRecords_data()
{
    QTest::addColumn<QStringList>("craft"); // statements run on the backup
    QTest::addColumn<QString>("refusal");   // empty: restored
    // The program's own CREATE statement for Blood, with wbc declared REAL instead of TEXT.
    const QString realWbc = schema::createStatement("Blood").replace(
        QStringLiteral("\"wbc\" TEXT"), QStringLiteral("\"wbc\" REAL"));
    // For rows with an empty refusal, the three records must come back whatever the backup's own
    // schema adds.
    QTest::newRow("trigger wiping the records")
        << QStringList{"CREATE TRIGGER wipe AFTER INSERT ON Blood BEGIN DELETE FROM Blood; END"}
        << "";
    QTest::newRow("trigger refusing every save")
        << QStringList{"CREATE TRIGGER stop BEFORE INSERT ON Blood "
                       "BEGIN SELECT RAISE(ABORT, 'no'); END"}
        << "";
    QTest::newRow("view, index and another table")
        << QStringList{"CREATE VIEW v AS SELECT date FROM Blood",
                       "CREATE INDEX by_date ON Blood (date)", "CREATE TABLE extra (x)",
                       "INSERT INTO extra VALUES (1)"}
        << "";
    // An index with the program's own index name but built over other columns.
    QTest::newRow("index under the name of the program's own")
        << QStringList{"DROP INDEX Blood_date", "CREATE INDEX Blood_date ON Blood (wbc, date)"}
        << "";
    // The backup is rebuilt with 1024-byte pages.
    QTest::newRow("page size 1024") << QStringList{"PRAGMA page_size = 1024", "VACUUM"} << "";
    // A view named Blood over the renamed table, with a trigger that would delete from that table.
    QTest::newRow("Blood as a view with an INSTEAD OF trigger")
        << QStringList{"ALTER TABLE Blood RENAME TO kept",
                       "CREATE VIEW Blood AS SELECT * FROM kept",
                       "CREATE TRIGGER fake INSTEAD OF INSERT ON Blood BEGIN DELETE FROM kept; END"}
        << "\"Blood\" がこのプログラムの作る形の表ではありません";
    QTest::newRow("REAL column") << QStringList{"ALTER TABLE Blood RENAME TO kept", realWbc,
                                                "INSERT INTO Blood SELECT * FROM kept",
                                                "DROP TABLE kept"}
                                 << "\"wbc\"（REAL）";
    // 101 characters in hb of the third record. The message names the record's place and the
    // limit.
    QTest::newRow("value too long")
        << QStringList{QStringLiteral("UPDATE Blood SET hb = '%1' WHERE rowid = 3")
                           .arg(QString(101, QLatin1Char('9')))}
        << "3 件目の \"hb\" の値が長すぎます（100 文字まで）";
    // A blob in rbc of the second record.
    QTest::newRow("value not a text")
        << QStringList{"UPDATE Blood SET rbc = x'00ff' WHERE rowid = 2"}
        << "2 件目の \"rbc\" の値が文字列ではありません";
    // Added columns come over only as the backup's own table of analytes registers them.
    QTest::newRow("a column no analyte registers")
        << QStringList{"ALTER TABLE Blood ADD COLUMN junk TEXT", "UPDATE Blood SET junk = 'x'"}
        << "";
    // A registered code such as "Bad Code", and user-9 with a range but no column, are not taken
    // over either.
    QTest::newRow("registered codes the program never makes")
        << QStringList{"ALTER TABLE Blood ADD COLUMN \"Bad Code\" TEXT",
                       "INSERT INTO analytes (code, caption, position) VALUES ('Bad Code', 'X', 1)",
                       "INSERT INTO analytes (code, caption, position) VALUES ('user-9', 'Y', 2)",
                       "INSERT INTO analyte_ranges (code, high) VALUES ('user-9', '1')"}
        << "";
    // A file without the analyte tables, marked as layout version 1, is still restored.
    QTest::newRow("file of layout version 1")
        << QStringList{"DROP TABLE analytes", "DROP TABLE analyte_ranges",
                       "PRAGMA user_version = 1"}
        << "";
    // Registers user-1 as an analyte, so its added column is read.
    const QString addUser1 =
        "INSERT INTO analytes (code, caption, position) VALUES ('user-1', 'X', 1)";
    // Like wbc, an added column declared REAL is refused.
    QTest::newRow("added column of REAL type")
        << QStringList{"ALTER TABLE Blood ADD COLUMN \"user-1\" REAL", addUser1}
        << "\"user-1\"（REAL）";
    QTest::newRow("added value too long")
        << QStringList{"ALTER TABLE Blood ADD COLUMN \"user-1\" TEXT", addUser1,
                       QStringLiteral("UPDATE Blood SET \"user-1\" = '%1' WHERE rowid = 2")
                           .arg(QString(101, QLatin1Char('9')))}
        << "2 件目の \"user-1\" の値が長すぎます（100 文字まで）";
}

void TestTransfer::restoreTakesOnlyTheRecords()
{
    QFETCH(QStringList, craft);
    QFETCH(QString, refusal);
    // Three records; only the first has a wbc value.
    const QString database = makeDatabase(
        m_dir->path(), {{{"date", "b1"}, {"wbc", "5.1"}}, {{"date", "b2"}}, {{"date", "b3"}}});
    QString backup;
    QString error;
    QCOMPARE(Backups::make(database, Backups::folderFor(database), Backups::Kind::Manual, nullptr,
                           &backup, &error),
             Outcome::Done);
    const QStringList backedUp = dump(database);
    // The crafted statements run on the backup after it was made.
    withDatabase(backup, [&](QSqlDatabase& db) {
        for (const QString& statement : craft)
            QVERIFY2(QSqlQuery(db).exec(statement), qPrintable(statement));
    });
    // The database holds a trigger of its own (left by a restore of an earlier version).
    makeDatabase(m_dir->path(), {{{"date", "now"}}});
    // The planted trigger deletes every record after an insert. If it survived, the insert and the
    // final count below would show it.
    withDatabase(database, [](QSqlDatabase& db) {
        QVERIFY(QSqlQuery(db).exec(
            "CREATE TRIGGER planted AFTER INSERT ON Blood BEGIN DELETE FROM Blood; END"));
    });
    const QByteArray before = talvane::test::fileDigest(database);

    const Outcome outcome = Backups::restore(backup, database, nullptr, &error);
    if (!refusal.isEmpty()) {
        QCOMPARE(outcome, Outcome::Failed);
        QVERIFY2(error.contains(refusal), qPrintable(error));
        // A refused restore leaves the database's bytes unchanged, and check() refuses the same
        // backup.
        QCOMPARE(talvane::test::fileDigest(database), before);
        QVERIFY(!Backups::check(backup, &error));
        return;
    }
    QVERIFY2(outcome == Outcome::Done, qPrintable(error));
    QCOMPARE(dump(database), backedUp);
    QStringList objects;
    withDatabase(database, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        // Lists every schema object except SQLite's internal ones, ordered by name, each with its
        // SQL.
        QVERIFY(query.exec("SELECT type || ' ' || name || ' ' || sql FROM sqlite_schema "
                           "WHERE name NOT LIKE 'sqlite%' ORDER BY name"));
        while (query.next())
            objects << query.value(0).toString();
        // Saving goes on as usual: nothing of either file's schema runs.
        QVERIFY2(query.exec("INSERT INTO Blood (date) VALUES ('after')"),
                 qPrintable(query.lastError().text()));
    });
    // The program's own tables, the added analytes' and ranges' among them (empty here).
    QCOMPARE(
        objects,
        (QStringList{
            "table Blood " + schema::createStatement("Blood"),
            "index Blood_date " + schema::createDateIndexStatement().replace(" IF NOT EXISTS", ""),
            "table analyte_ranges " + schema::createRangesStatement().replace(" IF NOT EXISTS", ""),
            "table analytes " + schema::createAnalytesStatement().replace(" IF NOT EXISTS", ""),
            "table pass " + schema::createStatement("pass"),
            "table record_ids " +
                schema::createRecordIdsStatement().replace(" IF NOT EXISTS", "")}));
    // No analytes or ranges come over: the crafted rows are dropped, and the plain backup had
    // none.
    QCOMPARE(analyteRows(database), QStringList());
    // The three restored records plus the one inserted afterwards.
    QCOMPARE(dump(database).size(), backedUp.size() + 1);
    QCOMPARE(pragma(database, "integrity_check").toString(), QStringLiteral("ok"));
}

void TestTransfer::restoreReadsWhatItChecked()
{
    const QString database = makeDatabase(m_dir->path(), {{{"date", "kept"}, {"wbc", "4.4"}}});
    QString backup;
    QString error;
    QCOMPARE(Backups::make(database, Backups::folderFor(database), Backups::Kind::Manual, nullptr,
                           &backup, &error),
             Outcome::Done);
    const QStringList backedUp = dump(database);
    makeDatabase(m_dir->path(), {{{"date", "new"}}});
    // The rowids in use before the restore; here that is the single record "new".
    const QStringList rowIdsBefore = talvane::test::queryColumn("SELECT rowid FROM Blood");

    {
        RestoreSource source(database);
        // RestoreSource works in two steps. prepare() checks the backup and keeps what it checked,
        // and restoreInto() writes that into the database.
        QCOMPARE(source.prepare(backup, nullptr, &error), Outcome::Done);
        // Replaced after the check and the question: what is restored is what was checked.
        writeFile(backup, QByteArray("SQLite format 3\0", 16) + QByteArray(8192, '\x5A'));
        // Between the two steps the backup was replaced by a file that starts with the SQLite
        // header and is otherwise filled with 0x5A.
        QCOMPARE(source.restoreInto(nullptr, &error), Outcome::Done);
    }
    QCOMPARE(dump(database), backedUp);
    QCOMPARE(pragma(database, "integrity_check").toString(), QStringLiteral("ok"));
    // Restored rows never take an id the database used before.
    const QStringList rowIdsAfter = talvane::test::queryColumn("SELECT rowid FROM Blood");
    // Only the restored record is left.
    QCOMPARE(rowIdsAfter.size(), 1);
    // The restored record's rowid is above the highest rowid used before.
    QVERIFY(rowIdsAfter.first().toLongLong() > rowIdsBefore.last().toLongLong());
    // The private copy is gone.
    QCOMPARE(QDir(m_dir->path()).entryList({".blood-restore-*"}, QDir::Files | QDir::Hidden),
             QStringList());
}

// The values of added analytes stay with their records through everything that copies the rows
// or numbers them anew: read back by date, with plain SQL, after each.
void TestTransfer::addedValuesSurviveCopies_data()
{
    // Each row names one way the rows get copied.
    QTest::addColumn<QString>("copy");
    QTest::newRow("online backup") << "backup";
    QTest::newRow("restore") << "restore";
    QTest::newRow("CSV round trip") << "csv";
}

void TestTransfer::addedValuesSurviveCopies()
{
    QFETCH(QString, copy);
    const QStringList captions{"HbA1c", "Memo", "Old"};
    // The three analytes get the codes user-1 to user-3.
    const QStringList codes = makeWithAnalytes(m_dir->path(), captions);
    QCOMPARE(codes, (QStringList{"user-1", "user-2", "user-3"}));
    const QString database = m_dir->file("blood.mdb");
    withDatabase(database, [](QSqlDatabase& db) {
        QSqlQuery query(db);
        // d1 and d4 hold user-1 values; d2 holds an empty user-2 before it is deleted; d3 holds a
        // value with a comma and quotes; d5 holds only a user-2. Two ranges are added, one of them
        // for a fixed column, and user-3 is hidden.
        for (const char* sql :
             {"INSERT INTO Blood (date, wbc, \"user-1\", \"user-2\") VALUES ('d1', '5', '5.5', "
              "'a')",
              "INSERT INTO Blood (date, \"user-1\", \"user-2\") VALUES ('d2', '6.1', '')",
              "INSERT INTO Blood (date, \"user-1\", \"user-3\") VALUES ('d3', '7.2', 'x,\"y\"')",
              "INSERT INTO Blood (date, \"user-1\") VALUES ('d4', '8.3')",
              // A middle record goes and a new one comes: rowids no longer follow the dates.
              "DELETE FROM Blood WHERE date = 'd2'",
              "INSERT INTO Blood (date, \"user-2\") VALUES ('d5', '陰性')",
              "INSERT INTO analyte_ranges (code, low, high) VALUES ('user-1', '4.6', '6.2')",
              "INSERT INTO analyte_ranges (code, high) VALUES ('wbc', '90')",
              "UPDATE analytes SET hidden = 1 WHERE code = 'user-3'"})
            QVERIFY2(query.exec(QString::fromUtf8(sql)), sql);
    });
    // Taken before any copy, this map is what each copy must give back.
    const QMap<QString, QString> expected = valuesByDate(database, codes);
    // d2 was deleted.
    QCOMPARE(expected.keys(), (QStringList{"d1", "d3", "d4", "d5"}));
    QCOMPARE(expected.value("d3"), QString("7.2|-|x,\"y\""));
    // The analytes and ranges as they were, compared for the two copies that keep them.
    const QStringList registered = analyteRows(database);
    QString error;
    QString checked; // the file read back
    // Both the backup and the restore row start from a manual backup that has passed its check.
    if (copy != "csv") {
        QVERIFY2(Backups::make(database, Backups::folderFor(database), Backups::Kind::Manual,
                               nullptr, &checked, &error) == Outcome::Done,
                 qPrintable(error));
        QVERIFY2(Backups::check(checked, &error), qPrintable(error));
    }
    if (copy == "restore") {
        // The file moves on: an analyte added, values changed, a record and a range gone.
        QCOMPARE(makeWithAnalytes(m_dir->path(), {"New"}).size(), 4);
        withDatabase(database, [](QSqlDatabase& db) {
            QSqlQuery query(db);
            QVERIFY(query.exec("UPDATE Blood SET \"user-1\" = '0', \"user-4\" = '1'"));
            QVERIFY(query.exec("DELETE FROM Blood WHERE date = 'd1'"));
            QVERIFY(query.exec("DELETE FROM analyte_ranges"));
        });
        QVERIFY2(Backups::restore(checked, database, nullptr, &error) == Outcome::Done,
                 qPrintable(error));
        // After the restore, the database itself is what gets read back.
        checked = database;
        // The program takes the restored file's analytes.
        analytes().readProfile();
        // The catalogue is read again from the restored file. The three codes and the user-1 range
        // come back, and the fourth code does not.
        QCOMPARE(analytes().columns(), schema::bloodColumns() + codes);
        QCOMPARE(analytes().ownRange("user-1")->limits, (RangeLimits{"4.6", "6.2"}));
    }
    if (copy == "csv") {
        QCOMPARE(exportCsv(database, m_dir->file("out.csv"), nullptr, &error), Outcome::Done);
        const QString fresh = m_dir->file("fresh");
        // The fresh file gets the same captions in the same order and therefore the same codes.
        QCOMPARE(makeWithAnalytes(fresh, captions), codes);
        checked = fresh + "/blood.mdb";
        const ImportRun run = importFile(checked, m_dir->file("out.csv"));
        QVERIFY2(run.outcome == Outcome::Done, qPrintable(run.error));
        // Four records: d1, d3, d4 and d5.
        QCOMPARE(run.added, 4);
    }
    QCOMPARE(valuesByDate(checked, codes), expected);
    // A CSV carries only values, so the ranges and hidden flags are compared only for the two file
    // copies.
    if (copy != "csv")
        QCOMPARE(analyteRows(checked), registered);
    // Any SQLite tool reads the added values as plain columns.
    const QString shell = QStandardPaths::findExecutable("sqlite3");
    // Skipped when no sqlite3 program is on the path. -readonly keeps it from writing to the file.
    if (!shell.isEmpty()) {
        QProcess process;
        process.start(shell,
                      {"-readonly", checked, "SELECT \"user-1\" FROM Blood WHERE date = 'd3'"});
        // Waits up to 60 seconds for the program to finish.
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.readAllStandardOutput().trimmed(), QByteArray("7.2"));
    }
}

// Forty added analytes (one hidden) out to CSV and into a file with the same analytes: every
// value back as it was, and the records then found stored already, added values compared too.
void TestTransfer::fortyAddedAnalytesRoundTripThroughCsv()
{
    QStringList captions;
    for (int i = 1; i <= 40; ++i)
        captions << QStringLiteral("項目%1").arg(i);
    const QStringList codes = makeWithAnalytes(m_dir->path(), captions);
    QCOMPARE(codes.size(), 40);
    const QString database = m_dir->file("blood.mdb");
    withDatabase(database, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        // user-40 is hidden, and the export must still write its column.
        QVERIFY(query.exec("UPDATE analytes SET hidden = 1 WHERE code = 'user-40'"));
        QStringList marks;
        // One "?" for each code plus one for date, 41 in all.
        for (int i = 0; i <= codes.size(); ++i)
            marks << "?";
        for (int row = 0; row < 3; ++row) {
            // The join and the two replacements turn user-1,user-2 into "user-1","user-2". Each
            // code gets a quote in front, each comma becomes a quote and a comma, and one more
            // quote closes the last code.
            QVERIFY(query.prepare(
                QStringLiteral("INSERT INTO Blood (date, %1) VALUES (%2)")
                    .arg(codes.join(',').replace("user-", "\"user-").replace(",", "\",") + "\"",
                         marks.join(','))));
            query.addBindValue(QStringLiteral("d%1").arg(row));
            for (int i = 0; i < codes.size(); ++i) {
                // Record d0 holds i.5 in each column, d1 holds empty texts, and d2 holds a formula
                // with a comma, a quote and a line feed.
                const QString values[] = {QStringLiteral("%1.5").arg(i), QString(""),
                                          QStringLiteral("=%1,\"x\"\n").arg(i)};
                // In d1, every odd column is NULL instead (a null value of string type), so the
                // CSV has to keep NULL and empty text apart.
                query.addBindValue(row == 1 && i % 2 ? QVariant(QMetaType(QMetaType::QString))
                                                     : QVariant(values[row]));
            }
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
    });
    const QString csv = m_dir->file("out.csv");
    QString error;
    QCOMPARE(exportCsv(database, csv, nullptr, &error), Outcome::Done);
    // The header holds the fixed columns followed by all forty codes, the hidden one included.
    QVERIFY(contents(csv).startsWith("\xEF\xBB\xBF" +
                                     (schema::bloodColumns() + codes).join(',').toUtf8() + "\r\n"));

    const QString fresh = m_dir->file("fresh");
    QCOMPARE(makeWithAnalytes(fresh, captions), codes);
    const QString copy = fresh + "/blood.mdb";
    ImportRun run = importFile(copy, csv);
    QVERIFY2(run.outcome == Outcome::Done, qPrintable(run.error));
    QCOMPARE(run.added, 3);
    // All three records come back identical, added columns included.
    QCOMPARE(dumpWith(copy, codes), dumpWith(database, codes));
    // A second import of the same file, with skipping on, finds all three records as duplicates.
    run = importFile(copy, csv, true);
    QCOMPARE(run.outcome, Outcome::Done);
    QCOMPARE(run.duplicates, 3);
    QCOMPARE(run.added, 0);
    // A record that differs in an added value only is no duplicate.
    withDatabase(copy, [](QSqlDatabase& db) {
        // Only d0's value of the hidden analyte is changed.
        QVERIFY(QSqlQuery(db).exec("UPDATE Blood SET \"user-40\" = 'other' WHERE date = 'd0'"));
    });
    run = importFile(copy, csv, true);
    // d0 no longer matches, so it is added while the other two are skipped.
    QCOMPARE(run.duplicates, 2);
    QCOMPARE(run.added, 1);
}

void TestTransfer::addedColumnsAreReadByCodeOrCaption_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal"); // empty: read
    QTest::newRow("by code") << QByteArray("date,user-2,wbc\r\nd1,7,5\r\n") << QString();
    // "ｍｅｍｏ" is full-width and lowercase, yet it matches the analyte captioned Memo, and WBC
    // matches wbc.
    QTest::newRow("by caption, case and width aside")
        << QByteArray("date,ｍｅｍｏ,WBC\r\nd1,7,5\r\n") << QString();
    // HDL-C is not an analyte of this file. The message tells the user to add it first, in the
    // analytes window.
    QTest::newRow("an analyte the file has not added")
        << QByteArray("date,HDL-C\r\nd1,50\r\n")
        << QString("1 行目: 列 \"HDL-C\" はこのプログラムの列ではありません。追加した項目の列は、"
                   "先に「項目と基準範囲」でその項目を追加してから読み込んでください。");
}

void TestTransfer::addedColumnsAreReadByCodeOrCaption()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    // HbA1c becomes user-1 and Memo becomes user-2.
    makeWithAnalytes(m_dir->path(), {"HbA1c", "Memo"});
    const QString database = m_dir->file("blood.mdb");
    const QByteArray before = talvane::test::fileDigest(database);
    writeFile(m_dir->file("in.csv"), bytes);
    const ImportRun run = importFile(database, m_dir->file("in.csv"));
    if (!refusal.isEmpty()) {
        QCOMPARE(run.outcome, Outcome::Failed);
        QVERIFY2(run.error.contains(refusal), qPrintable(run.error));
        QCOMPARE(talvane::test::fileDigest(database), before);
        return;
    }
    QVERIFY2(run.outcome == Outcome::Done, qPrintable(run.error));
    // wbc 5, nothing in user-1 and 7 in user-2, whether the column was named by code or by
    // caption.
    QCOMPARE(valuesByDate(database, {"wbc", "user-1", "user-2"}),
             (QMap<QString, QString>{{"d1", "5|-|7"}}));
}

void TestTransfer::importNeverReusesARemovedId()
{
    // d1 and d2 get rowids 1 and 2.
    const QString database = makeDatabase(m_dir->path(), {{{"date", "d1"}}, {{"date", "d2"}}});
    {
        RecordCursor cursor(QStringLiteral("Blood"));
        talvane::test::TextBox date;
        cursor.bind(QStringLiteral("date"), &date);
        QVERIFY(cursor.open());
        // The last record, d2 with rowid 2, is deleted through the cursor.
        QVERIFY(cursor.moveLast());
        QVERIFY(cursor.deleteRow());
        QVERIFY(cursor.close());
    }
    writeFile(m_dir->file("in.csv"), "date\r\nnew\r\n");
    const ImportRun run = importFile(database, m_dir->file("in.csv"));
    QVERIFY2(run.outcome == Outcome::Done, qPrintable(run.error));
    // The imported record gets rowid 3, not the freed rowid 2.
    QCOMPARE(talvane::test::queryColumn("SELECT rowid || ' ' || date FROM Blood"),
             (QStringList{"1 d1", "3 new"}));
}

void TestTransfer::filesOfTheDatabaseAreNeverReplaced_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the database") << "blood.mdb" << true;
    // The same file reached through a path with "..".
    QTest::newRow("by another path") << "sub/../blood.mdb" << true;
    QTest::newRow("a hard link to it") << "link.csv" << true;
    QTest::newRow("a symbolic link to it") << "symlink.csv" << true;
    // The log's name is refused even though no such file exists yet.
    QTest::newRow("its log, not there yet") << "blood.mdb-wal" << true;
    QTest::newRow("its shared memory") << "blood.mdb-shm" << true;
    QTest::newRow("its journal") << "blood.mdb-journal" << true;
    QTest::newRow("a file being written") << "writing.csv" << true;
    QTest::newRow("a file of its own") << "out.csv" << false;
}

void TestTransfer::filesOfTheDatabaseAreNeverReplaced()
{
    QFETCH(QString, target);
    QFETCH(bool, refused);
    const QString database = makeDatabase(m_dir->path(), {{{"date", "d1"}}});
    QDir().mkpath(m_dir->file("sub"));
    // A hard link to the database, named link.csv.
    QCOMPARE(::link(QFile::encodeName(database).constData(),
                    QFile::encodeName(m_dir->file("link.csv")).constData()),
             0);
    // A symbolic link to the database, named symlink.csv.
    QVERIFY(QFile::link(database, m_dir->file("symlink.csv")));
    writeFile(m_dir->file("writing.csv"), "half");
    // writing.csv counts as being written for as long as writing exists.
    const FileInProgress writing(m_dir->file("writing.csv"));
    const QByteArray before = talvane::test::fileDigest(database);

    QString error;
    const Outcome outcome = exportCsv(database, m_dir->file(target), nullptr, &error);
    QCOMPARE(outcome, refused ? Outcome::Failed : Outcome::Done);
    // The refusal asks the user to choose another name.
    if (refused)
        QVERIFY2(error.contains(QStringLiteral("別の名前を選んでください")), qPrintable(error));
    // Whether the export was refused or not, the database and writing.csv stay as they were.
    QCOMPARE(talvane::test::fileDigest(database), before);
    QCOMPARE(dump(database).size(), 1);
    QCOMPARE(contents(m_dir->file("writing.csv")), QByteArray("half"));
}

// The progress dialog of a long piece of work shows how far it is: half the work done fills half
// the bar (its own bar must keep the dialog's range, or every value past 100 is dropped).
void TestTransfer::progressBarShowsHowFarTheWorkIs()
{
    // The work and the timer's handler share these flags. The work sets halfway after its report,
    // and the handler sets release once it has read the bar.
    std::atomic<bool> halfway{false};
    std::atomic<bool> release{false};
    int shownValue = -1;
    int shownMaximum = -1;
    QTimer watch;
    // Every 10 ms the handler looks for the visible top-level widget named transferProgress, but
    // only once halfway is set.
    connect(&watch, &QTimer::timeout, this, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() != QLatin1String("transferProgress") || !top->isVisible() ||
                !halfway)
                continue;
            const auto* bar = top->findChild<QProgressBar*>();
            // Either the bar shows the half, or its range cannot (and never will).
            if (bar && (bar->value() * 2 == bar->maximum() || bar->maximum() < 1000)) {
                shownValue = bar->value();
                shownMaximum = bar->maximum();
                release = true;
            }
        }
    });
    watch.start(10);
    // The work waits on release, which only the handler sets, so the handler has to run while the
    // work waits. A bar whose range can never show the half also releases it; the comparisons
    // below then fail instead of the test waiting forever.
    const transfer::Outcome outcome = transfer::runWithProgress(
        nullptr, QStringLiteral("書き出し"), QStringLiteral("記録を書き出しています..."),
        [&](transfer::TaskControl& control) {
            // A total of 2000 with 1000 reported is expected to appear on the bar as 500 of 1000.
            control.total = 2000;
            control.report(1000);
            halfway = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return transfer::Outcome::Done;
        });
    QCOMPARE(outcome, transfer::Outcome::Done);
    // The bar keeps the dialog's maximum of 1000, not the task's total of 2000.
    QCOMPARE(shownMaximum, 1000);
    QCOMPARE(shownValue, 500);
}

// QTEST_MAIN creates the application object and runs the slots of TestTransfer.
QTEST_MAIN(TestTransfer)
#include "tst_transfer.moc"
