// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "trend_data.h"

#include "app/value_colours.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QImage>
#include <QWidget>

#include <functional>
#include <future>
#include <memory>
#include <vector>

class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QScatterSeries;
class QTableView;
class QTimer;

namespace talvane {

struct TestItem;

// The shape of a chart point: high, low or within range, for the first analyte and for the one
// compared with it.
enum class TrendMarker { Within, High, Low, CompareWithin, CompareHigh, CompareLow };
TrendMarker trendMarker(ColourDecision colour, bool comparison);
// The marker as drawn, `size` pixels wide, filled or (for a bound such as "<0.1") hollow.
QImage trendMarkerImage(TrendMarker marker, const QColor& colour, bool hollow, int size);
// "H" for a high value, "L" for a low one, empty for the others.
QString highLowMark(ColourDecision colour);

// The plotted records of the chart as a table (date, value text), read lazily: the texts of a
// row are read by rowid when it is shown.
class TrendTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column : int { DateColumn, ValueColumn, MarkColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;
    // The points and the analyte's column, whose stored texts are shown.
    void setPoints(const QString& column, QList<TrendPoint> points);
    // Shows `points`, kept by the caller (not copied, so that the caller changes them in place
    // without a copy of a million points): until the next setPoints or showPoints, every change
    // of them goes through takePoint.
    void showPoints(const QString& column, const QList<TrendPoint>* points);
    // Runs `change`, which takes the record `rowId` into the points shown by showPoints: the
    // point at `from` (-1: none) is dropped and `now` (if any) added in order. The view is told of
    // the one row inserted, removed, moved or changed, not of a new table.
    void takePoint(qint64 rowId, qsizetype from, const std::optional<TrendPoint>& now,
                   const std::function<void()>& change);
    bool showsPointsOf(const QList<TrendPoint>* points) const { return m_points == points; }
    const QList<TrendPoint>& points() const { return *m_points; }
    // The colours of the values, for the table's background.
    void setColours(const ValueColours& colours);
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // The date and the value text of a point as stored.
    const std::pair<QString, QString>& textsOf(const TrendPoint& point) const;

    QString m_column;
    QList<TrendPoint> m_own;                    // the points given to setPoints
    const QList<TrendPoint>* m_points = &m_own; // the points shown
    ValueColours m_colours;
    mutable QHash<qint64, std::pair<QString, QString>> m_texts; // of the rows shown lately
};

// "推移グラフ": one analyte over time with its reference band, points coloured by the main
// window's rule; optionally a second analyte laid over it, both as a percentage of their own
// reference range. Modeless, resizable, one instance.
class TrendWindow : public QWidget {
    Q_OBJECT
public:
    TrendWindow();
    ~TrendWindow() override;
    Q_DISABLE_COPY_MOVE(TrendWindow)

    // Shows the analyte of `code` (its column of Blood: "wbc", or an added analyte's code).
    void setAnalyte(const QString& code);
    QString analyte() const;
    // Reads the records again, now.
    void reload();
    // Reads the records again on threads of their own (after a change of many records: an
    // import); the chart shows the old ones until they are read. Typing goes on meanwhile.
    void reloadInBackground();
    bool isReloading() const
    {
        return m_backgroundGeneration != 0 && m_backgroundGeneration == m_generation;
    }
    // Takes the record `rowId` as it is stored now (after a save or a delete in the main window):
    // its point is added, moved, changed or removed in place, as a full read would show it.
    void takeRecord(qint64 rowId);
    // Whether the chart is still to be drawn again after records were taken in place (it is
    // drawn once the window's events are handled, once for several records).
    bool isChartPending() const;

    const TrendSeries& series() const { return m_series; }
    const TrendSeries& compareSeries() const { return m_compareSeries; }
    QChartView* chartView() const { return m_chartView; }
    // The points drawn for the first analyte (after the period and the reduction).
    const QList<TrendPoint>& drawnPoints() const { return m_drawn; }

    // The choices of "期間", in the order of its list (and kept in the settings by that order).
    enum class Period { All, OneYear, ThreeYears, FiveYears, Chosen };

    // Where "画像として保存" proposes to save: the user's pictures folder.
    static QString picturesFolder();
    void saveImage(); // "画像として保存"
    void print();     // "印刷"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setUpChoices();
    void setUpChartAndTable();
    void layOut();
    void connectChoices();
    Period period() const;
    void enableChosenDates();
    void load();
    // Forgets the series, and what shares their points, before they are replaced or changed.
    void releaseSeries(bool forget);
    struct Loaded;
    void takeLoaded(quint64 generation, Loaded loaded);
    // Shows the series; `inPlace` draws them into the chart on screen when it can.
    void redraw(bool inPlace = false);
    // The table of the points in the period.
    void showTable();
    // Thins the points in the period and draws them.
    void drawChart(bool inPlace);
    // Takes the record's texts as stored (its date, then the analytes' values) into the series.
    void takeStored(qint64 rowId, const RowTexts& row);
    struct Span;
    struct OnScreen;
    bool replot(const QList<QList<TrendPoint>>& drawn);
    void setExtent(const Span& span);
    // Sets the axes' ranges and round ticks for the drawn extent and the chart's size.
    void setTicks();
    void restoreChoices();
    void keepChoices();
    QList<TrendPoint> inPeriod(const QList<TrendPoint>& points) const;
    struct ChartBuild;
    struct PlottedAnalyte;
    struct PointTips;
    void plotAnalyte(ChartBuild& build, const PlottedAnalyte& plotted);
    QScatterSeries* newMarkerSeries(const TrendPoint& point, bool comparison,
                                    const ValueColours& colours,
                                    const std::shared_ptr<PointTips>& tips);
    static void addReferenceBand(ChartBuild& build, const RangeInUse& range);
    static void addStandardBand(ChartBuild& build, const RangeInUse& range);
    static void drawBand(ChartBuild& build, double bandLow, double bandHigh, bool area,
                         const QString& legend);
    // The analytes offered, after a change of the catalogue; the one shown stays if it can.
    void offerAnalytes();
    RangeInUse rangeInUse() const;
    // The analytes offered, the one shown and its range, as text: what a change of the catalogue
    // must change to read the records again.
    QString shownAnalytes() const;
    void showCounts(int shown);

    QComboBox* m_analyte;
    QComboBox* m_period;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QComboBox* m_compare;
    QChartView* m_chartView;
    QLabel* m_leftOut;
    QTableView* m_table;
    TrendTableModel* m_model;
    QPushButton* m_save;
    QPushButton* m_print;
    QPushButton* m_close;
    QTimer* m_chartTimer; // draws the chart again after records taken in place

    TrendSeries m_series;
    TrendSeries m_compareSeries;
    bool m_stale = true;                      // the records are to be read when the window is shown
    quint64 m_generation = 0;                 // of the last read begun
    quint64 m_backgroundGeneration = 0;       // of the last read begun in the background
    std::vector<std::future<void>> m_readers; // background reads, joined at the latest on close
    QList<TrendPoint> m_drawn;
    std::unique_ptr<OnScreen> m_onScreen; // the series of the chart on screen
    QString m_readError;
    QString m_shownAnalytes;
    // What the axes must show: the values (with a margin) and the dates drawn.
    struct Extent {
        double low = 0;
        double high = 1;
        QDate first;
        QDate last;
    } m_extent;
};

} // namespace talvane
