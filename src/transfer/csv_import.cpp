#include "csv_import.h"

#include "csv_text.h"
#include "raw_database.h"

#include "store/database_file.h"
#include "store/sqlite_handles.h"
#include "store/table_schema.h"
#include "store/test_catalogue.h"
#include "store/text_file.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <string_view>

namespace talvane::transfer {

namespace {

constexpr int kColumnCount = 63; // date and the 62 analytes
constexpr qint64 kReportEvery = 4096;

struct HeaderNames {
    QHash<QString, int> byName;   // lower case -> column index
    QSet<QString> sharedCaptions; // lower case captions that two analytes share
};

// Header names, lower case, to column indexes: column names first; a caption only when no
// column has it as its name and no other analyte shares it.
const HeaderNames& headerNames()
{
    static const HeaderNames names = [] {
        const QStringList& columns = schema::bloodColumns();
        QHash<QString, int> result;
        for (int i = 0; i < columns.size(); ++i)
            result.insert(columns.at(i).toLower(), i);
        QHash<QString, int> captions;
        QHash<QString, int> uses;
        for (const TestItem& item : TestCatalogue::items()) {
            QString caption = item.label().trimmed();
            while (caption.endsWith(u'：') || caption.endsWith(u':'))
                caption.chop(1);
            caption = caption.trimmed().toLower();
            if (caption.isEmpty())
                continue;
            captions.insert(caption, static_cast<int>(columns.indexOf(item.columnName())));
            uses[caption] += 1;
        }
        HeaderNames names;
        for (auto it = captions.cbegin(); it != captions.cend(); ++it) {
            if (uses.value(it.key()) > 1)
                names.sharedCaptions.insert(it.key());
            else if (!result.contains(it.key()) && it.value() >= 0)
                result.insert(it.key(), it.value());
        }
        names.byName = std::move(result);
        return names;
    }();
    return names;
}

QString lineMessage(int line, const QString& what)
{
    return QStringLiteral("%1 行目: %2").arg(line).arg(what);
}

// A record's values in table order, a missing value as an empty text.
using RowValues = std::array<std::string_view, kColumnCount>;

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

QString columnList(const QList<int>& indexes)
{
    QStringList names;
    for (int index : indexes)
        names << schema::quoted(schema::bloodColumns().at(index));
    return names.join(QLatin1Char(','));
}

} // namespace

int CsvImport::columnForHeader(const QString& name)
{
    // A caption copied with its colon ("WBC ：") reads too.
    QString trimmed = name.trimmed();
    while (trimmed.endsWith(u'：') || trimmed.endsWith(u':'))
        trimmed = trimmed.chopped(1).trimmed();
    const QString key = trimmed.toLower();
    // "OTHER" names two analytes: only their exact column names ("other", "other2") are taken.
    if (headerNames().sharedCaptions.contains(key))
        return static_cast<int>(schema::bloodColumns().indexOf(trimmed));
    return headerNames().byName.value(key, -1);
}

QString CsvImport::fileMessage(const QString& detail) const
{
    return QStringLiteral(
               "CSVファイル \"%1\" を読み込めません。\n%2\n記録は何も読み込んでいません。")
        .arg(m_path, detail);
}

bool CsvImport::load(const QString& path, QString* error)
{
    m_path = path;
    m_columns.clear();
    const FileBytes file = readRegularFile(path, kMaxBytes);
    if (file.status == FileBytes::Status::Missing) {
        *error = fileMessage(QStringLiteral("ファイルがありません。"));
        return false;
    }
    if (file.status != FileBytes::Status::Ok) {
        *error = fileMessage(file.error);
        return false;
    }
    if (file.truncated) {
        *error = fileMessage(
            QStringLiteral("ファイルが大きすぎます（%1 GiB まで）。").arg(kMaxBytes >> 30));
        return false;
    }
    DecodedCsv decoded = decodeCsv(file.data);
    m_encoding = decoded.encoding;
    if (!decoded.error.isEmpty()) {
        *error = fileMessage(lineMessage(decoded.errorLine, decoded.error));
        return false;
    }
    m_text = std::move(decoded.utf8);
    CsvReader reader(m_text.constData(), m_text.constData() + m_text.size());
    std::vector<CsvField> fields;
    std::string scratch;
    switch (reader.next(&fields)) {
    case CsvReader::Step::End:
        *error = fileMessage(QStringLiteral("見出しの行（列の名前）がありません。"));
        return false;
    case CsvReader::Step::Failed:
        *error = fileMessage(lineMessage(reader.line(), reader.error()));
        return false;
    case CsvReader::Step::Record:
        break;
    }
    const QStringList& columns = schema::bloodColumns();
    for (const CsvField& field : fields) {
        const std::string_view text = fieldText(field, scratch);
        const QString name = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        const int column = columnForHeader(name);
        if (column < 0) {
            *error = fileMessage(lineMessage(
                reader.line(),
                QStringLiteral("列 \"%1\" はこのプログラムの列ではありません。").arg(name)));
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

CsvReader CsvImport::bodyReader() const
{
    CsvReader reader(m_text.constData(), m_text.constData() + m_text.size());
    std::vector<CsvField> header;
    reader.next(&header); // read and checked by load()
    return reader;
}

CsvReader::Step CsvImport::nextRecord(CsvReader& reader, std::vector<CsvField>* fields,
                                      QString* error) const
{
    const CsvReader::Step step = reader.next(fields);
    if (step == CsvReader::Step::Failed) {
        *error = fileMessage(lineMessage(reader.line(), reader.error()));
    } else if (step == CsvReader::Step::Record &&
               fields->size() != static_cast<size_t>(m_columns.size())) {
        *error = fileMessage(
            lineMessage(reader.line(), QStringLiteral("項目が %1 個あります（見出しは %2 個）。")
                                           .arg(fields->size())
                                           .arg(m_columns.size())));
        return CsvReader::Step::Failed;
    }
    return step;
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
        control->total = m_text.size();

    // The stored records, by a hash of their values; a match is then compared in full.
    if (!db.exec("BEGIN", &detail)) {
        *error = QStringLiteral("記録を読み取れません。\n詳細: %1").arg(detail);
        return Outcome::Failed;
    }
    QList<int> all(kColumnCount);
    for (int i = 0; i < kColumnCount; ++i)
        all[i] = i;
    std::vector<std::pair<quint64, qint64>> stored;
    {
        sqlite::Statement scan(
            db.handle(),
            QStringLiteral("SELECT rowid, %1 FROM %2").arg(columnList(all), blood()).toUtf8());
        int rc = scan.isValid() ? SQLITE_ROW : SQLITE_ERROR;
        RowValues values;
        while (scan.isValid() && (rc = scan.step()) == SQLITE_ROW) {
            for (int i = 0; i < kColumnCount; ++i) {
                const auto* text =
                    reinterpret_cast<const char*>(sqlite3_column_text(scan.raw(), i + 1));
                values[i] =
                    text ? std::string_view(
                               text, static_cast<size_t>(sqlite3_column_bytes(scan.raw(), i + 1)))
                         : std::string_view();
            }
            stored.emplace_back(hashRow(values), scan.int64(0));
            if (control && control->cancelled())
                return Outcome::Cancelled;
        }
        if (rc != SQLITE_DONE) {
            *error = QStringLiteral("記録を読み取れません。\n詳細: %1").arg(scan.error());
            return Outcome::Failed;
        }
    }
    std::sort(stored.begin(), stored.end());
    sqlite::Statement byRowId(
        db.handle(),
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(columnList(all), blood()).toUtf8());

    CsvReader reader = bodyReader();
    std::vector<CsvField> fields;
    std::vector<std::string> scratch(static_cast<size_t>(m_columns.size()));
    const size_t expected = static_cast<size_t>(m_columns.size());
    for (;;) {
        const CsvReader::Step step = nextRecord(reader, &fields, error);
        if (step == CsvReader::Step::End)
            break;
        if (step == CsvReader::Step::Failed)
            return Outcome::Failed;
        bool duplicate = false;
        if (!stored.empty()) {
            RowValues values;
            for (size_t i = 0; i < expected; ++i)
                values[static_cast<size_t>(m_columns.at(static_cast<qsizetype>(i)))] =
                    fieldText(fields[i], scratch[i]);
            const quint64 hash = hashRow(values);
            auto at = std::lower_bound(stored.cbegin(), stored.cend(),
                                       std::make_pair(hash, std::numeric_limits<qint64>::min()));
            for (; at != stored.cend() && at->first == hash && !duplicate; ++at) {
                sqlite3_reset(byRowId.raw());
                sqlite3_bind_int64(byRowId.raw(), 1, at->second);
                if (byRowId.step() != SQLITE_ROW)
                    continue;
                duplicate = true;
                for (int i = 0; i < kColumnCount && duplicate; ++i) {
                    const auto* text =
                        reinterpret_cast<const char*>(sqlite3_column_text(byRowId.raw(), i));
                    const std::string_view storedText =
                        text ? std::string_view(text, static_cast<size_t>(
                                                          sqlite3_column_bytes(byRowId.raw(), i)))
                             : std::string_view();
                    duplicate = storedText == values[static_cast<size_t>(i)];
                }
            }
        }
        m_duplicate.push_back(duplicate);
        if (duplicate) {
            ++m_duplicateCount;
            if (m_duplicateLines.size() < 10)
                m_duplicateLines << reader.line();
        }
        ++m_records;
        if (control && m_records % kReportEvery == 0) {
            if (control->cancelled())
                return Outcome::Cancelled;
            control->report(reader.offset());
        }
    }
    db.exec("COMMIT", nullptr);
    return Outcome::Done;
}

Outcome CsvImport::import(const QString& database, bool skipDuplicates, TaskControl* control,
                          QString* error, qint64* added)
{
    *added = 0;
    RawDatabase db;
    QString detail;
    if (!db.openExisting(database, &detail)) {
        *error = QStringLiteral("データベースファイル \"%1\" を開けません。\n詳細: %2")
                     .arg(database, detail);
        return Outcome::Failed;
    }
    if (db.isReadOnly()) {
        *error =
            QStringLiteral("データベースファイル \"%1\" は読み取り専用のため、読み込めません。")
                .arg(database);
        return Outcome::Failed;
    }
    if (control)
        control->total = m_text.size();
    QStringList marks;
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        marks << QStringLiteral("?");
    if (!db.exec("BEGIN IMMEDIATE", &detail)) {
        *error = QStringLiteral("記録を書き込めません。\n詳細: %1").arg(detail);
        return Outcome::Failed;
    }
    // Whatever ends this function without COMMIT leaves the table as it was.
    struct Rollback {
        RawDatabase& db;
        bool armed = true;
        ~Rollback()
        {
            if (armed)
                db.exec("ROLLBACK", nullptr);
        }
    } rollback{db};
    sqlite::Statement insert(db.handle(),
                             QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(blood(), columnList(m_columns), marks.join(QLatin1Char(',')))
                                 .toUtf8());
    if (!insert.isValid()) {
        *error = QStringLiteral("記録を書き込めません。\n詳細: %1").arg(insert.error());
        return Outcome::Failed;
    }
    sqlite3_stmt* raw = insert.raw();
    CsvReader reader = bodyReader();
    std::vector<CsvField> fields;
    std::vector<std::string> scratch(static_cast<size_t>(m_columns.size()));
    const size_t expected = static_cast<size_t>(m_columns.size());
    qint64 record = 0;
    qint64 count = 0;
    for (;;) {
        const CsvReader::Step step = nextRecord(reader, &fields, error);
        if (step == CsvReader::Step::End)
            break;
        if (step == CsvReader::Step::Failed)
            return Outcome::Failed;
        const bool skip = skipDuplicates && static_cast<size_t>(record) < m_duplicate.size() &&
                          m_duplicate[static_cast<size_t>(record)];
        ++record;
        if (!skip) {
            for (size_t i = 0; i < expected; ++i) {
                const CsvField& field = fields[i];
                const int parameter = static_cast<int>(i) + 1;
                if (!field.quoted && field.size == 0) {
                    sqlite3_bind_null(raw, parameter);
                    continue;
                }
                const std::string_view text = fieldText(field, scratch[i]);
                sqlite3_bind_text(raw, parameter, text.data(), static_cast<int>(text.size()),
                                  SQLITE_STATIC);
            }
            if (sqlite3_step(raw) != SQLITE_DONE) {
                *error = QStringLiteral("%1 行目の記録を書き込めません。\n詳細: %2\n"
                                        "記録は何も読み込んでいません。")
                             .arg(reader.line())
                             .arg(db.engineError());
                return Outcome::Failed;
            }
            sqlite3_reset(raw);
            ++count;
        }
        if (control && record % kReportEvery == 0) {
            if (control->cancelled())
                return Outcome::Cancelled;
            control->report(reader.offset());
        }
    }
    if (control && control->cancelled())
        return Outcome::Cancelled;
    sqlite3_reset(raw);
    if (!db.exec("COMMIT", &detail)) {
        *error = QStringLiteral("記録を書き込めません。\n詳細: %1\n記録は何も読み込んでいません。")
                     .arg(detail);
        return Outcome::Failed;
    }
    rollback.armed = false;
    DatabaseFile::noteChanged();
    *added = count;
    if (control)
        control->report(control->total);
    return Outcome::Done;
}

} // namespace talvane::transfer
