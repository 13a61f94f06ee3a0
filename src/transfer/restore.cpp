// SPDX-License-Identifier: GPL-3.0-or-later
#include "restore.h"

#include "backups.h"
#include "logging.h"
#include "raw_database.h"

#include "store/analyte_catalogue.h"
#include "store/database_file.h"
#include "store/durable_files.h"
#include "store/sqlite_handles.h"
#include "store/table_schema.h"
#include "store/value_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <QUrl>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace talvane::transfer {

namespace {

const QLatin1String kCopyPrefix(".blood-restore-");
const QLatin1String kCopySuffix(".tmp");

// Passwords are stored as hash strings, longer than any laboratory value.
constexpr qsizetype kMaxPassValueLength = 1000;
constexpr int kRowsPerReport = 1000;

QStringList tables()
{
    return {QString::fromLatin1(schema::kBloodTable), QString::fromLatin1(schema::kPassTable)};
}

qsizetype longestValue(const QString& table)
{
    return table == QLatin1String(schema::kBloodTable) ? kMaxValueLength : kMaxPassValueLength;
}

// The columns of `table` that a restore carries: those of the program, and for "Blood" the
// columns of the analytes that the file's own table "analytes" registers (`added`).
QStringList carriedColumns(const QString& table, const QStringList& added)
{
    QStringList columns = schema::columnsOf(table);
    if (table == QLatin1String(schema::kBloodTable))
        columns << added;
    return columns;
}

// The first column of `ours` in `table` whose declared type is not TEXT, as "column (TYPE)".
QString columnWithOtherType(RawDatabase& db, const QString& table, const QStringList& ours,
                            bool* readable)
{
    sqlite::Statement info(
        db.handle(), QStringLiteral("PRAGMA table_info(%1)").arg(schema::quoted(table)).toUtf8());
    *readable = info.isValid();
    int rc = SQLITE_ERROR;
    while (info.isValid() && (rc = info.step()) == SQLITE_ROW) {
        const QString column = info.text(1);
        const QString type = info.text(2);
        if (ours.contains(column) && type.compare(QLatin1String("TEXT"), Qt::CaseInsensitive) != 0)
            return QStringLiteral("\"%1\"（%2）")
                .arg(column, type.isEmpty() ? QStringLiteral("型なし") : type);
    }
    *readable = rc == SQLITE_DONE;
    return {};
}

QString damagedText()
{
    return QStringLiteral("ファイルが壊れています。\n詳細: ");
}

// Whether `table` is a plain table: not a view (whose reading runs the file's own query), not a
// virtual table, and with row ids.
bool checkPlainTable(RawDatabase& db, const QString& table, QString* error)
{
    sqlite::Statement kind(db.handle(), "SELECT type, sql FROM main.sqlite_schema WHERE name = ?1 "
                                        "COLLATE NOCASE AND type IN ('table', 'view')");
    if (!kind.isValid()) {
        *error = damagedText() + kind.error();
        return false;
    }
    kind.bind(1, table);
    const bool found = kind.step() == SQLITE_ROW;
    const QString type = found ? kind.text(0) : QString();
    const QString sql = found ? kind.text(1).simplified() : QString();
    if (type != QLatin1String("table") ||
        sql.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive) ||
        sql.contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive)) {
        *error = QStringLiteral("\"%1\" がこのプログラムの作る形の表ではありません（%2）。")
                     .arg(table, type.isEmpty() ? QStringLiteral("表がありません") : type);
        return false;
    }
    return true;
}

// Whether every value of `table` is a text (or missing) of a length the records accept: one
// pass over the table, naming the first column at fault.
bool checkValues(RawDatabase& db, const QString& table, const QStringList& columns, QString* error)
{
    QStringList cases;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString quoted = schema::quoted(columns.at(i));
        cases << QStringLiteral("WHEN typeof(%1) NOT IN ('text', 'null') THEN 'type:' || %2 "
                                "WHEN length(%1) > %3 THEN 'length:' || %2")
                     .arg(quoted)
                     .arg(QString::number(i))
                     .arg(longestValue(table));
    }
    sqlite::Statement values(
        db.handle(),
        QStringLiteral("SELECT n, fault FROM (SELECT row_number() OVER (ORDER BY rowid) AS n, "
                       "CASE %1 END AS fault FROM main.%2) WHERE fault IS NOT NULL LIMIT 1")
            .arg(cases.join(QLatin1Char(' ')), schema::quoted(table))
            .toUtf8());
    const int rc = values.isValid() ? values.step() : SQLITE_ERROR;
    if (rc == SQLITE_ROW) {
        const QString fault = values.text(1);
        const QString column = columns.value(fault.section(QLatin1Char(':'), 1).toInt());
        *error =
            fault.startsWith(QLatin1String("type:"))
                ? QStringLiteral("表 \"%1\" の %2 件目の \"%3\" の値が文字列ではありません。")
                      .arg(table)
                      .arg(values.int64(0))
                      .arg(column)
                : QStringLiteral("表 \"%1\" の %2 件目の \"%3\" の値が長すぎます（%4 文字まで）。")
                      .arg(table)
                      .arg(values.int64(0))
                      .arg(column)
                      .arg(longestValue(table));
        return false;
    }
    if (rc != SQLITE_DONE) {
        *error = damagedText() + (values.isValid() ? values.error() : db.engineError());
        return false;
    }
    return true;
}

} // namespace

bool readRestoredAnalytes(const QString& path, RestoredAnalytes* analytes, QString* error)
{
    static std::atomic<int> serial{0};
    const QString connection = QStringLiteral("talvane-restore-%1").arg(++serial);
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(DatabaseFile::readOnlyName(path));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        QString detail;
        done = db.open() ? AnalyteCatalogue::read(db, &analytes->added, &analytes->own, &detail)
                         : (detail = db.lastError().text(), false);
        if (!done)
            *error = QStringLiteral("追加項目の表を読み取れません。\n詳細: %1").arg(detail);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return done;
}

QStringList RestoredAnalytes::codes() const
{
    QStringList list;
    for (const Analyte& analyte : added)
        list << analyte.code;
    return list;
}

bool checkRestorable(RawDatabase& db, QString* error, const QStringList& added)
{
    if (!checkDatabase(db, Integrity::Full, error))
        return false;
    for (const QString& table : tables()) {
        if (!checkPlainTable(db, table, error))
            return false;
        const QStringList columns = carriedColumns(table, added);
        bool readable = false;
        const QString other = columnWithOtherType(db, table, columns, &readable);
        if (!readable) {
            *error = damagedText() + db.engineError();
            return false;
        }
        if (!other.isEmpty()) {
            *error = QStringLiteral("表 \"%1\" の列 %2 の型が、このプログラムの型（TEXT）と"
                                    "違います。")
                         .arg(table, other);
            return false;
        }
        if (!checkValues(db, table, columns, error))
            return false;
    }
    return true;
}

RestoreSource::RestoreSource(const QString& database)
    : m_database(QFileInfo(database).absoluteFilePath())
{
}

RestoreSource::~RestoreSource()
{
    removeCopy();
}

void RestoreSource::removeCopy()
{
    if (!m_copy.isEmpty()) {
        ::unlink(m_copy.constData());
        const QByteArray journal = m_copy + "-journal";
        ::unlink(journal.constData());
        m_copy.clear();
    }
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
    m_ready = false;
    m_analytes = {};
}

Outcome RestoreSource::prepare(const QString& backup, TaskControl* control, QString* error)
{
    removeCopy();
    const QString folder = QFileInfo(m_database).absolutePath();
    removeStaleTemporaries(
        folder, QRegularExpression(QStringLiteral("^\\.blood-restore-[A-Za-z0-9]{6}\\.tmp$")),
        {QStringLiteral("-journal")});
    if (!DatabaseFile::checkHeader(backup, error))
        return Outcome::Failed;
    QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + kCopyPrefix +
                                        QStringLiteral("XXXXXX") + kCopySuffix);
    const int fd = createLockedTemporary(&path, static_cast<int>(kCopySuffix.size()));
    if (fd < 0) {
        *error = QStringLiteral("作業用の写しを作れません。\n詳細: %1\n"
                                "フォルダ \"%2\" に書き込めるか、ディスクに空きがあるか"
                                "確かめてください。")
                     .arg(systemError(errno), folder);
        return Outcome::Failed;
    }
    m_copy = path;
    m_lock = fd;

    // The chosen file is opened once, read into the copy through that one connection, and not
    // touched again.
    QString detail;
    {
        RawDatabase source;
        if (!source.openExisting(backup, &detail, true)) {
            *error = QStringLiteral("ファイルを開けません。\n詳細: %1").arg(detail);
            removeCopy();
            return Outcome::Failed;
        }
        RawDatabase copy;
        if (!copy.openNew(QFile::decodeName(path), &detail)) {
            *error = QStringLiteral("作業用の写しを作れません。\n詳細: %1").arg(detail);
            removeCopy();
            return Outcome::Failed;
        }
        bool cancelled = false;
        if (!copyPages(source, copy, control, &cancelled, &detail)) {
            if (!cancelled)
                *error = QStringLiteral("ファイルが壊れているか、読み取れません。\n詳細: %1")
                             .arg(detail);
            removeCopy();
            return cancelled ? Outcome::Cancelled : Outcome::Failed;
        }
        // The copy is read through an attachment: one file, without a write-ahead log.
        if (!copy.exec("PRAGMA journal_mode = DELETE", &detail)) {
            *error =
                QStringLiteral("ファイルが壊れているか、読み取れません。\n詳細: %1").arg(detail);
            removeCopy();
            return Outcome::Failed;
        }
        if (control && control->cancelled()) {
            removeCopy();
            return Outcome::Cancelled;
        }
        // The added analytes come over as far as the copy's own table registers them, with
        // codes this program could have made: read with the catalogue's own checks.
        if (!readRestoredAnalytes(QFile::decodeName(m_copy), &m_analytes, error) ||
            !checkRestorable(copy, error, m_analytes.codes())) {
            removeCopy();
            return Outcome::Failed;
        }
    }
    m_ready = true;
    return Outcome::Done;
}

namespace {

// The rows of every table, counted in the attached copy.
qint64 rowsToRestore(RawDatabase& live)
{
    qint64 total = 0;
    for (const QString& table : tables())
        total += live.integer(QStringLiteral("SELECT count(*) FROM restored.%1")
                                  .arg(schema::quoted(table))
                                  .toUtf8()
                                  .constData(),
                              0);
    return total;
}

// The ids used so far stay used: restored rows are numbered above them.
bool keepUsedIds(RawDatabase& live, QString* detail)
{
    if (!live.exec(schema::createRecordIdsStatement().toUtf8().constData(), detail))
        return false;
    for (const QString& table : tables()) {
        sqlite::Statement used(live.handle(), schema::noteRemovedRowIdsStatement().toUtf8());
        const qint64 last = live.integer(QStringLiteral("SELECT %1 - 1")
                                             .arg(schema::newRowIdExpression(table))
                                             .toUtf8()
                                             .constData(),
                                         -1);
        if (last < 0 || !used.isValid() || !used.bind(1, table) || !used.bind(2, last) ||
            used.step() != SQLITE_DONE) {
            *detail = live.engineError();
            return false;
        }
    }
    return true;
}

// Whatever else the database holds (its own or planted by an earlier restore) goes; the two
// tables, the added analytes' columns and the tables of added analytes and ranges are made anew
// by the program.
bool clearDatabase(RawDatabase& live, const QStringList& added, QString* detail)
{
    QStringList drops;
    {
        sqlite::Statement objects(
            live.handle(),
            QByteArray("SELECT type, name FROM main.sqlite_schema WHERE name NOT LIKE 'sqlite\\_%' "
                       "ESCAPE '\\' AND name <> '") +
                schema::kRecordIdsTable +
                "' AND type IN ('trigger', 'view', 'index', 'table') ORDER BY CASE type WHEN "
                "'trigger' THEN 0 WHEN 'view' THEN 1 WHEN 'index' THEN 2 ELSE 3 END");
        int rc = objects.isValid() ? SQLITE_ROW : SQLITE_ERROR;
        while (objects.isValid() && (rc = objects.step()) == SQLITE_ROW)
            drops << QStringLiteral("DROP %1 IF EXISTS main.%2")
                         .arg(objects.text(0).toUpper(), schema::quoted(objects.text(1)));
        if (rc != SQLITE_DONE) {
            *detail = live.engineError();
            return false;
        }
    }
    for (const QString& table : tables())
        drops << schema::createStatement(table);
    for (const QString& code : added)
        drops << schema::addBloodColumnStatement(code);
    drops << schema::createAnalytesStatement() << schema::createRangesStatement();
    for (const QString& statement : std::as_const(drops)) {
        if (!live.exec(statement.toUtf8().constData(), detail))
            return false;
    }
    return true;
}

// Copies the rows of `table` from the attached copy, numbered from the next free id on, values
// as they are; `done` counts the rows copied so far for the progress.
Outcome copyTable(RawDatabase& live, const QString& table, const QStringList& columns,
                  TaskControl* control, qint64* done, QString* detail)
{
    QStringList names;
    QStringList marks;
    for (const QString& column : columns) {
        names << schema::quoted(column);
        marks << QStringLiteral("?");
    }
    const qint64 first = live.integer(
        QStringLiteral("SELECT %1").arg(schema::newRowIdExpression(table)).toUtf8().constData(),
        -1);
    sqlite::Statement read(live.handle(),
                           QStringLiteral("SELECT %1 FROM restored.%2 ORDER BY rowid")
                               .arg(names.join(QLatin1Char(',')), schema::quoted(table))
                               .toUtf8());
    sqlite::Statement write(
        live.handle(),
        QStringLiteral("INSERT INTO main.%1 (rowid,%2) VALUES (?,%3)")
            .arg(schema::quoted(table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))
            .toUtf8());
    if (first < 1 || !read.isValid() || !write.isValid()) {
        *detail = live.engineError();
        return Outcome::Failed;
    }
    const int count = static_cast<int>(names.size());
    int rc = SQLITE_ROW;
    for (qint64 id = first; (rc = read.step()) == SQLITE_ROW; ++id) {
        write.reset();
        write.bind(1, id);
        for (int c = 0; c < count; ++c)
            write.bindColumn(c + 2, read, c);
        if (write.step() != SQLITE_DONE) {
            *detail = live.engineError();
            return Outcome::Failed;
        }
        if (++*done % kRowsPerReport == 0 && control) {
            if (control->cancelled())
                return Outcome::Cancelled;
            control->report(*done);
        }
    }
    if (rc != SQLITE_DONE) {
        *detail = live.engineError();
        return Outcome::Failed;
    }
    return Outcome::Done;
}

// Binds a text, an empty one as NULL.
bool bindText(sqlite::Statement& statement, int parameter, const QString& text)
{
    return text.isEmpty() ? statement.bindNull(parameter) : statement.bind(parameter, text);
}

// Registers the added analytes and the own ranges read from the copy (already checked by the
// catalogue's reading), in their order; ranges only of analytes the restored file has.
bool writeAnalytes(RawDatabase& live, const RestoredAnalytes& analytes, QString* detail)
{
    sqlite::Statement analyte(
        live.handle(), QStringLiteral("INSERT INTO main.%1 (\"code\", \"caption\", \"name\", "
                                      "\"unit\", \"decimals\", \"position\", \"hidden\") "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?)")
                           .arg(schema::quoted(QLatin1String(schema::kAnalytesTable)))
                           .toUtf8());
    bool done = analyte.isValid();
    for (qsizetype i = 0; done && i < analytes.added.size(); ++i) {
        const Analyte& a = analytes.added.at(i);
        analyte.reset();
        done = analyte.bind(1, a.code) && analyte.bind(2, a.caption) && analyte.bind(3, a.name) &&
               analyte.bind(4, a.unit) && analyte.bind(5, qint64{a.decimals}) &&
               analyte.bind(6, qint64{i + 1}) && analyte.bind(7, qint64{a.hidden ? 1 : 0}) &&
               analyte.step() == SQLITE_DONE;
    }
    sqlite::Statement range(
        live.handle(),
        QStringLiteral("INSERT INTO main.%1 (\"code\", \"low\", \"high\", \"by_sex\", "
                       "\"low_female\", \"high_female\") VALUES (?, ?, ?, ?, ?, ?)")
            .arg(schema::quoted(QLatin1String(schema::kRangesTable)))
            .toUtf8());
    const QStringList codes = schema::bloodColumns() + analytes.codes();
    done = done && range.isValid();
    for (auto it = analytes.own.cbegin(); done && it != analytes.own.cend(); ++it) {
        if (!codes.contains(it.key()) || it.key() == QLatin1String(schema::kDateColumn))
            continue;
        range.reset();
        done = range.bind(1, it.key()) && bindText(range, 2, it->limits.low) &&
               bindText(range, 3, it->limits.high) && range.bind(4, qint64{it->bySex ? 1 : 0}) &&
               bindText(range, 5, it->female.low) && bindText(range, 6, it->female.high) &&
               range.step() == SQLITE_DONE;
    }
    if (!done)
        *detail = live.engineError();
    return done;
}

} // namespace

bool RestoreSource::attachCopy(RawDatabase& live, QString* detail) const
{
    sqlite::Statement attach(live.handle(), "ATTACH DATABASE ?1 AS restored");
    const QString uri =
        QUrl::fromLocalFile(QFile::decodeName(m_copy)).toString(QUrl::FullyEncoded) +
        QStringLiteral("?mode=ro");
    if (attach.isValid() && attach.bind(1, uri) && attach.step() == SQLITE_DONE)
        return true;
    *detail = live.engineError();
    return false;
}

Outcome RestoreSource::restoreInto(TaskControl* control, QString* error)
{
    const auto failed = [error](const QString& detail) {
        qCInfo(lcTransfer) << "restore failed:" << detail;
        *error = QStringLiteral("復元できませんでした。記録は元のままです。\n詳細: %1").arg(detail);
        return Outcome::Failed;
    };
    if (!m_ready)
        return failed(QStringLiteral("復元するバックアップが確かめられていません"));
    RawDatabase live;
    QString detail;
    if (!live.openExisting(m_database, &detail))
        return failed(detail);
    if (live.isReadOnly())
        return failed(
            QStringLiteral("データベースファイル \"%1\" は読み取り専用です").arg(m_database));
    if (!attachCopy(live, &detail))
        return failed(detail);
    sqlite::Transaction transaction(live.connection());
    if (!transaction.begin(&detail))
        return failed(detail);
    const qint64 total = rowsToRestore(live);
    if (control)
        control->total = std::max<qint64>(total, 1);
    const QStringList added = m_analytes.codes();
    if (!keepUsedIds(live, &detail) || !clearDatabase(live, added, &detail) ||
        !writeAnalytes(live, m_analytes, &detail))
        return failed(detail);
    qint64 done = 0;
    for (const QString& table : tables()) {
        const Outcome copied =
            copyTable(live, table, carriedColumns(table, added), control, &done, &detail);
        if (copied == Outcome::Failed)
            return failed(detail);
        if (copied == Outcome::Cancelled)
            return Outcome::Cancelled;
    }
    if (control && control->cancelled())
        return Outcome::Cancelled;
    // The index by date, dropped with everything else, is made again over the copied rows.
    if (!live.exec(schema::createDateIndexStatement().toUtf8().constData(), &detail) ||
        !transaction.commit(&detail))
        return failed(detail);
    live.exec("DETACH DATABASE restored", nullptr);
    DatabaseFile::noteChanged();
    if (control)
        control->report(total);
    return Outcome::Done;
}

bool Backups::check(const QString& backup, QString* error)
{
    if (!DatabaseFile::checkHeader(backup, error))
        return false;
    RawDatabase db;
    QString detail;
    if (!db.openExisting(backup, &detail, true)) {
        *error = QStringLiteral("ファイルを開けません。\n詳細: %1").arg(detail);
        return false;
    }
    if (!checkDatabase(db, Integrity::Unchecked, error))
        return false;
    RestoredAnalytes analytes;
    return readRestoredAnalytes(backup, &analytes, error) &&
           checkRestorable(db, error, analytes.codes());
}

Outcome Backups::restore(const QString& backup, const QString& database, TaskControl* control,
                         QString* error)
{
    RestoreSource source(database);
    QString problem;
    const Outcome prepared = source.prepare(backup, control, &problem);
    if (prepared == Outcome::Failed)
        *error = QStringLiteral("復元できませんでした。記録は元のままです。\n%1").arg(problem);
    if (prepared != Outcome::Done)
        return prepared;
    return source.restoreInto(control, error);
}

} // namespace talvane::transfer
