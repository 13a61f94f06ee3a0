#pragma once

#include "trend_data.h"

#include "app/value_colours.h"

#include <QAbstractTableModel>
#include <QWidget>

class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;

namespace talvane {

// The plotted records of the chart as a table (date, value text), read lazily.
class TrendTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setPoints(const TrendSeries& series, QList<TrendPoint> points);
    // The colours of the values, for the table's background.
    void setColours(const ValueColours& colours);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    TrendSeries m_series; // for the texts
    QList<TrendPoint> m_points;
    ValueColours m_colours;
};

// "推移グラフ": one analyte over time with its reference band, points coloured by the main
// window's rule; optionally a second analyte laid over it, both as a percentage of their own
// reference range. Modeless, resizable, one instance.
class TrendWindow : public QWidget {
    Q_OBJECT
public:
    TrendWindow();

    // Shows analyte 1..62.
    void setAnalyte(int analyte);
    int analyte() const;
    // Reads the records again (after a save or a delete in the main window).
    void reload();

    const TrendSeries& series() const { return m_series; }
    QChartView* chartView() const { return m_chartView; }
    // The points drawn for the first analyte (after the period and the reduction).
    const QList<TrendPoint>& drawnPoints() const { return m_drawn; }

    void saveImage(); // "画像として保存"
    void print();     // "印刷"

private:
    void load();
    void redraw();
    void restoreChoices();
    void keepChoices();
    QList<TrendPoint> inPeriod(const QList<TrendPoint>& points) const;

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

    TrendSeries m_series;
    TrendSeries m_compareSeries;
    QList<TrendPoint> m_drawn;
    QString m_readError;
};

} // namespace talvane
