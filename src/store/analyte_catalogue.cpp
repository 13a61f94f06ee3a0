// SPDX-License-Identifier: GPL-3.0-or-later
#include "analyte_catalogue.h"

#include "database_file.h"
#include "logging.h"
#include "shipped_analytes.h"
#include "sqlite_handles.h"
#include "table_schema.h"
#include "test_catalogue.h"
#include "value_text.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace talvane {

namespace {

// Texts compared as the same name: width, case and surrounding spaces ignored.
QString foldedName(const QString& text)
{
    QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    folded.remove(QRegularExpression(QStringLiteral("\\s")));
    return folded;
}

// "WBC ：" -> "WBC"
QString captionOfLabel(const QString& label)
{
    QString caption = label;
    caption.remove(QChar(0xFF1A)); // full-width colon
    caption.remove(QLatin1Char(':'));
    return caption.trimmed();
}

QString trimmedTip(const QString& tip)
{
    QString name = tip;
    name.replace(QChar(0x3000), QLatin1Char(' '));
    name = name.trimmed();
    return name == QLatin1String("-") ? QString() : name;
}

const QList<Analyte>& fixedAnalytes()
{
    static const QList<Analyte> list = [] {
        QList<Analyte> all;
        for (const TestItem& item : TestCatalogue::items()) {
            Analyte analyte;
            analyte.code = item.columnName();
            analyte.caption = captionOfLabel(item.label());
            analyte.name = trimmedTip(item.tip());
            analyte.unit = item.unit();
            analyte.decimals = 1;
            analyte.number = item.number;
            all << analyte;
        }
        return all;
    }();
    return list;
}

bool isAddedCode(const QString& code)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9-]{0,31}$"));
    if (!pattern.match(code).hasMatch())
        return false;
    return std::ranges::none_of(schema::bloodColumns(), [&code](const QString& column) {
        return column.compare(code, Qt::CaseInsensitive) == 0;
    });
}

std::optional<double> limitValue(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return valueFromText(text);
}

QString rangeText(const RangeLimits& limits)
{
    if (limits.isEmpty())
        return {};
    if (limits.high.isEmpty())
        return limits.low + QStringLiteral(" -");
    if (limits.low.isEmpty())
        return QStringLiteral("- ") + limits.high;
    return limits.low + QStringLiteral(" - ") + limits.high;
}

// The limits for `sex` of a range given for everybody or by sex. With the sex unknown, a value is
// flagged only when it lies outside both.
RangeLimits limitsFor(const RangeLimits& male, const RangeLimits& female, bool bySex, Sex sex)
{
    if (!bySex || sex == Sex::Male)
        return male;
    if (sex == Sex::Female)
        return female;
    RangeLimits wide;
    const auto lower = [](const QString& a, const QString& b) {
        if (a.isEmpty() || b.isEmpty())
            return QString();
        return valueFromText(a).value_or(0) <= valueFromText(b).value_or(0) ? a : b;
    };
    const auto higher = [](const QString& a, const QString& b) {
        if (a.isEmpty() || b.isEmpty())
            return QString();
        return valueFromText(a).value_or(0) >= valueFromText(b).value_or(0) ? a : b;
    };
    wide.low = lower(male.low, female.low);
    wide.high = higher(male.high, female.high);
    return wide;
}

RangeInUse limitsRange(RangeInUse::Source source, const RangeLimits& limits)
{
    RangeInUse range;
    if (limits.isEmpty())
        return range;
    range.source = source;
    range.low = limitValue(limits.low);
    range.high = limitValue(limits.high);
    range.text = rangeText(limits);
    return range;
}

RangeLimits shippedLimits(const char* low, const char* high)
{
    return RangeLimits{low ? QString::fromUtf8(low) : QString(),
                       high ? QString::fromUtf8(high) : QString()};
}

bool hasControlCharacters(const QString& text)
{
    return std::ranges::any_of(text, [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString queryProblem(const QSqlQuery& query)
{
    return QStringLiteral("データベースに書き込めませんでした。\n詳細: %1")
        .arg(query.lastError().text());
}

} // namespace

Sex sexFromText(const QString& text)
{
    const QString folded = foldedName(text);
    static const QSet<QString> male{QStringLiteral("男"), QStringLiteral("男性"),
                                    QStringLiteral("m"), QStringLiteral("male"),
                                    QStringLiteral("man")};
    static const QSet<QString> female{QStringLiteral("女"), QStringLiteral("女性"),
                                      QStringLiteral("f"), QStringLiteral("female"),
                                      QStringLiteral("woman")};
    if (male.contains(folded))
        return Sex::Male;
    if (female.contains(folded))
        return Sex::Female;
    return Sex::Unknown;
}

QString RangeInUse::sourceText() const
{
    switch (source) {
    case Source::None:
        return QStringLiteral("なし");
    case Source::Standard:
        return QStringLiteral("標準");
    case Source::Common:
        return jcclsCitation();
    case Source::Own:
        return QStringLiteral("利用者の設定");
    }
    return {};
}

ColourDecision colourForNumber(const RangeInUse& range, double value)
{
    switch (range.source) {
    case RangeInUse::Source::None:
        return ColourDecision::Unchanged;
    case RangeInUse::Source::Standard:
        return range.standard ? ColourForNumber(*range.standard, value) : ColourDecision::Unchanged;
    case RangeInUse::Source::Common:
    case RangeInUse::Source::Own:
        break;
    }
    if (range.high && value > *range.high)
        return ColourDecision::Red;
    if (range.low && value < *range.low)
        return ColourDecision::Blue;
    return ColourDecision::Black;
}

ColourDecision colourFor(const RangeInUse& range, const QString& text)
{
    if (range.source == RangeInUse::Source::Standard && range.standard)
        return ColourForText(*range.standard, text);
    if (range.source == RangeInUse::Source::None || text.isEmpty())
        return ColourDecision::Unchanged;
    const QString ascii = asciiNumberText(text).trimmed();
    const ThresholdRow* row = range.standard;
    if (row && row->specialText && ascii == QString::fromUtf8(row->specialText)) {
        return row->specialEffect == SpecialEffect::Black ? ColourDecision::Black
                                                          : ColourDecision::Unchanged;
    }
    // "<0.1": below the bound; ">1000": above it.
    static const QRegularExpression bound(QStringLiteral("^(<=?|>=?|≦|≧|≤|≥)\\s*(.+)$"));
    const QRegularExpressionMatch match = bound.match(ascii);
    if (match.hasMatch()) {
        const std::optional<double> limit = valueFromText(match.captured(2));
        if (!limit)
            return ColourDecision::Red;
        const QChar sign = match.captured(1).at(0);
        const bool below =
            sign == QLatin1Char('<') || sign == QChar(0x2266) || sign == QChar(0x2264);
        if (below)
            return range.low && *limit <= *range.low ? ColourDecision::Blue : ColourDecision::Black;
        return range.high && *limit >= *range.high ? ColourDecision::Red : ColourDecision::Black;
    }
    const std::optional<double> value = valueFromText(text);
    if (!value)
        return ColourDecision::Red; // a text that is not a number is flagged, never passed
    return colourForNumber(range, *value);
}

std::optional<double> estimatedGfr(double creatinine, double age, Sex sex)
{
    if (sex == Sex::Unknown || !(creatinine > 0) || !(age >= 18) || age > 130 ||
        !std::isfinite(creatinine))
        return std::nullopt;
    double gfr = 194.0 * std::pow(creatinine, -1.094) * std::pow(age, -0.287);
    if (sex == Sex::Female)
        gfr *= 0.739;
    return gfr;
}

const TestItem* Analyte::item() const
{
    return isFixed() ? TestCatalogue::byNumber(number) : nullptr;
}

const ShippedAnalyte* Analyte::shipped() const
{
    return isFixed() ? nullptr : ShippedAnalytes::byCode(code);
}

AnalyteCatalogue& AnalyteCatalogue::current()
{
    static AnalyteCatalogue catalogue;
    if (catalogue.m_all.isEmpty())
        catalogue.rebuild({});
    return catalogue;
}

void AnalyteCatalogue::rebuild(const QList<Analyte>& added)
{
    m_all = fixedAnalytes();
    m_all << added;
    m_columns = schema::bloodColumns();
    for (const Analyte& analyte : added)
        m_columns << analyte.code;
}

QList<const Analyte*> AnalyteCatalogue::added(bool withHidden) const
{
    QList<const Analyte*> list;
    for (const Analyte& analyte : m_all) {
        if (!analyte.isFixed() && (withHidden || !analyte.hidden))
            list << &analyte;
    }
    return list;
}

const Analyte* AnalyteCatalogue::byCode(const QString& code) const
{
    const auto found =
        std::ranges::find_if(m_all, [&code](const Analyte& a) { return a.code == code; });
    return found == m_all.end() ? nullptr : &*found;
}

const Analyte* AnalyteCatalogue::byName(const QString& text) const
{
    return byName(m_all, text);
}

const Analyte* AnalyteCatalogue::byName(const QList<Analyte>& among, const QString& text)
{
    const QString wanted = foldedName(captionOfLabel(text));
    if (wanted.isEmpty())
        return nullptr;
    for (const Analyte& analyte : among) {
        if (foldedName(analyte.caption) == wanted || foldedName(analyte.code) == wanted)
            return &analyte;
    }
    return nullptr;
}

std::optional<OwnRange> AnalyteCatalogue::ownRange(const QString& code) const
{
    const auto found = m_own.constFind(code);
    return found == m_own.constEnd() ? std::nullopt : std::optional<OwnRange>(*found);
}

RangeInUse AnalyteCatalogue::rangeFor(const QString& code, Sex sex) const
{
    const Analyte* analyte = byCode(code);
    return analyte ? rangeFor(*analyte, sex) : RangeInUse{};
}

RangeInUse AnalyteCatalogue::rangeFor(const Analyte& analyte, Sex sex) const
{
    const ThresholdRow* row =
        analyte.isFixed() ? ThresholdTable::byNumber(analyte.number) : nullptr;
    if (const std::optional<OwnRange> own = ownRange(analyte.code)) {
        RangeInUse range = limitsRange(RangeInUse::Source::Own,
                                       limitsFor(own->limits, own->female, own->bySex, sex));
        if (range.source != RangeInUse::Source::None) {
            range.standard = row;
            return range;
        }
    }
    if (row) {
        RangeInUse range;
        range.source = RangeInUse::Source::Standard;
        range.standard = row;
        range.text = analyte.item()->range();
        if (row->rule == ThresholdRule::Range) {
            range.low = row->lower;
            range.high = row->upper;
        } else if (row->rule == ThresholdRule::Presence) {
            range.high = row->upper;
        }
        return range;
    }
    if (const ShippedAnalyte* shipped = analyte.shipped()) {
        const ShippedRange& common = shipped->jccls;
        const bool bySex = common.lowFemale || common.highFemale;
        return limitsRange(RangeInUse::Source::Common,
                           limitsFor(shippedLimits(common.low, common.high),
                                     shippedLimits(common.lowFemale, common.highFemale), bySex,
                                     sex));
    }
    return {};
}

bool AnalyteCatalogue::read(const QSqlDatabase& db, QList<Analyte>* added,
                            QHash<QString, OwnRange>* own, QString* error)
{
    added->clear();
    own->clear();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table'"))) {
        *error = query.lastError().text();
        return false;
    }
    QSet<QString> tables;
    while (query.next())
        tables << query.value(0).toString();
    QSet<QString> bloodColumns;
    if (!query.exec(QStringLiteral("PRAGMA table_info(%1)")
                        .arg(schema::quoted(QLatin1String(schema::kBloodTable))))) {
        *error = query.lastError().text();
        return false;
    }
    while (query.next())
        bloodColumns << query.value(1).toString();
    if (tables.contains(QLatin1String(schema::kAnalytesTable))) {
        if (!query.exec(QStringLiteral("SELECT \"code\", \"caption\", \"name\", \"unit\", "
                                       "\"decimals\", \"hidden\" FROM %1 ORDER BY \"position\", "
                                       "\"code\"")
                            .arg(schema::quoted(QLatin1String(schema::kAnalytesTable))))) {
            *error = query.lastError().text();
            return false;
        }
        while (query.next()) {
            Analyte analyte;
            analyte.code = query.value(0).toString();
            // A row whose column is missing or whose code could never have been made here is
            // not taken: its values could not be read or written.
            if (!isAddedCode(analyte.code) || !bloodColumns.contains(analyte.code) ||
                added->size() >= kMaxAdded) {
                qCWarning(lcStore) << "added analyte not taken:" << analyte.code;
                continue;
            }
            analyte.caption = query.value(1).toString().left(kMaxCaptionLength);
            analyte.name = query.value(2).toString().left(kMaxNameLength);
            analyte.unit = query.value(3).toString().left(kMaxUnitLength);
            analyte.decimals = std::clamp(query.value(4).toInt(), 0, kMaxDecimals);
            analyte.hidden = query.value(5).toInt() != 0;
            added->append(analyte);
        }
    }
    if (tables.contains(QLatin1String(schema::kRangesTable))) {
        if (!query.exec(QStringLiteral("SELECT \"code\", \"low\", \"high\", \"by_sex\", "
                                       "\"low_female\", \"high_female\" FROM %1")
                            .arg(schema::quoted(QLatin1String(schema::kRangesTable))))) {
            *error = query.lastError().text();
            return false;
        }
        while (query.next()) {
            OwnRange range{{query.value(1).toString(), query.value(2).toString()},
                           query.value(3).toInt() != 0,
                           {query.value(4).toString(), query.value(5).toString()}};
            if (problemWith(range).isEmpty())
                own->insert(query.value(0).toString(), range);
        }
    }
    return true;
}

bool AnalyteCatalogue::load(const QSqlDatabase& db, QString* error)
{
    QList<Analyte> added;
    QHash<QString, OwnRange> own;
    if (!read(db, &added, &own, error))
        return false;
    m_readOnly = db.connectOptions().contains(QLatin1String("QSQLITE_OPEN_READONLY"));
    Sex sex = Sex::Unknown;
    std::optional<double> age;
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT \"se\", \"age\" FROM %1 ORDER BY rowid LIMIT 1")
                       .arg(schema::quoted(QLatin1String(schema::kPassTable)))) &&
        query.next()) {
        sex = sexFromText(query.value(0).toString());
        age = valueFromText(query.value(1).toString());
    }
    // The file is opened often (every window's cursor, every worker): when nothing changed the
    // catalogue stays as it is, so that the analytes others point at stay valid and no window
    // rebuilds for nothing.
    const QList<Analyte> before = m_all.mid(TestCatalogue::kCount);
    if (before == added && own == m_own && sex == m_sex && age == m_age)
        return true;
    const QStringList columnsBefore = m_columns;
    rebuild(added);
    m_own = own;
    m_sex = sex;
    m_age = age;
    if (columnsBefore != m_columns)
        emit columnsChanged();
    emit changed();
    return true;
}

void AnalyteCatalogue::readProfile()
{
    DatabaseFile::Handle handle = DatabaseFile::acquire();
    if (handle.error.isEmpty()) {
        QString error;
        load(handle.db, &error);
    }
    handle.db = QSqlDatabase();
    DatabaseFile::release(handle.path);
}

QString AnalyteCatalogue::problemWith(const NewAnalyte& analyte) const
{
    const QString caption = analyte.caption.trimmed();
    if (caption.isEmpty())
        return QStringLiteral("項目名を入力して下さい");
    if (caption.size() > kMaxCaptionLength)
        return QStringLiteral("項目名は%1文字以内で入力して下さい").arg(kMaxCaptionLength);
    if (analyte.name.trimmed().size() > kMaxNameLength)
        return QStringLiteral("日本語名は%1文字以内で入力して下さい").arg(kMaxNameLength);
    if (analyte.unit.trimmed().size() > kMaxUnitLength)
        return QStringLiteral("単位は%1文字以内で入力して下さい").arg(kMaxUnitLength);
    if (analyte.decimals < 0 || analyte.decimals > kMaxDecimals)
        return QStringLiteral("小数点以下の桁数は0から%1までで入力して下さい").arg(kMaxDecimals);
    if (hasControlCharacters(caption) || hasControlCharacters(analyte.name) ||
        hasControlCharacters(analyte.unit))
        return QStringLiteral("使えない文字（制御文字）が含まれています");
    const QString folded = foldedName(caption);
    const bool taken =
        folded == foldedName(QLatin1String(schema::kDateColumn)) ||
        std::ranges::any_of(m_all, [&](const Analyte& other) {
            return other.code != analyte.code &&
                   (foldedName(other.caption) == folded || foldedName(other.code) == folded);
        });
    if (taken)
        return QStringLiteral("項目名「%1」はすでに使われています。別の名前にして下さい")
            .arg(caption);
    return {};
}

QString AnalyteCatalogue::problemWith(const OwnRange& range)
{
    const auto check = [](const RangeLimits& limits, const QString& which) -> QString {
        const std::optional<double> low = limitValue(limits.low);
        const std::optional<double> high = limitValue(limits.high);
        if ((!limits.low.isEmpty() && !low) || (!limits.high.isEmpty() && !high))
            return QStringLiteral("%1の下限と上限は数値で入力して下さい").arg(which);
        if (low && high && *low > *high)
            return QStringLiteral("%1の下限が上限より大きくなっています").arg(which);
        if (limits.low.size() > 20 || limits.high.size() > 20)
            return QStringLiteral("%1の下限と上限は20文字以内で入力して下さい").arg(which);
        return {};
    };
    QString problem =
        check(range.limits, range.bySex ? QStringLiteral("男性") : QStringLiteral("基準範囲"));
    if (problem.isEmpty() && range.bySex)
        problem = check(range.female, QStringLiteral("女性"));
    if (problem.isEmpty() && range.limits.isEmpty() && (!range.bySex || range.female.isEmpty()))
        problem = QStringLiteral("下限か上限を入力して下さい");
    return problem;
}

bool AnalyteCatalogue::write(const QStringList& statements, const QList<QVariantList>& bindings,
                             QString* error, const Precondition& check) const
{
    if (m_readOnly) {
        *error = QStringLiteral("データベースファイルが読み取り専用のため、変更できません");
        return false;
    }
    DatabaseFile::Handle handle = DatabaseFile::acquire();
    bool done = handle.error.isEmpty() && !handle.readOnly;
    if (!handle.error.isEmpty())
        *error = DatabaseFile::messageFor(handle.path, handle.error);
    else if (handle.readOnly)
        *error = QStringLiteral("データベースファイルが読み取り専用のため、変更できません");
    if (done) {
        sqlite::QueryTransaction transaction(handle.db);
        done = transaction.begin();
        if (done && check) {
            *error = check(handle.db);
            done = error->isEmpty();
        }
        QSqlQuery query(handle.db);
        for (qsizetype i = 0; done && i < statements.size(); ++i) {
            done = query.prepare(statements.at(i));
            for (const QVariant& value : bindings.value(i))
                query.addBindValue(value);
            done = done && query.exec();
            if (!done)
                *error = queryProblem(query);
        }
        query.finish();
        done = done && transaction.commit();
        if (!done && error->isEmpty())
            *error = QStringLiteral("データベースに書き込めませんでした。\n詳細: %1")
                         .arg(transaction.lastError().text());
    }
    handle.db = QSqlDatabase();
    DatabaseFile::release(handle.path);
    return done;
}

bool AnalyteCatalogue::add(const NewAnalyte& wanted, QString* error)
{
    NewAnalyte analyte = wanted;
    analyte.caption = analyte.caption.trimmed();
    analyte.name = analyte.name.trimmed();
    analyte.unit = analyte.unit.trimmed();
    if (added().size() >= kMaxAdded) {
        *error = QStringLiteral("追加できる項目は%1までです").arg(kMaxAdded);
        return false;
    }
    if (!analyte.code.isEmpty()) {
        if (!ShippedAnalytes::byCode(analyte.code)) {
            *error = QStringLiteral("項目の一覧にない項目です");
            return false;
        }
        if (byCode(analyte.code)) {
            *error = QStringLiteral("「%1」はすでに追加されています").arg(analyte.caption);
            return false;
        }
    } else {
        int serial = 1;
        while (std::ranges::any_of(m_columns, [serial](const QString& column) {
            return column.compare(QStringLiteral("user-%1").arg(serial), Qt::CaseInsensitive) == 0;
        }))
            ++serial;
        analyte.code = QStringLiteral("user-%1").arg(serial);
    }
    *error = problemWith(analyte);
    if (!error->isEmpty())
        return false;
    const QStringList statements{
        schema::addBloodColumnStatement(analyte.code),
        QStringLiteral("INSERT INTO %1 (\"code\", \"caption\", \"name\", \"unit\", \"decimals\", "
                       "\"position\", \"hidden\") VALUES (?, ?, ifnull(?, ''), ifnull(?, ''), ?, "
                       "(SELECT ifnull(max(\"position\"), 0) + 1 FROM %1), 0)")
            .arg(schema::quoted(QLatin1String(schema::kAnalytesTable)))};
    const QList<QVariantList> bindings{
        {}, {analyte.code, analyte.caption, analyte.name, analyte.unit, analyte.decimals}};
    if (!write(statements, bindings, error))
        return false;
    QList<Analyte> list;
    for (const Analyte* other : added())
        list << *other;
    Analyte made;
    made.code = analyte.code;
    made.caption = analyte.caption;
    made.name = analyte.name;
    made.unit = analyte.unit;
    made.decimals = analyte.decimals;
    list << made;
    rebuild(list);
    emit columnsChanged();
    emit changed();
    return true;
}

bool AnalyteCatalogue::rename(const QString& code, const QString& caption, const QString& name,
                              const QString& unit, int decimals, QString* error)
{
    const Analyte* analyte = byCode(code);
    if (!analyte || analyte->isFixed()) {
        *error = QStringLiteral("この項目の名前は変更できません");
        return false;
    }
    const NewAnalyte changedTo{code, caption.trimmed(), name.trimmed(), unit.trimmed(), decimals};
    *error = problemWith(changedTo);
    if (!error->isEmpty())
        return false;
    // An empty name or unit is bound as NULL by the driver: stored as an empty text.
    if (!write({QStringLiteral("UPDATE %1 SET \"caption\" = ?, \"name\" = ifnull(?, ''), "
                               "\"unit\" = ifnull(?, ''), "
                               "\"decimals\" = ? WHERE \"code\" = ?")
                    .arg(schema::quoted(QLatin1String(schema::kAnalytesTable)))},
               {{changedTo.caption, changedTo.name, changedTo.unit, decimals, code}}, error))
        return false;
    // Opening the file for the write may have read the catalogue again: found anew.
    analyte = byCode(code);
    if (!analyte)
        return true;
    Analyte& stored = m_all[analyte - m_all.constData()];
    stored.caption = changedTo.caption;
    stored.name = changedTo.name;
    stored.unit = changedTo.unit;
    stored.decimals = decimals;
    emit changed();
    return true;
}

bool AnalyteCatalogue::setHidden(const QString& code, bool hidden, QString* error)
{
    const Analyte* analyte = byCode(code);
    if (!analyte || analyte->isFixed()) {
        *error = QStringLiteral("この項目は隠せません");
        return false;
    }
    if (!write({QStringLiteral("UPDATE %1 SET \"hidden\" = ? WHERE \"code\" = ?")
                    .arg(schema::quoted(QLatin1String(schema::kAnalytesTable)))},
               {{hidden ? 1 : 0, code}}, error))
        return false;
    analyte = byCode(code);
    if (analyte)
        m_all[analyte - m_all.constData()].hidden = hidden;
    emit changed();
    return true;
}

bool AnalyteCatalogue::move(const QString& code, int steps, QString* error)
{
    QList<Analyte> list;
    for (const Analyte* other : added())
        list << *other;
    const auto from =
        std::ranges::find_if(list, [&code](const Analyte& a) { return a.code == code; });
    if (from == list.end()) {
        *error = QStringLiteral("この項目は並べ替えられません");
        return false;
    }
    const qsizetype index = from - list.begin();
    const qsizetype to = std::clamp<qsizetype>(index + steps, 0, list.size() - 1);
    if (to == index)
        return true;
    list.move(index, to);
    QStringList statements;
    QList<QVariantList> bindings;
    for (qsizetype i = 0; i < list.size(); ++i) {
        statements << QStringLiteral("UPDATE %1 SET \"position\" = ? WHERE \"code\" = ?")
                          .arg(schema::quoted(QLatin1String(schema::kAnalytesTable)));
        bindings << QVariantList{static_cast<int>(i + 1), list.at(i).code};
    }
    if (!write(statements, bindings, error))
        return false;
    rebuild(list);
    emit columnsChanged();
    emit changed();
    return true;
}

std::optional<qint64> AnalyteCatalogue::valueCount(const QString& code) const
{
    if (!byCode(code))
        return std::nullopt;
    DatabaseFile::Handle handle = DatabaseFile::acquire();
    std::optional<qint64> count;
    if (handle.error.isEmpty()) {
        QSqlQuery query(handle.db);
        if (query.exec(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IS NOT NULL AND %2 != ''")
                           .arg(schema::quoted(QLatin1String(schema::kBloodTable)),
                                schema::quoted(code))) &&
            query.next())
            count = query.value(0).toLongLong();
    }
    handle.db = QSqlDatabase();
    DatabaseFile::release(handle.path);
    return count;
}

bool AnalyteCatalogue::remove(const QString& code, QString* error)
{
    const Analyte* analyte = byCode(code);
    if (!analyte || analyte->isFixed()) {
        *error = QStringLiteral("この項目は削除できません");
        return false;
    }
    // Values are looked for inside the transaction that removes the column: one stored meanwhile
    // by another copy of the program makes the removal fail rather than lose it.
    const QString blood = schema::quoted(QLatin1String(schema::kBloodTable));
    const QString refusal =
        QStringLiteral("「%1」には値が保存されている記録があるため、削除できません。"
                       "値を残したまま一覧から外すには「隠す」を使って下さい")
            .arg(analyte->caption);
    const auto noValues = [&](const QSqlDatabase& db) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NOT NULL AND %2 != '' LIMIT 1")
                            .arg(blood, schema::quoted(code))))
            return queryProblem(query);
        return query.next() ? refusal : QString();
    };
    const QStringList statements{
        QStringLiteral("DELETE FROM %1 WHERE \"code\" = ?")
            .arg(schema::quoted(QLatin1String(schema::kAnalytesTable))),
        QStringLiteral("DELETE FROM %1 WHERE \"code\" = ?")
            .arg(schema::quoted(QLatin1String(schema::kRangesTable))),
        QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(blood, schema::quoted(code))};
    if (!write(statements, {{code}, {code}, {}}, error, noValues))
        return false;
    QList<Analyte> list;
    for (const Analyte* other : added()) {
        if (other->code != code)
            list << *other;
    }
    m_own.remove(code);
    rebuild(list);
    emit columnsChanged();
    emit changed();
    return true;
}

bool AnalyteCatalogue::setOwnRange(const QString& code, const std::optional<OwnRange>& range,
                                   QString* error)
{
    if (!byCode(code)) {
        *error = QStringLiteral("項目がありません");
        return false;
    }
    const QString table = schema::quoted(QLatin1String(schema::kRangesTable));
    if (!range) {
        if (!write({QStringLiteral("DELETE FROM %1 WHERE \"code\" = ?").arg(table)}, {{code}},
                   error))
            return false;
        m_own.remove(code);
        emit changed();
        return true;
    }
    OwnRange clean = *range;
    for (QString* text :
         {&clean.limits.low, &clean.limits.high, &clean.female.low, &clean.female.high})
        *text = asciiNumberText(text->trimmed());
    if (!clean.bySex)
        clean.female = {};
    *error = problemWith(clean);
    if (!error->isEmpty())
        return false;
    const auto nullable = [](const QString& text) {
        return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
    };
    if (!write({QStringLiteral("INSERT OR REPLACE INTO %1 (\"code\", \"low\", \"high\", "
                               "\"by_sex\", \"low_female\", \"high_female\") "
                               "VALUES (?, ?, ?, ?, ?, ?)")
                    .arg(table)},
               {{code, nullable(clean.limits.low), nullable(clean.limits.high), clean.bySex ? 1 : 0,
                 nullable(clean.female.low), nullable(clean.female.high)}},
               error))
        return false;
    m_own.insert(code, clean);
    emit changed();
    return true;
}

} // namespace talvane
