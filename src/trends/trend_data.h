// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/column_reader.h"
#include "store/threshold_table.h"

#include <QDate>
#include <QList>
#include <QString>

namespace talvane {

// One record as a chart point of one analyte.
// Compact, for a million of them (32 bytes): the stored texts live in the series' text store.
struct TrendPoint {
    QDate date;
    double value = 0;   // the number, or the bound of a text such as "<0.1"
    bool bound = false; // the value is a bound ("<0.1"), drawn hollow
    ColourDecision colour = ColourDecision::Black; // by the main window's rule
    quint32 textAt = 0; // the date text, then the value text, in TrendSeries::texts (UTF-8)
    quint16 dateLength = 0;
    quint16 valueLength = 0;
};

// What could not be drawn, by cause.
struct LeftOut {
    int noDate = 0;    // no readable date ("0", "//", "2001/02/31")
    int notNumber = 0; // a value that is no number and no bound
    int empty = 0;
    int total() const { return noDate + notNumber + empty; }
};

static_assert(sizeof(TrendPoint) <= 32, "a chart holds a million points");

struct TrendSeries {
    QList<TrendPoint> points; // by date, then rowid
    LeftOut leftOut;
    QByteArray texts; // the stored texts of the points

    QString dateText(const TrendPoint& point) const;  // as stored
    QString valueText(const TrendPoint& point) const; // as stored
};

// Builds the series of one analyte row by row, as the rows are read.
class TrendSeriesBuilder {
public:
    explicit TrendSeriesBuilder(int analyte);
    void add(qint64 rowId, QByteArrayView date, QByteArrayView value);
    // Sorted by date, then rowid (rows are added in rowid order).
    TrendSeries finish();

private:
    const ThresholdRow* m_rule;
    TrendSeries m_series;
    qint64 m_lastRowId = 0;
};

// A stored date text as a date: "yyyy/M/d" with one or two digits for month and day; an invalid
// date ("2001/02/31") or any other text gives a null date.
QDate dateFromText(QByteArrayView text);

// A value text as a number; texts such as "<0.1", "＜16" or ">1000" give their bound.
struct ChartValue {
    bool ok = false;
    double value = 0;
    bool bound = false;
};
ChartValue chartValueFromText(const QString& text);

// The points of one analyte (catalogue number 1..62) from its stored rows, coloured by the
// threshold rule of the main window, sorted by date and then rowid.
TrendSeries trendSeries(int analyte, const QList<DatedText>& rows);

// At most `buckets` buckets over the dates of `points` (sorted): in each, the lowest and the
// highest point and the farthest red and blue ones are kept (at most four), so that extremes and
// abnormal values stay visible however many records there are.
QList<TrendPoint> reducePoints(const QList<TrendPoint>& points, int buckets);

// A value as a percentage of the analyte's reference range (0 % = lower, 100 % = upper limit).
double percentOfRange(const ThresholdRow& row, double value);

// A value axis from `low` to `high` with round ticks: steps of 1, 2 or 5 times a power of ten, at
// most `maxTicks` ticks, the ends on ticks.
struct NiceScale {
    double min = 0;
    double max = 1;
    double step = 1;
    int decimals = 0; // what the labels need to show the step
    int tickCount() const;
};
NiceScale niceScale(double low, double high, int maxTicks);

// A date axis from `first` to `last` with ticks on round dates: days (1, 2, 7 or 14 of them,
// weeks from Monday), the first of months (every 1, 2, 3 or 6 months from January) or the first
// of January (every 1, 2, 5, 10... years); at most `maxTicks` ticks, the ends on ticks.
struct DateTicks {
    QList<QDate> ticks;
    QString format; // "yyyy", "yyyy/MM" or "yyyy/MM/dd", as the step needs
};
DateTicks dateTicks(const QDate& first, const QDate& last, int maxTicks);

} // namespace talvane
