// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend_data.h"

#include "store/test_catalogue.h"
#include "store/value_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace talvane {

QDate dateFromText(QByteArrayView text)
{
    // Read by hand rather than by a regular expression: a chart reads a million of them.
    const QByteArrayView t = text.trimmed();
    std::array<int, 3> parts{}; // year, month, day
    std::array<int, 3> digits{};
    int part = 0;
    for (char c : t) {
        if (c == '/') {
            if (++part > 2)
                return {};
        } else if (c >= '0' && c <= '9') {
            parts[part] = parts[part] * 10 + (c - '0');
            ++digits[part];
        } else {
            return {};
        }
    }
    if (part != 2 || digits[0] != 4 || digits[1] < 1 || digits[1] > 2 || digits[2] < 1 ||
        digits[2] > 2)
        return {};
    const QDate date(parts[0], parts[1], parts[2]);
    return date.isValid() ? date : QDate();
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

QString TrendSeries::dateText(const TrendPoint& point) const
{
    return QString::fromUtf8(texts.constData() + point.textAt, point.dateLength);
}

QString TrendSeries::valueText(const TrendPoint& point) const
{
    return QString::fromUtf8(texts.constData() + point.textAt + point.dateLength,
                             point.valueLength);
}

TrendSeriesBuilder::TrendSeriesBuilder(int analyte) : m_rule(ThresholdTable::byNumber(analyte)) {}

void TrendSeriesBuilder::add(qint64 rowId, QByteArrayView date, QByteArrayView value)
{
    Q_ASSERT(rowId > m_lastRowId); // in rowid order: the sort keeps it within a date
    m_lastRowId = rowId;
    if (value.trimmed().isEmpty()) {
        ++m_series.leftOut.empty;
        return;
    }
    const QDate day = dateFromText(date);
    if (!day.isValid()) {
        ++m_series.leftOut.noDate;
        return;
    }
    TrendPoint point;
    const bool special =
        m_rule && m_rule->specialText && value == QByteArrayView(m_rule->specialText);
    const std::optional<double> plain = special ? std::nullopt : plainNumber(value);
    if (plain) {
        point.value = *plain;
        point.colour = m_rule ? ColourForNumber(*m_rule, *plain) : ColourDecision::Black;
    } else {
        // Bounds, group separators, special texts: the general reading and the whole rule.
        const QString text = QString::fromUtf8(value);
        const ChartValue read = chartValueFromText(text);
        if (!read.ok) {
            ++m_series.leftOut.notNumber;
            return;
        }
        point.value = read.value;
        point.bound = read.bound;
        point.colour = m_rule ? ColourForText(*m_rule, text) : ColourDecision::Black;
    }
    if (point.colour == ColourDecision::Unchanged)
        point.colour = ColourDecision::Black;
    point.date = day;
    point.textAt = static_cast<quint32>(m_series.texts.size());
    point.dateLength = static_cast<quint16>(std::min<qsizetype>(date.size(), 0xFFFF));
    point.valueLength = static_cast<quint16>(std::min<qsizetype>(value.size(), 0xFFFF));
    m_series.texts.append(date.first(point.dateLength)).append(value.first(point.valueLength));
    m_series.points.append(point);
}

TrendSeries TrendSeriesBuilder::finish()
{
    // Grown by doubling while reading: give back what is not used (tens of MB at 10^6).
    m_series.points.squeeze();
    m_series.texts.squeeze();
    // Stable: records of one date stay in rowid order, the order they were read in.
    std::stable_sort(m_series.points.begin(), m_series.points.end(),
                     [](const TrendPoint& a, const TrendPoint& b) { return a.date < b.date; });
    return std::move(m_series);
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
    const qint64 first = points.first().date.toJulianDay();
    const qint64 span = std::max<qint64>(1, points.last().date.toJulianDay() - first + 1);
    QList<TrendPoint> kept;
    kept.reserve(4 * buckets);
    qsizetype i = 0;
    while (i < points.size()) {
        const qint64 bucket = (points[i].date.toJulianDay() - first) * buckets / span;
        qsizetype low = i;
        qsizetype high = i;
        qsizetype red = -1;  // the highest high value, if any
        qsizetype blue = -1; // the lowest low value, if any
        qsizetype j = i;
        for (;
             j < points.size() && (points[j].date.toJulianDay() - first) * buckets / span == bucket;
             ++j) {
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
