// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/analyte_catalogue.h"
#include "store/column_reader.h"
#include "store/threshold_table.h"

#include <QDate>
#include <QList>
#include <QString>

#include <limits>
#include <optional>

namespace talvane {

// One record as a chart point of one analyte.
// Compact, for a million of them (24 bytes): the stored texts stay in the file and are read by
// rowid where they are shown (the table, a point's tip).
struct TrendPoint {
    qint64 rowId = 0;
    double value = 0; // the number, or the bound of a text such as "<0.1"
    qint32 day = 0;   // the date as a Julian day
    ColourDecision colour = ColourDecision::Black; // by the range in use
    bool bound = false;                            // the value is a bound ("<0.1"), drawn hollow

    QDate date() const { return QDate::fromJulianDay(day); }
    bool operator==(const TrendPoint&) const = default;
};

static_assert(sizeof(TrendPoint) <= 24, "a chart holds a million points");

// What could not be drawn, by cause.
struct LeftOut {
    int noDate = 0;    // no readable date ("0", "//", "2001/02/31")
    int notNumber = 0; // a value that is no number and no bound
    int empty = 0;
    int total() const { return noDate + notNumber + empty; }
    bool operator==(const LeftOut&) const = default;
};

// A record that could not be drawn, and why; kept so that a change of it is taken in place.
struct LeftOutRow {
    enum class Cause : quint8 { NoDate, NotNumber, Empty };
    qint64 rowId = 0;
    Cause cause = Cause::Empty;
    bool operator==(const LeftOutRow&) const = default;
};

// One record as the chart reads it: its date and value texts as stored (UTF-8).
struct StoredPair {
    QByteArrayView date;
    QByteArrayView value;
};

struct TrendSeries {
    QList<TrendPoint> points; // by date, then rowid
    LeftOut leftOut;
    QList<LeftOutRow> leftOutRows; // by rowid
    // No record above this rowid was read or taken: a record above it is new to the series.
    qint64 lastRowId = std::numeric_limits<qint64>::min();

    // Whether taking a record's new state (see take()) adds, moves, changes or removes a point,
    // rather than only changing the counts of what is left out.
    bool changesPoints(qint64 rowId, const std::optional<StoredPair>& now,
                       const RangeInUse& range) const;
    bool changesPoints(qint64 rowId, const std::optional<StoredPair>& now,
                       const ThresholdRow* rule) const;
    // Takes one record's new state in place: what it was is dropped, what it is now (nothing for
    // a deleted record) is added where a full read would put it. `range` is the analyte's range
    // in use (`rule`: the program's table).
    void take(qint64 rowId, const std::optional<StoredPair>& now, const RangeInUse& range);
    void take(qint64 rowId, const std::optional<StoredPair>& now, const ThresholdRow* rule);
    // Appends the parts of a series read by rowid ranges, in the order of the ranges.
    void append(TrendSeries&& part);
    // Where the record is among the points; -1 when it is not one.
    qsizetype pointIndex(qint64 rowId) const;
    // Whether the two show the same (what a chart draws and counts).
    bool operator==(const TrendSeries& other) const
    {
        return points == other.points && leftOut == other.leftOut &&
               leftOutRows == other.leftOutRows;
    }

private:
    // Where the record is among the rows left out; -1 when it is not.
    qsizetype leftOutIndex(qint64 rowId) const;
};

// The program's own rule as a range in use (none for nullptr).
RangeInUse standardRange(const ThresholdRow* rule);

// Builds the series of one analyte row by row, as the rows are read, its points coloured by
// `range` (by the program's table for `analyte` 1..62).
class TrendSeriesBuilder {
public:
    explicit TrendSeriesBuilder(RangeInUse range, qsizetype expectedRows = 0);
    explicit TrendSeriesBuilder(int analyte, qsizetype expectedRows = 0);
    void add(qint64 rowId, QByteArrayView date, QByteArrayView value);
    // Sorted by date, then rowid (rows are added in rowid order).
    TrendSeries finish();

private:
    RangeInUse m_range;
    TrendSeries m_series;
};

// One record as a point, or why it cannot be one.
struct Classified {
    std::optional<TrendPoint> point;
    LeftOutRow::Cause cause = LeftOutRow::Cause::Empty; // when there is no point
};
Classified classifyRecord(const RangeInUse& range, qint64 rowId, QByteArrayView date,
                          QByteArrayView value);
Classified classifyRecord(const ThresholdRow* rule, qint64 rowId, QByteArrayView date,
                          QByteArrayView value);

// The series of the analyte in `column` of Blood, coloured by `range`, from the rows of `parts`
// (see splitRows), read at once, each part on a thread and a connection of its own (the calling
// thread reads the first). Nothing, with `error` set for the user, when a part cannot be read.
std::optional<TrendSeries> readTrendSeries(const QString& column, const RangeInUse& range,
                                           const QList<RowPart>& parts, QString* error);
// The same for analyte 1..62, coloured by the program's table.
std::optional<TrendSeries> readTrendSeries(int analyte, const QList<RowPart>& parts,
                                           QString* error);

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
