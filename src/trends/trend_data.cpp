// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend_data.h"

#include "store/test_catalogue.h"
#include "store/value_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <future>
#include <vector>

namespace talvane {

namespace {

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Whether the day is one of the month in that year.
bool isDayOfMonth(int year, int month, int day)
{
    static constexpr std::array<int, 12> monthDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // There is no year 0: the year before 1 is -1 (as QDate counts them).
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 &&
           day <= monthDays.at(month - 1) + (month == 2 && isLeapYear(year) ? 1 : 0);
}

// The Julian day of a date of the proleptic Gregorian calendar (years 0..9999 here).
qint32 julianDay(int year, int month, int day)
{
    // From March: the leap day ends a year.
    const int a = (14 - month) / 12;
    const int y = year + 4800 - a;
    const int m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// A stored date text as a Julian day: "yyyy/M/d" with one or two digits for month and day.
std::optional<qint32> dayFromText(QByteArrayView text)
{
    // Read by hand rather than by a regular expression: a chart reads a million of them.
    // Mostly "yyyy/MM/dd", read at once; anything else digit by digit below.
    if (text.size() == 10 && text[4] == '/' && text[7] == '/') {
        int number = 0;
        bool digits = true;
        for (qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9}) {
            const char c = text[i];
            digits = digits && c >= '0' && c <= '9';
            number = number * 10 + (c - '0');
        }
        const int year = number / 10000;
        const int month = number / 100 % 100;
        const int day = number % 100;
        if (digits && isDayOfMonth(year, month, day))
            return julianDay(year, month, day);
    }
    const QByteArrayView t = text.trimmed();
    std::array<int, 3> parts{}; // year, month, day
    std::array<int, 3> digits{};
    int part = 0;
    for (char c : t) {
        if (c == '/') {
            if (++part > 2)
                return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            parts[part] = parts[part] * 10 + (c - '0');
            ++digits[part];
        } else {
            return std::nullopt;
        }
    }
    if (part != 2 || digits[0] != 4 || digits[1] < 1 || digits[1] > 2 || digits[2] < 1 ||
        digits[2] > 2)
        return std::nullopt;
    const auto [year, month, day] = parts;
    if (!isDayOfMonth(year, month, day))
        return std::nullopt;
    return julianDay(year, month, day);
}

} // namespace

QDate dateFromText(QByteArrayView text)
{
    const std::optional<qint32> day = dayFromText(text);
    return day ? QDate::fromJulianDay(*day) : QDate();
}

ChartValue chartValueFromText(const QString& text)
{
    if (const std::optional<double> value = valueFromText(text))
        return {true, *value, false};
    // A measurement below or above what the laboratory reports: "<0.1", "＜16", ">1000".
    static const QRegularExpression bound(QStringLiteral("^\\s*[<>＜＞≦≧≤≥]=?\\s*(.+)$"));
    const QRegularExpressionMatch match = bound.match(text);
    if (match.hasMatch()) {
        if (const std::optional<double> value = valueFromText(match.captured(1)))
            return {true, *value, true};
    }
    return {};
}

namespace {

// A plain decimal number ("76.5", "-0.1", "+3", "000123"): read without a QString; the same
// number the Japanese number format gives. Anything else is left to chartValueFromText().
std::optional<double> plainNumber(QByteArrayView text)
{
    text = text.trimmed();
    if (text.startsWith('+'))
        text = text.sliced(1);
    if (text.isEmpty() || text.startsWith('+'))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

RangeInUse standardRange(const ThresholdRow* rule)
{
    RangeInUse range;
    if (rule) {
        range.source = RangeInUse::Source::Standard;
        range.standard = rule;
    }
    return range;
}

Classified classifyRecord(const ThresholdRow* rule, qint64 rowId, QByteArrayView date,
                          QByteArrayView value)
{
    return classifyRecord(standardRange(rule), rowId, date, value);
}

Classified classifyRecord(const RangeInUse& range, qint64 rowId, QByteArrayView date,
                          QByteArrayView value)
{
    const ThresholdRow* rule = range.standard;
    using Cause = LeftOutRow::Cause;
    if (value.trimmed().isEmpty())
        return {std::nullopt, Cause::Empty};
    const std::optional<qint32> day = dayFromText(date);
    if (!day)
        return {std::nullopt, Cause::NoDate};
    TrendPoint point;
    point.rowId = rowId;
    point.day = *day;
    const bool special = rule && rule->specialText && value == QByteArrayView(rule->specialText);
    const std::optional<double> plain = special ? std::nullopt : plainNumber(value);
    if (plain) {
        point.value = *plain;
        point.colour = colourForNumber(range, *plain);
    } else {
        // Bounds, group separators, special texts: the general reading and the whole range.
        const QString text = QString::fromUtf8(value);
        const ChartValue read = chartValueFromText(text);
        if (!read.ok)
            return {std::nullopt, Cause::NotNumber};
        point.value = read.value;
        point.bound = read.bound;
        point.colour = colourFor(range, text);
    }
    if (point.colour == ColourDecision::Unchanged)
        point.colour = ColourDecision::Black;
    return {point, Cause::Empty};
}

namespace {

int& countOf(LeftOut& out, LeftOutRow::Cause cause)
{
    switch (cause) {
    case LeftOutRow::Cause::NoDate:
        return out.noDate;
    case LeftOutRow::Cause::NotNumber:
        return out.notNumber;
    case LeftOutRow::Cause::Empty:
        break;
    }
    return out.empty;
}

bool byDayThenRow(const TrendPoint& a, const TrendPoint& b)
{
    return a.day != b.day ? a.day < b.day : a.rowId < b.rowId;
}

} // namespace

qsizetype TrendSeries::leftOutIndex(qint64 rowId) const
{
    const auto out =
        std::lower_bound(leftOutRows.cbegin(), leftOutRows.cend(), rowId,
                         [](const LeftOutRow& row, qint64 id) { return row.rowId < id; });
    return out != leftOutRows.cend() && out->rowId == rowId ? out - leftOutRows.cbegin() : -1;
}

qsizetype TrendSeries::pointIndex(qint64 rowId) const
{
    if (rowId > lastRowId)
        return -1; // a new record
    // Not in date order by rowid: looked for from the newest date, where changes mostly are.
    for (qsizetype i = points.size() - 1; i >= 0; --i) {
        if (points[i].rowId == rowId)
            return i;
    }
    return -1;
}

bool TrendSeries::changesPoints(qint64 rowId, const std::optional<StoredPair>& now,
                                const ThresholdRow* rule) const
{
    return changesPoints(rowId, now, standardRange(rule));
}

void TrendSeries::take(qint64 rowId, const std::optional<StoredPair>& now, const ThresholdRow* rule)
{
    take(rowId, now, standardRange(rule));
}

bool TrendSeries::changesPoints(qint64 rowId, const std::optional<StoredPair>& now,
                                const RangeInUse& range) const
{
    if (now && classifyRecord(range, rowId, now->date, now->value).point)
        return true;
    return leftOutIndex(rowId) < 0 && pointIndex(rowId) >= 0;
}

void TrendSeries::take(qint64 rowId, const std::optional<StoredPair>& now, const RangeInUse& range)
{
    if (const qsizetype out = leftOutIndex(rowId); out >= 0) {
        --countOf(leftOut, leftOutRows.at(out).cause);
        leftOutRows.remove(out);
    } else if (const qsizetype at = pointIndex(rowId); at >= 0) {
        points.remove(at);
    }
    lastRowId = std::max(lastRowId, rowId);
    if (!now)
        return;
    const Classified read = classifyRecord(range, rowId, now->date, now->value);
    if (read.point) {
        points.insert(std::upper_bound(points.begin(), points.end(), *read.point, byDayThenRow),
                      *read.point);
        return;
    }
    ++countOf(leftOut, read.cause);
    const LeftOutRow row{rowId, read.cause};
    leftOutRows.insert(std::upper_bound(leftOutRows.begin(), leftOutRows.end(), row,
                                        [](const LeftOutRow& a, const LeftOutRow& b) {
                                            return a.rowId < b.rowId;
                                        }),
                       row);
}

void TrendSeries::append(TrendSeries&& part)
{
    if (points.isEmpty() && leftOutRows.isEmpty()) {
        *this = std::move(part); // the first part: taken over, not copied
        return;
    }
    const bool inOrder = points.isEmpty() || part.points.isEmpty() ||
                         !byDayThenRow(part.points.first(), points.last());
    const qsizetype middle = points.size();
    points.append(std::move(part.points));
    if (!inOrder)
        std::inplace_merge(points.begin(), points.begin() + middle, points.end(), byDayThenRow);
    leftOutRows.append(std::move(part.leftOutRows));
    leftOut.noDate += part.leftOut.noDate;
    leftOut.notNumber += part.leftOut.notNumber;
    leftOut.empty += part.leftOut.empty;
    lastRowId = std::max(lastRowId, part.lastRowId);
}

TrendSeriesBuilder::TrendSeriesBuilder(int analyte, qsizetype expectedRows)
    : TrendSeriesBuilder(standardRange(ThresholdTable::byNumber(analyte)), expectedRows)
{
}

TrendSeriesBuilder::TrendSeriesBuilder(RangeInUse range, qsizetype expectedRows)
    : m_range(std::move(range))
{
    if (expectedRows > 0)
        m_series.points.reserve(expectedRows);
}

void TrendSeriesBuilder::add(qint64 rowId, QByteArrayView date, QByteArrayView value)
{
    Q_ASSERT(rowId > m_series.lastRowId); // in rowid order: the order within a date
    m_series.lastRowId = rowId;
    const Classified read = classifyRecord(m_range, rowId, date, value);
    if (read.point) {
        m_series.points.append(*read.point);
    } else {
        ++countOf(m_series.leftOut, read.cause);
        m_series.leftOutRows.append({rowId, read.cause});
    }
}

TrendSeries TrendSeriesBuilder::finish()
{
    // Records are mostly entered in date order: sorted only when they are not. Stable: records
    // of one date stay in rowid order, the order they were read in.
    if (!std::is_sorted(m_series.points.cbegin(), m_series.points.cend(), byDayThenRow))
        std::stable_sort(m_series.points.begin(), m_series.points.end(), byDayThenRow);
    return std::move(m_series);
}

std::optional<TrendSeries> readTrendSeries(int analyte, const QList<RowPart>& parts, QString* error)
{
    const TestItem* item = TestCatalogue::byNumber(analyte);
    if (!item) {
        *error = QStringLiteral("項目 %1 はありません").arg(analyte);
        return std::nullopt;
    }
    return readTrendSeries(item->columnName(), standardRange(ThresholdTable::byNumber(analyte)),
                           parts, error);
}

std::optional<TrendSeries> readTrendSeries(const QString& column, const RangeInUse& range,
                                           const QList<RowPart>& parts, QString* error)
{
    struct Part {
        TrendSeries series;
        QString error;
        bool ok = false;
    };
    auto readPart = [&range, &column](const RowPart& rows, qsizetype reserved) {
        Part part;
        TrendSeriesBuilder builder(range, reserved);
        part.ok = readDatedColumn(
            column, rows,
            [&builder](qint64 rowId, QByteArrayView date, QByteArrayView value) {
                builder.add(rowId, date, value);
            },
            &part.error);
        part.series = builder.finish();
        return part;
    };
    std::vector<std::future<Part>> others;
    // The first part's points have room for the others' too: they are appended to it without
    // moving a million points to a larger block.
    qsizetype allRows = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        allRows += parts[i].rows;
        if (i > 0)
            others.push_back(std::async(std::launch::async, readPart, parts[i], parts[i].rows));
    }
    TrendSeries series;
    bool ok = true;
    auto join = [&](Part part) {
        ok = ok && part.ok;
        if (!part.ok && error->isEmpty())
            *error = part.error;
        series.append(std::move(part.series));
    };
    if (!parts.isEmpty())
        join(readPart(parts.first(), allRows));
    for (std::future<Part>& other : others)
        join(other.get());
    if (!ok)
        return std::nullopt;
    // A reservation well beyond the rows read is given back (a part of a sparse rowid span);
    // the few records that are no points (empty values, mostly) are not worth moving a million
    // points to a smaller block.
    if (series.points.capacity() > series.points.size() + series.points.size() / 8 + 4096)
        series.points.squeeze();
    return series;
}

TrendSeries trendSeries(int analyte, const QList<DatedText>& rows)
{
    TrendSeriesBuilder builder(analyte);
    for (const DatedText& row : rows)
        builder.add(row.rowId, row.date.toUtf8(), row.value.toUtf8());
    return builder.finish();
}

QList<TrendPoint> reducePoints(const QList<TrendPoint>& points, int buckets)
{
    if (buckets <= 0 || points.size() <= 2 * buckets)
        return points;
    const qint64 first = points.first().day;
    const qint64 span = std::max<qint64>(1, points.last().day - first + 1);
    QList<TrendPoint> kept;
    kept.reserve(4 * buckets);
    qsizetype i = 0;
    while (i < points.size()) {
        // The bucket of a point is (day - first) * buckets / span: its last day is found once,
        // not by a division per point.
        const qint64 bucket = (points[i].day - first) * buckets / span;
        const qint64 end = first + ((bucket + 1) * span + buckets - 1) / buckets;
        qsizetype low = i;
        qsizetype high = i;
        qsizetype red = -1;  // the highest high value, if any
        qsizetype blue = -1; // the lowest low value, if any
        qsizetype j = i;
        for (; j < points.size() && points[j].day < end; ++j) {
            const TrendPoint& p = points[j];
            if (p.value < points[low].value)
                low = j;
            if (p.value > points[high].value)
                high = j;
            if (p.colour == ColourDecision::Red && (red < 0 || p.value > points[red].value))
                red = j;
            if (p.colour == ColourDecision::Blue && (blue < 0 || p.value < points[blue].value))
                blue = j;
        }
        // In date order: the extremes, and the farthest point outside the range on each side, so
        // that a bucket holding an abnormal value always shows one in its colour.
        QList<qsizetype> outside{low, high};
        if (red >= 0)
            outside << red;
        if (blue >= 0)
            outside << blue;
        std::sort(outside.begin(), outside.end());
        outside.erase(std::unique(outside.begin(), outside.end()), outside.end());
        for (qsizetype k : std::as_const(outside))
            kept << points[k];
        i = j;
    }
    return kept;
}

double percentOfRange(const ThresholdRow& row, double value)
{
    const double width = row.upper - row.lower;
    return width > 0 ? (value - row.lower) / width * 100.0 : 0.0;
}

int NiceScale::tickCount() const
{
    return static_cast<int>(std::lround((max - min) / step)) + 1;
}

NiceScale niceScale(double low, double high, int maxTicks)
{
    maxTicks = std::max(maxTicks, 2);
    if (!std::isfinite(low) || !std::isfinite(high)) {
        low = 0;
        high = 1;
    }
    if (!(high > low)) {
        // One value (or none): a unit around it.
        const double around = std::isfinite(low) ? low : 0;
        const double half =
            around == 0 ? 1 : std::pow(10, std::floor(std::log10(std::abs(around))));
        low = around - half;
        high = around + half;
    }
    NiceScale scale;
    const double rough = (high - low) / (maxTicks - 1);
    double power = std::pow(10, std::floor(std::log10(rough)));
    // Values near the ends of what a double holds get plain ticks, with no rounding.
    while (std::isfinite(power) && power > 0 && std::isfinite(high - low)) {
        for (double factor : {1.0, 2.0, 5.0}) {
            const double step = factor * power;
            const double min = std::floor(low / step + 1e-9) * step;
            const double max = std::ceil(high / step - 1e-9) * step;
            if (std::lround((max - min) / step) + 1 <= maxTicks) {
                scale.min = min == 0 ? 0 : min; // no "-0"
                scale.max = max;
                scale.step = step;
                scale.decimals =
                    std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
                return scale;
            }
        }
        power *= 10;
    }
    scale.min = low;
    scale.max = high;
    scale.step = (high - low) / (maxTicks - 1);
    scale.decimals = 2;
    if (!std::isfinite(scale.step) || scale.step <= 0) {
        scale.min = -1;
        scale.max = 1;
        scale.step = 1;
    }
    return scale;
}

namespace {

QDate monthFloor(const QDate& date, int months)
{
    const int index = (date.year() * 12 + date.month() - 1) / months * months;
    return {index / 12, index % 12 + 1, 1};
}

QDate yearFloor(const QDate& date, int years)
{
    const int year = date.year() >= 0 ? date.year() / years * years
                                      : -((-date.year() + years - 1) / years * years);
    return {year, 1, 1};
}

} // namespace

DateTicks dateTicks(const QDate& first, const QDate& last, int maxTicks)
{
    maxTicks = std::max(maxTicks, 2);
    const QDate from = first;
    const QDate to = last > first ? last : first.addDays(1);
    enum class Unit { Day, Month, Year };
    struct Step {
        Unit unit;
        int count;
    };
    static const std::array<Step, 18> steps{{{Unit::Day, 1},
                                             {Unit::Day, 2},
                                             {Unit::Day, 7},
                                             {Unit::Day, 14},
                                             {Unit::Month, 1},
                                             {Unit::Month, 2},
                                             {Unit::Month, 3},
                                             {Unit::Month, 6},
                                             {Unit::Year, 1},
                                             {Unit::Year, 2},
                                             {Unit::Year, 5},
                                             {Unit::Year, 10},
                                             {Unit::Year, 20},
                                             {Unit::Year, 50},
                                             {Unit::Year, 100},
                                             {Unit::Year, 200},
                                             {Unit::Year, 500},
                                             {Unit::Year, 1000}}};
    DateTicks result;
    for (const Step& step : steps) {
        QDate tick;
        switch (step.unit) {
        case Unit::Day:
            // Julian day 0 is a Monday: steps of 7 and 14 days begin on Mondays.
            tick = QDate::fromJulianDay(
                from.toJulianDay() - ((from.toJulianDay() % step.count) + step.count) % step.count);
            break;
        case Unit::Month:
            tick = monthFloor(from, step.count);
            break;
        case Unit::Year:
            tick = yearFloor(from, step.count);
            break;
        }
        QList<QDate> ticks{tick};
        while (ticks.last() < to && ticks.size() <= maxTicks) {
            const QDate next = step.unit == Unit::Day     ? ticks.last().addDays(step.count)
                               : step.unit == Unit::Month ? ticks.last().addMonths(step.count)
                                                          : ticks.last().addYears(step.count);
            ticks << next;
        }
        if (ticks.size() <= maxTicks || &step == &steps[std::size(steps) - 1]) {
            result.ticks = ticks;
            result.format = step.unit == Unit::Day     ? QStringLiteral("yyyy/MM/dd")
                            : step.unit == Unit::Month ? QStringLiteral("yyyy/MM")
                                                       : QStringLiteral("yyyy");
            break;
        }
    }
    return result;
}

} // namespace talvane
