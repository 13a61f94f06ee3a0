#include "trend_data.h"

#include "store/test_catalogue.h"
#include "store/value_text.h"

#include <QRegularExpression>

#include <algorithm>

namespace talvane {

QDate dateFromText(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{4})/(\\d{1,2})/(\\d{1,2})\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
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

TrendSeries trendSeries(int analyte, const QList<DatedText>& rows)
{
    TrendSeries series;
    const ThresholdRow* rule = ThresholdTable::byNumber(analyte);
    series.points.reserve(rows.size());
    for (const DatedText& row : rows) {
        if (row.value.trimmed().isEmpty()) {
            ++series.leftOut.empty;
            continue;
        }
        const QDate date = dateFromText(row.date);
        if (!date.isValid()) {
            ++series.leftOut.noDate;
            continue;
        }
        const ChartValue value = chartValueFromText(row.value);
        if (!value.ok) {
            ++series.leftOut.notNumber;
            continue;
        }
        TrendPoint point;
        point.rowId = row.rowId;
        point.date = date;
        point.dateText = row.date;
        point.valueText = row.value;
        point.value = value.value;
        point.bound = value.bound;
        const ColourDecision colour = rule ? ColourForText(*rule, row.value) : ColourDecision::Black;
        point.colour = colour == ColourDecision::Unchanged ? ColourDecision::Black : colour;
        series.points.append(point);
    }
    std::stable_sort(series.points.begin(), series.points.end(), [](const TrendPoint& a, const TrendPoint& b) {
        return a.date != b.date ? a.date < b.date : a.rowId < b.rowId;
    });
    return series;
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
        for (; j < points.size() && (points[j].date.toJulianDay() - first) * buckets / span == bucket;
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
