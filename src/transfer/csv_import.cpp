// SPDX-License-Identifier: GPL-3.0-or-later
#include "csv_import.h"

#include "csv_file_text.h"
#include "csv_text.h"
#include "logging.h"
#include "raw_database.h"

#include "store/analyte_catalogue.h"
#include "store/analyte_names.h"
#include "store/database_file.h"
#include "store/durable_files.h"
#include "store/sqlite_handles.h"
#include "store/table_schema.h"
#include "store/text_file.h"
#include "store/value_text.h"

#include <QStringList>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace talvane::transfer {

namespace {

constexpr qint64 kReportEvery = 4096;
// The most bytes a field may take: a character of a value is at most three bytes of UTF-8 (two
// characters of UTF-16 take four), and the export may put an apostrophe in front.
constexpr size_t kMaxFieldBytes = 3 * static_cast<size_t>(kMaxValueLength) + 1;

// The length of UTF-8 text in characters as the records count them (UTF-16 code units).
qsizetype textLength(std::string_view text)
{
    qsizetype length = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            length += byte >= 0xF0 ? 2 : 1;
    }
    return length;
}

// A copy of the added analytes of the open file, for the import's own thread.
QList<Analyte> addedAnalytes()
{
    QList<Analyte> added;
    for (const Analyte* analyte : analytes().added())
        added << *analyte;
    return added;
}

QString lineMessage(int line, const QString& what)
{
    return QStringLiteral("%1 行目: %2").arg(line).arg(what);
}

// A header field that names no column of the table: the analytes the file has not added included,
// which the import never adds by itself.
QString unknownColumn(const CsvReader& reader, std::string_view name)
{
    return lineMessage(
        reader.line(),
        QStringLiteral("列 \"%1\" はこのプログラムの列ではありません。"
                       "追加した項目の列は、先に「項目と基準範囲」でその項目を追加して"
                       "から読み込んでください。")
            .arg(excerpt(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())))));
}

QString changedText()
{
    return QStringLiteral("確かめた後でファイルが書き換えられました。もう一度読み込んでください。");
}

// A record's values in table order, a missing value as an empty text; one entry per column of
// "Blood" (the date, the 62 and the added analytes).
using RowValues = std::vector<std::string_view>;

// A record's values in the order of the file's columns.
struct FileValues {
    explicit FileValues(size_t count) : text(count), missing(count, false) {}
    std::vector<std::string_view> text;
    std::vector<bool> missing; // NULL: nothing between the commas
};

quint64 hashRow(const RowValues& values)
{
    quint64 hash = 1469598103934665603ULL;
    for (const std::string_view& value : values) {
        for (const char c : value) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ULL;
        }
        hash ^= 0xFF; // a separator that UTF-8 text never holds
        hash *= 1099511628211ULL;
    }
    return hash;
}

QString blood()
{
    return schema::quoted(QString::fromLatin1(schema::kBloodTable));
}

// The columns of `table` at `indexes`, quoted, separated by commas.
QString columnList(const QStringList& table, const QList<int>& indexes)
{
    QStringList names;
    for (int index : indexes)
        names << schema::quoted(table.at(index));
    return names.join(QLatin1Char(','));
}

// Every column of `table`, quoted, in table order.
QString columnList(const QStringList& table)
{
    QStringList names;
    for (const QString& column : table)
        names << schema::quoted(column);
    return names.join(QLatin1Char(','));
}

// The values of a statement's current row from `first` on, a NULL as an empty text; as many as
// `values` holds.
void rowValues(const sqlite::Statement& statement, int first, RowValues* values)
{
    for (size_t i = 0; i < values->size(); ++i) {
        const QByteArrayView text = statement.utf8(static_cast<int>(i) + first);
        (*values)[i] = std::string_view(text.data(), static_cast<size_t>(text.size()));
    }
}

QString readFailed(const QString& detail)
{
    return QStringLiteral("記録を読み取れません。\n詳細: %1").arg(detail);
}

// The stored records by a hash of their values, with their rowids, sorted; a match is then
// compared in full. Read in the open read transaction of `db`.
using StoredHashes = std::vector<std::pair<quint64, qint64>>;

Outcome hashStored(RawDatabase& db, const QStringList& table, TaskControl* control,
                   StoredHashes* stored, QString* error)
{
    sqlite::Statement scan(
        db.handle(),
        QStringLiteral("SELECT rowid, %1 FROM %2").arg(columnList(table), blood()).toUtf8());
    RowValues values(static_cast<size_t>(table.size()));
    int rc = scan.isValid() ? SQLITE_ROW : SQLITE_ERROR;
    while (scan.isValid() && (rc = scan.step()) == SQLITE_ROW) {
        rowValues(scan, 1, &values);
        stored->emplace_back(hashRow(values), scan.int64(0));
        if (control && control->cancelled())
            return Outcome::Cancelled;
    }
    if (rc != SQLITE_DONE) {
        *error = readFailed(scan.error());
        return Outcome::Failed;
    }
    std::sort(stored->begin(), stored->end());
    return Outcome::Done;
}

// Whether a stored record has exactly `values`; `byRowId` reads a record by its rowid.
bool isStored(const StoredHashes& stored, sqlite::Statement& byRowId, const RowValues& values)
{
    const quint64 hash = hashRow(values);
    RowValues found(values.size());
    auto at = std::lower_bound(stored.cbegin(), stored.cend(),
                               std::make_pair(hash, std::numeric_limits<qint64>::min()));
    for (; at != stored.cend() && at->first == hash; ++at) {
        byRowId.reset();
        byRowId.bind(1, at->second);
        if (byRowId.step() != SQLITE_ROW)
            continue;
        rowValues(byRowId, 0, &found);
        if (found == values)
            return true;
    }
    return false;
}

// Whether "Blood" has an index that finds its records by their date.
bool hasDateIndex(RawDatabase& db)
{
    sqlite::Statement probe(
        db.handle(), "SELECT 1 FROM pragma_index_list('Blood') AS l, pragma_index_xinfo(l.name) "
                     "AS c WHERE l.partial = 0 AND c.seqno = 0 AND c.name = 'date' AND "
                     "c.coll = 'BINARY' LIMIT 1");
    return probe.isValid() && probe.step() == SQLITE_ROW;
}

// The search for a stored record with the same values as a record of the file. With an index by
// date only the stored records of the record's date are read, and compared in SQL with the values
// bound, the first value that differs ending the comparison. Without one (a file that this program
// has not opened for writing yet) every stored record is read once at the start and kept as a hash
// of its values with its rowid.
class StoredRecords {
public:
    StoredRecords(RawDatabase& db, const QStringList& table) : m_db(db), m_table(table) {}

    // Gets the search ready, in the open read transaction of the database.
    Outcome prepare(TaskControl* control, QString* error)
    {
        if (hasDateIndex(m_db)) {
            const QString date = schema::quoted(QLatin1String(schema::kDateColumn));
            m_byDate = std::make_unique<sqlite::Statement>(
                m_db.handle(), matchStatement(QStringLiteral("%1 = ?1").arg(date)));
            m_undated = std::make_unique<sqlite::Statement>(
                m_db.handle(),
                matchStatement(QStringLiteral("(%1 IS NULL OR %1 = '') AND ?1 = ''").arg(date)));
            if (!m_byDate->isValid() || !m_undated->isValid()) {
                *error = readFailed(m_byDate->isValid() ? m_undated->error() : m_byDate->error());
                return Outcome::Failed;
            }
            return Outcome::Done;
        }
        const Outcome hashed = hashStored(m_db, m_table, control, &m_hashes, error);
        m_byRowId = std::make_unique<sqlite::Statement>(
            m_db.handle(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                               .arg(columnList(m_table), blood())
                               .toUtf8());
        return hashed;
    }

    // Whether a stored record has exactly `values` (`found`); false with the message in `error`
    // when the stored records cannot be read. The values stay unchanged until the next call.
    bool find(const RowValues& values, bool* found, QString* error)
    {
        if (!m_byDate) {
            *found = !m_hashes.empty() && isStored(m_hashes, *m_byRowId, values);
            return true;
        }
        sqlite::Statement& match = values[0].empty() ? *m_undated : *m_byDate;
        match.reset();
        for (size_t i = 0; i < values.size(); ++i) {
            const std::string_view value = values[i];
            match.bindUtf8(static_cast<int>(i) + 1,
                           QByteArrayView(value.data(), static_cast<qsizetype>(value.size())),
                           sqlite::Statement::Bytes::Borrow);
        }
        const int rc = match.step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            *error = readFailed(match.error());
            return false;
        }
        *found = rc == SQLITE_ROW;
        match.reset();
        return true;
    }

private:
    // A query for a stored record whose date meets `dateTerm` and whose analytes are the texts
    // bound to ?2 and on, a missing value (NULL) the same as an empty text.
    QByteArray matchStatement(const QString& dateTerm) const
    {
        QStringList terms{dateTerm};
        for (qsizetype i = 1; i < m_table.size(); ++i)
            terms << QStringLiteral("ifnull(%1, '') = ?%2")
                         .arg(schema::quoted(m_table.at(i)), QString::number(i + 1));
        return QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1")
            .arg(blood(), terms.join(QStringLiteral(" AND ")))
            .toUtf8();
    }

    RawDatabase& m_db;
    const QStringList& m_table;
    StoredHashes m_hashes;
    std::unique_ptr<sqlite::Statement> m_byRowId;
    std::unique_ptr<sqlite::Statement> m_byDate;
    std::unique_ptr<sqlite::Statement> m_undated;
};

// Binds a record's values to the insert's parameters, in the order of the file's columns.
void bindRecord(sqlite::Statement& insert, const FileValues& fields, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const int parameter = static_cast<int>(i) + 1;
        if (fields.missing[i]) {
            insert.bindNull(parameter);
            continue;
        }
        // The field stays in the reader's buffer until the insert has run.
        const std::string_view text = fields.text[i];
        insert.bindUtf8(parameter, QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                        sqlite::Statement::Bytes::Borrow);
    }
}

} // namespace

CsvImport::CsvImport() : m_table(analytes().columns()), m_names(addedAnalytes()) {}

int CsvImport::columnForHeader(const QString& name) const
{
    if (AnalyteNames::fold(name) == QLatin1String("date"))
        return 0;
    // Any name the name table knows ("WBC", "白血球数", "AST(GOT)", a caption copied with its
    // colon), but only of a column the file has: the import adds no analyte.
    const QString code = m_names.codeFor(name);
    if (code.isEmpty() || !m_names.isAdded(code))
        return -1;
    return static_cast<int>(m_table.indexOf(code));
}

QString CsvImport::fileMessage(const QString& detail) const
{
    return QStringLiteral(
               "CSVファイル \"%1\" を読み込めません。\n%2\n記録は何も読み込んでいません。")
        .arg(m_path, detail);
}

// One reading of the file from its start: the first line, then the records one at a time.
class CsvImport::Pass {
public:
    explicit Pass(const CsvImport& import)
        : m_import(import), m_text(import.m_fd),
          m_reader(m_text, static_cast<size_t>(import.m_columns.size()), kMaxFieldBytes)
    {
    }

    // Skips the first line, which load() has read and checked.
    void skipHeader() { m_reader.next(); }

    // The next record: one with as many fields as the first line, each short enough, its values
    // in `values` (without the apostrophe the export adds), the end, or a failure with the
    // message (naming the line) in `error`.
    CsvReader::Step next(FileValues* values, QString* error)
    {
        const CsvReader::Step step = m_reader.next();
        if (step == CsvReader::Step::Failed) {
            const int overlong = m_reader.overlongField();
            *error = m_import.fileMessage(
                lineMessage(m_reader.line(), overlong >= 0 ? tooLong(overlong) : m_reader.error()));
            return step;
        }
        if (step == CsvReader::Step::End)
            return step;
        const auto expected = static_cast<size_t>(m_import.m_columns.size());
        if (m_reader.fieldCount() != expected) {
            *error = m_import.fileMessage(lineMessage(
                m_reader.line(), QStringLiteral("項目が %1 個あります（見出しは %2 個）。")
                                     .arg(m_reader.fieldCount())
                                     .arg(expected)));
            return CsvReader::Step::Failed;
        }
        for (size_t i = 0; i < expected; ++i) {
            const CsvField& field = m_reader.field(i);
            const std::string_view value = csvValue(field.text);
            // A byte is at most one character: only longer texts need counting.
            if (value.size() > static_cast<size_t>(kMaxValueLength) &&
                textLength(value) > kMaxValueLength) {
                *error = m_import.fileMessage(lineMessage(m_reader.line(), tooLong(i)));
                return CsvReader::Step::Failed;
            }
            values->text[i] = value;
            values->missing[i] = !field.quoted && field.text.empty();
        }
        return step;
    }

    int line() const { return m_reader.line(); }
    qint64 offset() const { return m_text.offset(); }
    QString encoding() const { return m_text.encoding(); }

private:
    QString tooLong(size_t field) const
    {
        return QStringLiteral("列 \"%1\" の値が長すぎます（%2 文字まで）。")
            .arg(m_import.m_table.at(m_import.m_columns.at(static_cast<qsizetype>(field))))
            .arg(kMaxValueLength);
    }

    const CsvImport& m_import;
    CsvFileText m_text;
    CsvReader m_reader;
};

CsvImport::~CsvImport()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CsvImport::unchanged() const
{
    struct stat info {};
    return ::fstat(m_fd, &info) == 0 && info.st_size == m_size &&
           info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec == m_modified;
}

bool CsvImport::load(const QString& path, QString* error)
{
    m_path = path;
    m_columns.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    FileBytes::Status status = FileBytes::Status::Missing;
    QString reason;
    m_fd = openRegularFile(path, &status, &reason);
    if (status == FileBytes::Status::Missing) {
        *error = fileMessage(QStringLiteral("ファイルがありません。"));
        return false;
    }
    if (m_fd < 0) {
        *error = fileMessage(reason);
        return false;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        *error =
            fileMessage(QStringLiteral("ファイルを読み取れません（%1）。").arg(systemError(errno)));
        return false;
    }
    m_size = info.st_size;
    m_modified = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
    if (m_size > kMaxBytes) {
        *error = fileMessage(
            QStringLiteral("ファイルが大きすぎます（%1 GiB まで）。").arg(kMaxBytes >> 30));
        return false;
    }

    CsvFileText text(m_fd);
    // Every column at most once: a line with more fields than that names one twice or one that
    // is not there, which the first fields, one more than the table's columns, show.
    const auto fieldLimit = static_cast<size_t>(m_table.size()) + 1;
    CsvReader reader(text, fieldLimit, kMaxFieldBytes);
    const CsvReader::Step step = reader.next();
    m_encoding = text.encoding();
    const auto notOurs = [&reader](std::string_view name) { return unknownColumn(reader, name); };
    switch (step) {
    case CsvReader::Step::End:
        *error = fileMessage(QStringLiteral("見出しの行（列の名前）がありません。"));
        return false;
    case CsvReader::Step::Failed:
        *error = fileMessage(
            reader.overlongField() >= 0
                ? notOurs(reader.field(static_cast<size_t>(reader.overlongField())).text)
                : lineMessage(reader.line(), reader.error()));
        return false;
    case CsvReader::Step::Record:
        break;
    }
    const QStringList& columns = m_table;
    const size_t kept = std::min(reader.fieldCount(), fieldLimit);
    for (size_t i = 0; i < kept; ++i) {
        const std::string_view text = reader.field(i).text;
        const int column =
            columnForHeader(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        if (column < 0) {
            *error = fileMessage(notOurs(text));
            return false;
        }
        if (m_columns.contains(column)) {
            *error = fileMessage(
                lineMessage(reader.line(),
                            QStringLiteral("列 \"%1\" が二度あります。").arg(columns.at(column))));
            return false;
        }
        m_columns << column;
    }
    if (!m_columns.contains(0)) {
        *error =
            fileMessage(lineMessage(reader.line(), QStringLiteral("列 \"date\" がありません。")));
        return false;
    }
    return true;
}

Outcome CsvImport::examine(const QString& database, TaskControl* control, QString* error)
{
    m_records = 0;
    m_duplicateCount = 0;
    m_duplicateLines.clear();
    m_duplicate.clear();
    RawDatabase db;
    QString detail;
    if (!db.openExisting(database, &detail)) {
        *error = QStringLiteral("データベースファイル \"%1\" を開けません。\n詳細: %2")
                     .arg(database, detail);
        return Outcome::Failed;
    }
    if (control)
        control->total = m_size;

    sqlite::Transaction reading(db.connection(), sqlite::TransactionKind::Read);
    if (!reading.begin(&detail)) {
        *error = readFailed(detail);
        return Outcome::Failed;
    }
    StoredRecords stored(db, m_table);
    const Outcome prepared = stored.prepare(control, error);
    if (prepared != Outcome::Done)
        return prepared;

    Pass pass(*this);
    pass.skipHeader();
    const auto expected = static_cast<size_t>(m_columns.size());
    FileValues fields(expected);
    // Columns the file lacks stay empty texts.
    RowValues values(static_cast<size_t>(m_table.size()));
    for (;;) {
        const CsvReader::Step step = pass.next(&fields, error);
        if (step != CsvReader::Step::Record)
            m_encoding = pass.encoding();
        if (step == CsvReader::Step::End)
            break;
        if (step == CsvReader::Step::Failed)
            return Outcome::Failed;
        for (size_t i = 0; i < expected; ++i)
            values[static_cast<size_t>(m_columns.at(static_cast<qsizetype>(i)))] = fields.text[i];
        bool duplicate = false;
        if (!stored.find(values, &duplicate, error))
            return Outcome::Failed;
        m_duplicate.push_back(duplicate);
        if (duplicate) {
            ++m_duplicateCount;
            if (m_duplicateLines.size() < 10)
                m_duplicateLines << pass.line();
        }
        ++m_records;
        if (control && m_records % kReportEvery == 0) {
            if (control->cancelled())
                return Outcome::Cancelled;
            control->report(pass.offset());
        }
    }
    reading.commit(nullptr);
    return Outcome::Done;
}

bool CsvImport::openForImport(RawDatabase& db, const QString& database, QString* error) const
{
    QString detail;
    if (!db.openExisting(database, &detail)) {
        *error = QStringLiteral("データベースファイル \"%1\" を開けません。\n詳細: %2")
                     .arg(database, detail);
        return false;
    }
    if (db.isReadOnly()) {
        qCInfo(lcTransfer) << "import refused: the database file is read only";
        *error =
            QStringLiteral("データベースファイル \"%1\" は読み取り専用のため、読み込めません。")
                .arg(database);
        return false;
    }
    if (!unchanged()) {
        qCInfo(lcTransfer) << "import refused: the file changed since it was examined";
        *error = fileMessage(changedText());
        return false;
    }
    return true;
}

Outcome CsvImport::import(const QString& database, bool skipDuplicates, TaskControl* control,
                          QString* error, qint64* added)
{
    *added = 0;
    RawDatabase db;
    if (!openForImport(db, database, error))
        return Outcome::Failed;
    if (control)
        control->total = m_size;
    QStringList marks;
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        marks << QStringLiteral("?");
    const auto writeFailed = [error](const QString& detail) {
        *error = QStringLiteral("記録を書き込めません。\n詳細: %1").arg(detail);
        return Outcome::Failed;
    };
    // Whatever ends this function without commit leaves the table as it was.
    sqlite::Transaction transaction(db.connection());
    QString detail;
    if (!transaction.begin(&detail))
        return writeFailed(detail);
    // A file the program has not opened for writing yet may lack the table of used ids.
    if (!db.exec(schema::createRecordIdsStatement().toUtf8().constData(), &detail))
        return writeFailed(detail);
    sqlite::Statement insert(
        db.handle(), QStringLiteral("INSERT INTO %1 (rowid,%2) VALUES (%3,%4)")
                         .arg(blood(), columnList(m_table, m_columns),
                              schema::newRowIdExpression(QString::fromLatin1(schema::kBloodTable)),
                              marks.join(QLatin1Char(',')))
                         .toUtf8());
    if (!insert.isValid())
        return writeFailed(insert.error());
    const Outcome inserted = insertRecords(insert, skipDuplicates, control, error, added);
    if (inserted != Outcome::Done)
        return inserted;
    // The records added are those examined only if the file did not change in between.
    if (!unchanged()) {
        *added = 0;
        *error = fileMessage(changedText());
        return Outcome::Failed;
    }
    insert.reset();
    if (!transaction.commit(&detail)) {
        *added = 0;
        *error = QStringLiteral("記録を書き込めません。\n詳細: %1\n記録は何も読み込んでいません。")
                     .arg(detail);
        return Outcome::Failed;
    }
    DatabaseFile::noteChanged();
    if (control)
        control->report(control->total);
    return Outcome::Done;
}

Outcome CsvImport::insertRecords(sqlite::Statement& insert, bool skipDuplicates,
                                 TaskControl* control, QString* error, qint64* added)
{
    Pass pass(*this);
    pass.skipHeader();
    const auto expected = static_cast<size_t>(m_columns.size());
    FileValues fields(expected);
    qint64 record = 0;
    qint64 count = 0;
    for (;;) {
        const CsvReader::Step step = pass.next(&fields, error);
        if (step == CsvReader::Step::End)
            break;
        if (step == CsvReader::Step::Failed)
            return Outcome::Failed;
        const bool skip = skipDuplicates && static_cast<size_t>(record) < m_duplicate.size() &&
                          m_duplicate[static_cast<size_t>(record)];
        ++record;
        if (!skip) {
            bindRecord(insert, fields, expected);
            if (insert.step() != SQLITE_DONE) {
                *error = QStringLiteral("%1 行目の記録を書き込めません。\n詳細: %2\n"
                                        "記録は何も読み込んでいません。")
                             .arg(pass.line())
                             .arg(insert.error());
                return Outcome::Failed;
            }
            insert.reset();
            ++count;
        }
        if (control && record % kReportEvery == 0) {
            if (control->cancelled())
                return Outcome::Cancelled;
            control->report(pass.offset());
        }
    }
    if (control && control->cancelled())
        return Outcome::Cancelled;
    *added = count;
    return Outcome::Done;
}

bool findStoredRecord(const QString& database, const QStringList& table, const QStringList& values,
                      bool* found, QString* error)
{
    *found = false;
    RawDatabase db;
    QString detail;
    if (!db.openExisting(database, &detail)) {
        *error = QStringLiteral("データベースファイル \"%1\" を開けません。\n詳細: %2")
                     .arg(database, detail);
        return false;
    }
    sqlite::Transaction reading(db.connection(), sqlite::TransactionKind::Read);
    if (!reading.begin(&detail)) {
        *error = readFailed(detail);
        return false;
    }
    StoredRecords stored(db, table);
    if (stored.prepare(nullptr, error) != Outcome::Done)
        return false;
    // The texts as UTF-8, kept while the search reads them.
    std::vector<QByteArray> bytes;
    bytes.reserve(static_cast<size_t>(values.size()));
    RowValues row;
    row.reserve(static_cast<size_t>(values.size()));
    for (const QString& value : values) {
        bytes.push_back(value.toUtf8());
        row.emplace_back(bytes.back().constData(), static_cast<size_t>(bytes.back().size()));
    }
    if (!stored.find(row, found, error))
        return false;
    reading.commit(nullptr);
    return true;
}

} // namespace talvane::transfer
