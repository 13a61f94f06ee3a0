#include "trend_data.h"

#include "store/test_catalogue.h"
#include "store/value_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace talvane {

QDate dateFromText(QByteArrayView text)
{
    // Read by hand rather than by a regular expression: a chart reads a million of them.
    const QByteArrayView t = text.trimmed();
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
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
        qsizetype low = i, high = i, red = -1, blue = -1;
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

} // namespace talvane
