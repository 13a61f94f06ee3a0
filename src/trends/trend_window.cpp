// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend_window.h"

#include "app/fonts.h"
#include "app/message_box.h"
#include "app/named_combo_box.h"
#include "app/page_printing.h"
#include "app/value_colours.h"
#include "app/window_place.h"
#include "store/clock.h"
#include "store/column_reader.h"
#include "store/test_catalogue.h"

#include <QApplication>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScatterSeries>
#include <QSettings>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <memory>

namespace talvane {

namespace {

constexpr int kTrimDelayMs = 200;
// The records are read in this many parts at once, each on a thread of its own.
constexpr int kReadParts = 2;

// Gives the blocks of a series that was freed back to the system: glibc keeps them for reuse
// (its threshold for giving large blocks back grows as they are freed), tens of MB at 10^6
// records.
void giveBackFreedMemory()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

QString captionOf(const TestItem& item)
{
    QString caption = item.label();
    caption.remove(QStringLiteral("："));
    return caption.trimmed();
}

QString nameOf(const TestItem& item)
{
    return QStringLiteral("%1 (%2)").arg(captionOf(item), item.columnName());
}

qint64 msecsOf(const QDate& date)
{
    return date.startOfDay().toMSecsSinceEpoch();
}

// The outline of a marker in a square of side 1 centred on the origin.
QPainterPath markerPath(TrendMarker marker)
{
    QPainterPath path;
    switch (marker) {
    case TrendMarker::Within:
        path.addEllipse(QPointF(0, 0), 0.4, 0.4);
        break;
    case TrendMarker::High:
        path.moveTo(0, -0.46);
        path.lineTo(0.46, 0.38);
        path.lineTo(-0.46, 0.38);
        break;
    case TrendMarker::Low:
        path.moveTo(0, 0.46);
        path.lineTo(0.46, -0.38);
        path.lineTo(-0.46, -0.38);
        break;
    case TrendMarker::CompareWithin:
        path.addRect(QRectF(-0.36, -0.36, 0.72, 0.72));
        break;
    case TrendMarker::CompareHigh: // a square with a roof: pointing up
        path.moveTo(0, -0.46);
        path.lineTo(0.38, -0.08);
        path.lineTo(0.38, 0.42);
        path.lineTo(-0.38, 0.42);
        path.lineTo(-0.38, -0.08);
        break;
    case TrendMarker::CompareLow:
        path.moveTo(0, 0.46);
        path.lineTo(0.38, 0.08);
        path.lineTo(0.38, -0.42);
        path.lineTo(-0.38, -0.42);
        path.lineTo(-0.38, 0.08);
        break;
    }
    path.closeSubpath();
    return path;
}

// How many years back from the newest record a period of whole years reaches.
int yearsOf(TrendWindow::Period period)
{
    switch (period) {
    case TrendWindow::Period::OneYear:
        return 1;
    case TrendWindow::Period::ThreeYears:
        return 3;
    case TrendWindow::Period::FiveYears:
        return 5;
    case TrendWindow::Period::All:
    case TrendWindow::Period::Chosen:
        break;
    }
    return 0;
}

// The marker series of one analyte by look: bound ("<0.1") or not, then high, low or any other
// colour; attached in that order.
struct MarkerSeries {
    enum Look : int { High, Low, Other, LookCount };
    std::array<std::array<QScatterSeries*, LookCount>, 2> series{};

    static Look lookOf(const TrendPoint& point)
    {
        if (point.colour == ColourDecision::Red)
            return High;
        if (point.colour == ColourDecision::Blue)
            return Low;
        return Other;
    }
    QScatterSeries*& of(const TrendPoint& point)
    {
        return series.at(point.bound ? 1 : 0).at(lookOf(point));
    }
};

} // namespace

// What hovering a point shows, by where it is drawn.
struct TrendWindow::PointTips {
    QString column;                                  // the analyte's, whose stored text is shown
    QMap<std::pair<qint64, double>, qint64> byPlace; // the rowid
};

// One analyte to plot: its points and how they are drawn.
struct TrendWindow::PlottedAnalyte {
    QString column; // for the texts of the tips
    QList<TrendPoint> points;
    const ThresholdRow* rule = nullptr; // nullptr: no rule, the values as they are
    QString name;
    QColor lineColour;
    bool comparison = false;
};

// The extent of what is drawn: the values and the times (ms since the epoch).
struct TrendWindow::Span {
    double low = 0;
    double high = 1;
    qint64 first = 0;
    qint64 last = 0;
    bool any = false;

    // Without a point, the axes show the last year.
    static Span lastYear()
    {
        return {0, 1, msecsOf(clock::today().addYears(-1)), msecsOf(clock::today()), false};
    }
    // Widens the extent to take in (x, y).
    void extend(qint64 x, double y)
    {
        if (!any) {
            low = high = y;
            first = last = x;
            any = true;
        }
        low = std::min(low, y);
        high = std::max(high, y);
        first = std::min(first, x);
        last = std::max(last, x);
    }
};

// The series of the chart on screen, so that new points of the same analytes are drawn into
// them in place rather than on a new chart.
struct TrendWindow::OnScreen {
    struct Analyte {
        QLineSeries* line = nullptr;
        MarkerSeries markers;
        std::shared_ptr<PointTips> tips;
        const ThresholdRow* rule = nullptr;
    };
    std::vector<Analyte> analytes;
    bool comparing = false;
    // The reference band's lines (the lower one of a range only), and their values.
    QLineSeries* bandUpper = nullptr;
    QLineSeries* bandLower = nullptr;
    double bandLow = 0;
    double bandHigh = 0;
};

// One redraw's new chart: its axes, the colours readable on its background and the extent of
// what is drawn on it.
struct TrendWindow::ChartBuild {
    ChartBuild(const QPalette& palette, bool comparison);
    void attach(QAbstractSeries* series) const;
    // A line colour with at least 3:1 contrast on every colour of the background.
    QColor readableLine(QColor colour) const;

    QChart* chart = new QChart; // handed to the chart view
    QCategoryAxis* xAxis = nullptr;
    QValueAxis* yAxis = nullptr;
    bool comparing = false;
    QList<QColor> background; // the background's colours (a gradient's stops)
    ValueColours colours;
    Span span = Span::lastYear();
    std::unique_ptr<OnScreen> onScreen = std::make_unique<OnScreen>();
};

TrendWindow::ChartBuild::ChartBuild(const QPalette& palette, bool comparison)
    : comparing(comparison)
{
    onScreen->comparing = comparison;
    // The chart follows a dark desktop; on a light one it keeps its own light look. The values
    // are coloured for the chart's background as the boxes are for theirs.
    if (palette.color(QPalette::Window).lightness() < 128)
        chart->setTheme(QChart::ChartThemeDark);
    // The dark theme draws a gradient: what is drawn must stand out from each of its colours.
    background = {chart->backgroundBrush().color()};
    if (const QGradient* gradient = chart->backgroundBrush().gradient()) {
        background.clear();
        for (const QGradientStop& stop : gradient->stops())
            background << stop.second;
    }
    if (chart->theme() != QChart::ChartThemeLight) {
        colours = valueColoursOn(background.first(), palette.color(QPalette::WindowText));
        for (const QColor& behind : std::as_const(background)) {
            for (QColor* c : {&colours.red, &colours.black, &colours.blue})
                *c = readableOn(*c, behind, kValueContrast);
        }
    }
    chart->setFont(uiFont());
    chart->legend()->setFont(uiFont());
    // Dates as values (ms since the epoch) on an axis whose ticks are set later on round dates.
    xAxis = new QCategoryAxis;
    xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    xAxis->setTitleText(QStringLiteral("検査日"));
    yAxis = new QValueAxis;
    yAxis->setTitleText(comparing ? QStringLiteral("基準範囲に対する割合 (%)")
                                  : QStringLiteral("値"));
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
}

void TrendWindow::ChartBuild::attach(QAbstractSeries* series) const
{
    chart->addSeries(series);
    series->attachAxis(xAxis);
    series->attachAxis(yAxis);
}

QColor TrendWindow::ChartBuild::readableLine(QColor colour) const
{
    for (const QColor& behind : std::as_const(background))
        colour = readableOn(colour, behind, 3.0);
    return colour;
}

TrendMarker trendMarker(ColourDecision colour, bool comparison)
{
    if (colour == ColourDecision::Red)
        return comparison ? TrendMarker::CompareHigh : TrendMarker::High;
    if (colour == ColourDecision::Blue)
        return comparison ? TrendMarker::CompareLow : TrendMarker::Low;
    return comparison ? TrendMarker::CompareWithin : TrendMarker::Within;
}

QImage trendMarkerImage(TrendMarker marker, const QColor& colour, bool hollow, int size)
{
    // Drawn at four times the size the chart scales it to, for smooth edges.
    const int side = size * 4;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(side / 2.0, side / 2.0);
    painter.scale(side, side);
    painter.setPen(QPen(colour, hollow ? 0.12 : 0.06));
    painter.setBrush(hollow ? QBrush(Qt::NoBrush) : QBrush(colour));
    painter.drawPath(markerPath(marker));
    return image;
}

QString highLowMark(ColourDecision colour)
{
    if (colour == ColourDecision::Red)
        return QStringLiteral("H");
    if (colour == ColourDecision::Blue)
        return QStringLiteral("L");
    return {};
}

void TrendTableModel::setPoints(const QString& column, QList<TrendPoint> points)
{
    beginResetModel();
    m_column = column;
    m_own = std::move(points);
    m_points = &m_own;
    m_texts.clear();
    endResetModel();
}

void TrendTableModel::showPoints(const QString& column, const QList<TrendPoint>* points)
{
    beginResetModel();
    m_column = column;
    m_own = {};
    m_points = points;
    m_texts.clear();
    endResetModel();
}

void TrendTableModel::takePoint(qint64 rowId, qsizetype from, const std::optional<TrendPoint>& now,
                                const std::function<void()>& change)
{
    m_texts.remove(rowId); // its texts as stored changed
    // Where a full read puts the new point: after the points before it, the old one dropped.
    qsizetype to = -1;
    if (now) {
        to = std::upper_bound(m_points->cbegin(), m_points->cend(), *now,
                              [](const TrendPoint& a, const TrendPoint& b) {
                                  return a.day != b.day ? a.day < b.day : a.rowId < b.rowId;
                              }) -
             m_points->cbegin();
        if (from >= 0 && from < to)
            --to;
    }
    const int first = static_cast<int>(from);
    const int last = static_cast<int>(to);
    if (from < 0 && to < 0) {
        change();
    } else if (from < 0) {
        beginInsertRows({}, last, last);
        change();
        endInsertRows();
    } else if (to < 0) {
        beginRemoveRows({}, first, first);
        change();
        endRemoveRows();
    } else if (from == to) {
        change();
        emit dataChanged(index(last, 0), index(last, ColumnCount - 1));
    } else {
        beginMoveRows({}, first, first, {}, to > from ? last + 1 : last);
        change();
        endMoveRows();
    }
}

const std::pair<QString, QString>& TrendTableModel::textsOf(const TrendPoint& point) const
{
    auto found = m_texts.constFind(point.rowId);
    if (found != m_texts.cend())
        return *found;
    // A screenful of rows is shown at a time: the cache stays small.
    if (m_texts.size() > 1000)
        m_texts.clear();
    const RowTexts row = readRowTexts(point.rowId, {m_column});
    std::pair<QString, QString> texts;
    if (row.result == RowTexts::Result::Found)
        texts = {QString::fromUtf8(row.texts.value(0)), QString::fromUtf8(row.texts.value(1))};
    return *m_texts.insert(point.rowId, texts);
}

void TrendTableModel::setColours(const ValueColours& colours)
{
    m_colours = colours;
    if (!m_points->isEmpty())
        emit dataChanged(index(0, ValueColumn), index(rowCount({}) - 1, ValueColumn),
                         {Qt::ForegroundRole});
}

int TrendTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_points->size());
}

int TrendTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrendTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_points->size())
        return {};
    const TrendPoint& point = m_points->at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case DateColumn:
            return textsOf(point).first;
        case ValueColumn:
            return textsOf(point).second;
        default:
            // High and low are told by a letter too, not by the colour alone.
            return highLowMark(point.colour);
        }
    }
    if (role == Qt::ForegroundRole && index.column() != DateColumn)
        return m_colours.of(point.colour);
    if (role == Qt::TextAlignmentRole && index.column() == MarkColumn)
        return static_cast<int>(Qt::AlignCenter);
    return {};
}

QVariant TrendTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    static const std::array<const char*, ColumnCount> headers{"日付", "値", "判定"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(headers[section]) : QString();
}

TrendWindow::TrendWindow()
    // Combo boxes that assistive tools name by their label, not by the current choice.
    : m_analyte(new NamedComboBox(this)), m_period(new NamedComboBox(this)),
      m_from(new QDateEdit(this)), m_to(new QDateEdit(this)), m_compare(new NamedComboBox(this)),
      m_chartView(new QChartView(this)), m_leftOut(new QLabel(this)), m_table(new QTableView(this)),
      m_model(new TrendTableModel(this)),
      m_save(new QPushButton(QStringLiteral("画像として保存"), this)),
      m_print(new QPushButton(QStringLiteral("印刷"), this)),
      m_close(new QPushButton(QStringLiteral("閉じる"), this)), m_chartTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("TrendWindow"));
    setWindowTitle(QStringLiteral("推移グラフ"));
    setWindowFlags(Qt::Window);
    setFont(uiFont());
    resize(900, 680);
    keepWindowPlace(this, QStringLiteral("trend"));

    setUpChoices();
    setUpChartAndTable();
    layOut();
    restoreChoices();
    connectChoices();
    // Records taken in place are drawn once the events of their saves are handled (the saved
    // record on screen first), once for several of them.
    m_chartTimer->setSingleShot(true);
    m_chartTimer->setInterval(0);
    connect(m_chartTimer, &QTimer::timeout, this, [this] { drawChart(true); });
    // The records are read when the window is shown, for the analyte it is shown with.
}

void TrendWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_stale)
        load();
}

// The analyte, the period (with its own dates) and the analyte compared.
void TrendWindow::setUpChoices()
{
    m_analyte->setObjectName(QStringLiteral("cmbAnalyte"));
    m_analyte->setAccessibleName(QStringLiteral("項目"));
    m_compare->setObjectName(QStringLiteral("cmbCompare"));
    m_compare->setAccessibleName(QStringLiteral("比較する項目"));
    m_compare->addItem(QStringLiteral("なし"), 0);
    for (const TestItem& item : TestCatalogue::items()) {
        // Only analytes with a reference range can be read as a percentage of it.
        if (ThresholdTable::byNumber(item.number)->rule == ThresholdRule::Range)
            m_compare->addItem(nameOf(item), item.number);
    }
    offerAnalytes();
    m_shownAnalytes = shownAnalytes();
    m_period->setObjectName(QStringLiteral("cmbPeriod"));
    m_period->setAccessibleName(QStringLiteral("期間"));
    m_period->addItems({QStringLiteral("全期間"), QStringLiteral("1年"), QStringLiteral("3年"),
                        QStringLiteral("5年"), QStringLiteral("指定")});
    for (QDateEdit* edit : {m_from, m_to}) {
        edit->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        edit->setCalendarPopup(true);
        edit->setEnabled(false);
    }
    m_from->setObjectName(QStringLiteral("dteFrom"));
    m_from->setAccessibleName(QStringLiteral("開始日"));
    m_to->setObjectName(QStringLiteral("dteTo"));
    m_to->setAccessibleName(QStringLiteral("終了日"));
    m_to->setDate(clock::today());
    m_from->setDate(clock::today().addYears(-1));
}

void TrendWindow::setUpChartAndTable()
{
    m_chartView->setObjectName(QStringLiteral("chartView"));
    m_chartView->setAccessibleName(QStringLiteral("推移グラフ"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    // Low enough for the window to fit a small or highly scaled screen; it opens larger.
    m_chartView->setMinimumHeight(120);
    m_chartView->installEventFilter(this);
    m_leftOut->setObjectName(QStringLiteral("lblLeftOut"));
    m_table->setObjectName(QStringLiteral("tblPoints"));
    m_table->setAccessibleName(QStringLiteral("表示している記録"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setSectionResizeMode(TrendTableModel::ValueColumn,
                                                      QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(TrendTableModel::MarkColumn,
                                                      QHeaderView::ResizeToContents);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setMaximumHeight(180);
    m_save->setObjectName(QStringLiteral("cmdSaveImage"));
    m_print->setObjectName(QStringLiteral("cmdPrint"));
    m_close->setObjectName(QStringLiteral("cmdClose"));
}

// The choices in a row above the chart, the count of what is left out and the table below it,
// the buttons at the bottom.
void TrendWindow::layOut()
{
    auto* choices = new QHBoxLayout;
    auto* analyteLabel = new QLabel(QStringLiteral("項目："), this);
    analyteLabel->setBuddy(m_analyte);
    auto* periodLabel = new QLabel(QStringLiteral("期間："), this);
    periodLabel->setBuddy(m_period);
    auto* compareLabel = new QLabel(QStringLiteral("比較する項目："), this);
    compareLabel->setBuddy(m_compare);
    choices->addWidget(analyteLabel);
    choices->addWidget(m_analyte);
    choices->addWidget(periodLabel);
    choices->addWidget(m_period);
    choices->addWidget(m_from);
    choices->addWidget(new QLabel(QStringLiteral("～"), this));
    choices->addWidget(m_to);
    choices->addStretch(1);
    choices->addWidget(compareLabel);
    choices->addWidget(m_compare);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_print);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    // On a short screen the table gives up room before the chart does: a chart squeezed below
    // its labels' height shows every date as "…".
    m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    m_table->setMinimumHeight(m_table->verticalHeader()->defaultSectionSize() * 3);
    layout->addWidget(m_chartView, 2);
    layout->addWidget(m_leftOut);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
}

void TrendWindow::connectChoices()
{
    connect(m_analyte, &QComboBox::currentIndexChanged, this, &TrendWindow::load);
    // Points are coloured as they are read: a new range reads them again.
    // The catalogue is read again whenever the file is opened (a read of the chart too): only a
    // change of what the chart shows reads it again.
    connect(&analytes(), &AnalyteCatalogue::changed, this, [this] {
        offerAnalytes();
        const QString shown = shownAnalytes();
        if (shown == m_shownAnalytes)
            return;
        m_shownAnalytes = shown;
        load();
    });
    connect(m_compare, &QComboBox::currentIndexChanged, this, &TrendWindow::load);
    connect(m_period, &QComboBox::currentIndexChanged, this, [this] {
        enableChosenDates();
        redraw();
    });
    for (QDateEdit* edit : {m_from, m_to})
        connect(edit, &QDateEdit::dateChanged, this, [this] { redraw(); });
    connect(m_save, &QPushButton::clicked, this, &TrendWindow::saveImage);
    connect(m_print, &QPushButton::clicked, this, &TrendWindow::print);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    for (QComboBox* box : {m_analyte, m_period, m_compare})
        connect(box, &QComboBox::currentIndexChanged, this, &TrendWindow::keepChoices);
    for (QDateEdit* edit : {m_from, m_to})
        connect(edit, &QDateEdit::dateChanged, this, &TrendWindow::keepChoices);
}

// The choices are the user's, kept with the window's place (not in the records): the chart opens
// as it was left.
void TrendWindow::restoreChoices()
{
    const std::unique_ptr<QSettings> settings = windowSettings();
    settings->beginGroup(QStringLiteral("trend"));
    auto choose = [](QComboBox* box, const QVariant& data) {
        const int index = data.isValid() ? box->findData(data) : -1;
        if (index >= 0)
            box->setCurrentIndex(index);
    };
    // Kept by number 1..62 before analytes could be added.
    QVariant shown = settings->value(QStringLiteral("analyte"));
    bool byNumber = false;
    const int number = shown.toInt(&byNumber);
    if (const TestItem* item = byNumber ? TestCatalogue::byNumber(number) : nullptr)
        shown = item->columnName();
    choose(m_analyte, shown);
    choose(m_compare, settings->value(QStringLiteral("compare")));
    const int storedPeriod = settings->value(QStringLiteral("period"), 0).toInt();
    if (storedPeriod >= 0 && storedPeriod < m_period->count())
        m_period->setCurrentIndex(storedPeriod);
    const QDate from = settings->value(QStringLiteral("from")).toDate();
    const QDate to = settings->value(QStringLiteral("to")).toDate();
    if (from.isValid() && to.isValid()) {
        m_from->setDate(from);
        m_to->setDate(to);
    }
    enableChosenDates();
}

TrendWindow::Period TrendWindow::period() const
{
    return static_cast<Period>(m_period->currentIndex());
}

// The dates of the period are the user's to set only while the period is "指定".
void TrendWindow::enableChosenDates()
{
    const bool chosenPeriod = period() == Period::Chosen;
    m_from->setEnabled(chosenPeriod);
    m_to->setEnabled(chosenPeriod);
}

void TrendWindow::keepChoices()
{
    const std::unique_ptr<QSettings> settings = windowSettings();
    settings->beginGroup(QStringLiteral("trend"));
    settings->setValue(QStringLiteral("analyte"), m_analyte->currentData());
    settings->setValue(QStringLiteral("compare"), m_compare->currentData());
    settings->setValue(QStringLiteral("period"), m_period->currentIndex());
    settings->setValue(QStringLiteral("from"), m_from->date());
    settings->setValue(QStringLiteral("to"), m_to->date());
}

void TrendWindow::setAnalyte(const QString& code)
{
    const int index = m_analyte->findData(code);
    if (index >= 0)
        m_analyte->setCurrentIndex(index);
}

QString TrendWindow::analyte() const
{
    return m_analyte->currentData().toString();
}

// The 62, then the added analytes the user has not hidden, by their captions.
void TrendWindow::offerAnalytes()
{
    const QString shown = analyte();
    QList<std::pair<QString, QString>> offered; // name, code
    for (const Analyte& each : analytes().all()) {
        if (const TestItem* item = each.item())
            offered.append({nameOf(*item), each.code});
        else if (!each.hidden)
            offered.append({each.caption, each.code});
    }
    bool same = offered.size() == m_analyte->count();
    for (int i = 0; same && i < m_analyte->count(); ++i)
        same =
            offered.at(i) == std::pair{m_analyte->itemText(i), m_analyte->itemData(i).toString()};
    if (same)
        return;
    const QSignalBlocker quiet(m_analyte);
    m_analyte->clear();
    for (const auto& [name, code] : offered)
        m_analyte->addItem(name, code);
    const int index = m_analyte->findData(shown);
    m_analyte->setCurrentIndex(std::max(index, 0));
}

QString TrendWindow::shownAnalytes() const
{
    QStringList shown;
    for (int i = 0; i < m_analyte->count(); ++i)
        shown << m_analyte->itemData(i).toString() + u'=' + m_analyte->itemText(i);
    const RangeInUse range = rangeInUse();
    shown << analyte() << QString::number(static_cast<int>(range.source)) << range.text;
    return shown.join(u'\n');
}

RangeInUse TrendWindow::rangeInUse() const
{
    return analytes().rangeFor(analyte(), analytes().sex());
}

TrendWindow::~TrendWindow()
{
    // A read under way still writes into what it was given: it ends first.
    m_readers.clear();
    releaseSeries(true);
    // Once the window's own parts are gone too.
    QTimer::singleShot(0, qApp, &giveBackFreedMemory);
}

// What a read of the records gives: the two series, or why they could not be read.
struct TrendWindow::Loaded {
    TrendSeries series;
    TrendSeries compareSeries;
    QString error;
};

namespace {

// The series of `number` (none for 0) read from `parts`; an error goes to `error`.
TrendSeries readOrNote(int number, bool split, const QList<RowPart>& parts, QString* error)
{
    if (!split || number <= 0)
        return {};
    QString problem;
    std::optional<TrendSeries> series = readTrendSeries(number, parts, &problem);
    if (!series) {
        *error = problem;
        return {};
    }
    return std::move(*series);
}

// The series of the analyte `code`, coloured by `range`; an error goes to `error`.
TrendSeries readOrNote(const QString& code, const RangeInUse& range, bool split,
                       const QList<RowPart>& parts, QString* error)
{
    if (!split || !analytes().byCode(code))
        return {};
    QString problem;
    std::optional<TrendSeries> series = readTrendSeries(code, range, parts, &problem);
    if (!series) {
        *error = problem;
        return {};
    }
    return std::move(*series);
}

} // namespace

void TrendWindow::reload()
{
    load();
}

void TrendWindow::load()
{
    ++m_generation; // a read under way in the background is out of date
    // Not before it is shown: it may be opened on another analyte than it was closed with.
    m_stale = !isVisible();
    if (m_stale)
        return;
    m_readError.clear();
    // The old series goes first: two of them at a time would double the memory at 10^6.
    releaseSeries(true);
    QList<RowPart> parts;
    const bool split = splitRows(kReadParts, &parts, &m_readError);
    m_series = readOrNote(analyte(), rangeInUse(), split, parts, &m_readError);
    m_compareSeries = readOrNote(m_compare->currentData().toInt(), split, parts, &m_readError);
    redraw();
    // The old series' blocks are given back once the chart is on screen, not before it is
    // painted.
    QTimer::singleShot(kTrimDelayMs, this, &giveBackFreedMemory);
}

void TrendWindow::reloadInBackground()
{
    if (m_stale)
        return; // read when shown
    const quint64 generation = ++m_generation;
    m_backgroundGeneration = generation;
    // Reads that ended are joined; one still under way is left to end, its result unused.
    std::erase_if(m_readers, [](const std::future<void>& reader) {
        return reader.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    QList<RowPart> parts;
    QString error;
    const bool split = splitRows(kReadParts, &parts, &error);
    const QString first = analyte();
    const RangeInUse range = rangeInUse();
    const int other = m_compare->currentData().toInt();
    QPointer<TrendWindow> self(this);
    m_readers.push_back(std::async(std::launch::async, [=]() mutable {
        auto loaded = std::make_shared<Loaded>();
        loaded->error = error;
        loaded->series = readOrNote(first, range, split, parts, &loaded->error);
        loaded->compareSeries = readOrNote(other, split, parts, &loaded->error);
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, loaded] {
                if (self)
                    self->takeLoaded(generation, std::move(*loaded));
            },
            Qt::QueuedConnection);
    }));
}

void TrendWindow::takeLoaded(quint64 generation, Loaded loaded)
{
    if (generation != m_generation)
        return; // another read began meanwhile
    m_backgroundGeneration = 0;
    releaseSeries(true);
    m_series = std::move(loaded.series);
    m_compareSeries = std::move(loaded.compareSeries);
    m_readError = loaded.error;
    redraw();
    QTimer::singleShot(kTrimDelayMs, this, &giveBackFreedMemory);
}

void TrendWindow::releaseSeries(bool forget)
{
    m_model->setPoints(QString(), {});
    m_drawn = {};
    if (forget) {
        m_series = {};
        m_compareSeries = {};
    }
}

void TrendWindow::takeRecord(qint64 rowId)
{
    if (m_stale)
        return; // read when shown
    const bool known = analytes().byCode(analyte()) != nullptr;
    const int other = m_compare->currentData().toInt();
    const TestItem* second = other > 0 ? TestCatalogue::byNumber(other) : nullptr;
    QStringList columns{analyte()};
    if (second)
        columns << second->columnName();
    // A chart that could not read the records, or is reading them, reads them again.
    const RowTexts row =
        isReloading() || !m_readError.isEmpty() ? RowTexts() : readRowTexts(rowId, columns);
    if (!known || row.result == RowTexts::Result::Failed) {
        reloadInBackground();
        return;
    }
    takeStored(rowId, row);
}

void TrendWindow::takeStored(qint64 rowId, const RowTexts& row)
{
    auto stored = [&row](qsizetype at) {
        std::optional<StoredPair> now;
        if (row.result == RowTexts::Result::Found)
            now = StoredPair{row.texts.value(0), row.texts.value(at)};
        return now;
    };
    const int other = m_compare->currentData().toInt();
    const bool second = other > 0 && TestCatalogue::byNumber(other);
    const RangeInUse rule = rangeInUse();
    const ThresholdRow* secondRule = second ? ThresholdTable::byNumber(other) : nullptr;
    // A record that is no point before or after (a new record with nothing typed, say) changes
    // only the count of what is left out: the chart stays as it is.
    const bool redrawn = m_series.changesPoints(rowId, stored(1), rule) ||
                         (second && m_compareSeries.changesPoints(rowId, stored(2), secondRule));
    const auto change = [&] {
        m_series.take(rowId, stored(1), rule);
        if (second)
            m_compareSeries.take(rowId, stored(2), secondRule);
    };
    if (redrawn && m_model->showsPointsOf(&m_series.points)) {
        // The table shows every point: it is told of the one row, not given a new table.
        std::optional<TrendPoint> now;
        if (const std::optional<StoredPair> pair = stored(1))
            now = classifyRecord(rule, rowId, pair->date, pair->value).point;
        m_model->takePoint(rowId, m_series.pointIndex(rowId), now, change);
    } else {
        change();
        if (redrawn)
            showTable();
    }
    showCounts(m_model->rowCount({}));
    if (redrawn)
        m_chartTimer->start();
}

bool TrendWindow::isChartPending() const
{
    return m_chartTimer->isActive();
}

QList<TrendPoint> TrendWindow::inPeriod(const QList<TrendPoint>& points) const
{
    const Period chosen = period();
    if (points.isEmpty() || chosen == Period::All)
        return points;
    QDate from;
    QDate to;
    if (chosen == Period::Chosen) {
        from = m_from->date();
        to = m_to->date();
    } else {
        // The last years up to the newest record.
        to = points.last().date();
        from = to.addYears(-yearsOf(chosen));
    }
    QList<TrendPoint> kept;
    for (const TrendPoint& point : points) {
        if (point.date() >= from && point.date() <= to)
            kept << point;
    }
    return kept;
}

void TrendWindow::redraw(bool inPlace)
{
    showTable();
    drawChart(inPlace);
}

void TrendWindow::showTable()
{
    const QString column = analyte();
    m_model->setColours(valueColours(m_table->palette()));
    // The whole series is shown as it is, not copied: a record taken in place is one row.
    if (period() == Period::All)
        m_model->showPoints(column, &m_series.points);
    else
        m_model->setPoints(column, inPeriod(m_series.points));
}

void TrendWindow::drawChart(bool inPlace)
{
    m_chartTimer->stop();
    const Analyte* shownAnalyte = analytes().byCode(analyte());
    const TestItem* item = shownAnalyte ? shownAnalyte->item() : nullptr;
    const RangeInUse range = rangeInUse();
    // The comparison reads both analytes as a percentage of the program's range.
    const ThresholdRow* rule = range.standard;
    const int other = m_compare->currentData().toInt();
    const bool comparing = other > 0 && rule && rule->rule == ThresholdRule::Range;
    const QString caption = item           ? captionOf(*item)
                            : shownAnalyte ? shownAnalyte->caption
                                           : QString();
    const QList<TrendPoint>& shown = m_model->points();
    // A few points per horizontal pixel are enough to draw; extremes and abnormal values stay.
    const int buckets = std::max(100, m_chartView->width() / 2);
    m_drawn = reducePoints(shown, buckets);
    const QList<TrendPoint> compared =
        comparing ? reducePoints(inPeriod(m_compareSeries.points), buckets) : QList<TrendPoint>();
    if (!inPlace || !replot(comparing ? QList<QList<TrendPoint>>{m_drawn, compared}
                                      : QList<QList<TrendPoint>>{m_drawn})) {
        ChartBuild build(palette(), comparing);
        plotAnalyte(build, {analyte(), m_drawn, rule, caption, QColor(90, 90, 90), false});
        if (comparing) {
            const TestItem* second = TestCatalogue::byNumber(other);
            plotAnalyte(build,
                        {second ? second->columnName() : QString(), compared,
                         ThresholdTable::byNumber(other), second ? captionOf(*second) : QString(),
                         QColor(40, 120, 200), true});
        }
        if (shownAnalyte)
            addReferenceBand(build, range);
        build.chart->setTitle(item ? nameOf(*item) : caption);
        setExtent(build.span);
        QChart* old = m_chartView->chart();
        m_chartView->setChart(build.chart);
        m_onScreen = std::move(build.onScreen);
        delete old;
    }
    setTicks();
    showCounts(static_cast<int>(shown.size()));
}

void TrendWindow::setExtent(const Span& span)
{
    const double margin = std::max((span.high - span.low) * 0.04, 1e-9);
    m_extent = {span.low - margin, span.high + margin,
                QDateTime::fromMSecsSinceEpoch(span.first).date(),
                QDateTime::fromMSecsSinceEpoch(span.last).date()};
}

namespace {

// The new points of one analyte's series on screen.
struct NewPoints {
    QList<QPointF> line;
    std::array<std::array<QList<QPointF>, MarkerSeries::LookCount>, 2> markers;
    QMap<std::pair<qint64, double>, qint64> tips;
};

} // namespace

// Draws `drawn` (by analyte, as on screen) into the series on screen. False, with nothing
// changed, when the chart on screen cannot show them so (another analyte, a look of point that
// has no series there): then a new chart is built.
bool TrendWindow::replot(const QList<QList<TrendPoint>>& drawn)
{
    OnScreen* screen = m_onScreen.get();
    if (!screen || !m_chartView->chart() ||
        screen->analytes.size() != static_cast<size_t>(drawn.size()))
        return false;
    Span span = Span::lastYear();
    std::vector<NewPoints> fresh(screen->analytes.size());
    for (size_t a = 0; a < fresh.size(); ++a) {
        OnScreen::Analyte& on = screen->analytes[a];
        for (const TrendPoint& point : drawn[static_cast<qsizetype>(a)]) {
            if (!on.markers.of(point))
                return false;
            const double y =
                screen->comparing && on.rule ? percentOfRange(*on.rule, point.value) : point.value;
            const qint64 x = msecsOf(point.date());
            span.extend(x, y);
            const QPointF at(static_cast<qreal>(x), y);
            fresh[a].line << at;
            fresh[a].markers.at(point.bound ? 1 : 0).at(MarkerSeries::lookOf(point)) << at;
            fresh[a].tips.insert({x, y}, point.rowId);
        }
    }
    for (size_t a = 0; a < fresh.size(); ++a) {
        OnScreen::Analyte& on = screen->analytes[a];
        on.line->replace(fresh[a].line);
        for (int bound = 0; bound < 2; ++bound) {
            for (int look = 0; look < MarkerSeries::LookCount; ++look) {
                if (QScatterSeries* series = on.markers.series.at(bound).at(look))
                    series->replace(fresh[a].markers.at(bound).at(look));
            }
        }
        on.tips->byPlace = std::move(fresh[a].tips);
    }
    if (screen->bandUpper) {
        span.extend(span.first, screen->bandLow);
        span.extend(span.last, screen->bandHigh);
        const auto across = [&span](double y) {
            return QList<QPointF>{{static_cast<qreal>(span.first), y},
                                  {static_cast<qreal>(span.last), y}};
        };
        screen->bandUpper->replace(across(screen->bandHigh));
        if (screen->bandLower)
            screen->bandLower->replace(across(screen->bandLow));
    }
    setExtent(span);
    return true;
}

// One analyte: a line through its points and a marker per point, filled or (for a bound such as
// "<0.1") hollow, in the colour of the main window's rule. The marker's shape tells high, low and
// within range apart without the colour, and the comparison series from the first.
void TrendWindow::plotAnalyte(ChartBuild& build, const PlottedAnalyte& plotted)
{
    // What hovering a point shows: its date and its text as stored. Kept for the drawn points
    // only, so that an old chart holds nothing of the whole series.
    auto tips = std::make_shared<PointTips>();
    tips->column = plotted.column;
    auto* line = new QLineSeries;
    line->setName(plotted.name);
    line->setPen(QPen(build.readableLine(plotted.lineColour), 1.5));
    MarkerSeries markers;
    for (const TrendPoint& point : plotted.points) {
        const double y = build.comparing && plotted.rule
                             ? percentOfRange(*plotted.rule, point.value)
                             : point.value;
        const qint64 x = msecsOf(point.date());
        build.span.extend(x, y);
        line->append(static_cast<qreal>(x), y);
        QScatterSeries*& series = markers.of(point);
        if (!series)
            series = newMarkerSeries(point, plotted.comparison, build.colours, tips);
        tips->byPlace.insert({x, y}, point.rowId);
        series->append(static_cast<qreal>(x), y);
    }
    build.attach(line);
    build.onScreen->analytes.push_back({line, markers, tips, plotted.rule});
    for (const auto& bound : markers.series) {
        for (QScatterSeries* series : bound) {
            if (series) {
                build.attach(series);
                // The markers are explained by the line and the colour legend: not listed.
                for (QLegendMarker* marker : build.chart->legend()->markers(series))
                    marker->setVisible(false);
            }
        }
    }
}

// The markers of one look (shape, colour, filled or hollow); hovering one shows its tip.
QScatterSeries* TrendWindow::newMarkerSeries(const TrendPoint& point, bool comparison,
                                             const ValueColours& colours,
                                             const std::shared_ptr<PointTips>& tips)
{
    auto* series = new QScatterSeries;
    const int size = point.bound ? 11 : 10;
    series->setMarkerSize(size);
    const QColor c = colours.of(point.colour);
    const TrendMarker shape = trendMarker(point.colour, comparison);
    series->setProperty("marker", static_cast<int>(shape));
    series->setLightMarker(trendMarkerImage(shape, c, point.bound, size));
    series->setColor(point.bound ? QColor(Qt::transparent) : c);
    series->setBorderColor(c);
    connect(series, &QScatterSeries::hovered, this, [this, tips](const QPointF& at, bool state) {
        const auto place = tips->byPlace.constFind({static_cast<qint64>(at.x()), at.y()});
        QString tip;
        if (state && place != tips->byPlace.cend()) {
            const RowTexts row = readRowTexts(*place, {tips->column});
            if (row.result == RowTexts::Result::Found)
                tip = QStringLiteral("%1\n%2").arg(QString::fromUtf8(row.texts.value(0)),
                                                   QString::fromUtf8(row.texts.value(1)));
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(QCursor::pos(), tip, this);
    });
    return series;
}

// The reference band of the range in use (a translucent area from the lower to the upper limit),
// or the line at the only limit of a range or of a presence rule; nothing without a range.
void TrendWindow::addReferenceBand(ChartBuild& build, const RangeInUse& range)
{
    const bool own =
        range.source == RangeInUse::Source::Own || range.source == RangeInUse::Source::Common;
    if (build.comparing || !own) {
        if (range.standard)
            addStandardBand(build, range);
        return;
    }
    // A laboratory's range: a band between its limits, or a line at its only one.
    const bool both = range.low && range.high;
    const double bandLow = range.low.value_or(range.high.value_or(0.0));
    const double bandHigh = range.high.value_or(bandLow);
    drawBand(build, bandLow, bandHigh, both, range.text);
}

void TrendWindow::addStandardBand(ChartBuild& build, const RangeInUse& range)
{
    const ThresholdRow& rule = *range.standard;
    if (rule.rule != ThresholdRule::Range && rule.rule != ThresholdRule::Presence)
        return;
    const bool area = rule.rule == ThresholdRule::Range;
    double bandLow = 0.0; // a presence rule: its line at zero
    double bandHigh = 0.0;
    if (area) {
        bandLow = build.comparing ? 0.0 : rule.lower;
        bandHigh = build.comparing ? 100.0 : rule.upper;
    }
    drawBand(build, bandLow, bandHigh, area,
             build.comparing ? QStringLiteral("基準範囲 (0～100 %)") : range.text);
}

void TrendWindow::drawBand(ChartBuild& build, double bandLow, double bandHigh, bool area,
                           const QString& legend)
{
    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    for (qint64 x : {build.span.first, build.span.last}) {
        upper->append(static_cast<qreal>(x), bandHigh);
        lower->append(static_cast<qreal>(x), bandLow);
    }
    build.span.extend(build.span.first, bandLow);
    build.span.extend(build.span.last, bandHigh);
    build.onScreen->bandUpper = upper;
    build.onScreen->bandLower = area ? lower : nullptr;
    build.onScreen->bandLow = bandLow;
    build.onScreen->bandHigh = bandHigh;
    if (area) {
        auto* band = new QAreaSeries(upper, lower);
        // The area series draws its two lines but does not own them.
        upper->setParent(band);
        lower->setParent(band);
        band->setName(legend);
        band->setColor(QColor(60, 170, 90, 50));
        band->setBorderColor(QColor(60, 170, 90, 120));
        build.attach(band);
    } else {
        delete lower;
        upper->setName(legend);
        upper->setPen(QPen(QColor(60, 170, 90), 1.5, Qt::DashLine));
        build.attach(upper);
    }
}

// How many records are shown, and how many could not be drawn and why (or why none could be read).
void TrendWindow::showCounts(int shown)
{
    const LeftOut& out = m_series.leftOut;
    QString text = m_readError.isEmpty() ? QStringLiteral("表示 %1 件").arg(shown)
                                         : m_readError.split(QLatin1Char('\n')).first();
    if (out.total() > 0)
        text += QStringLiteral("　グラフに表示できない記録 %1 件（日付なし %2 件、数値でない値 %3 "
                               "件、空欄 %4 件）")
                    .arg(out.total())
                    .arg(out.noDate)
                    .arg(out.notNumber)
                    .arg(out.empty);
    m_leftOut->setText(text);
}

void TrendWindow::setTicks()
{
    QChart* chart = m_chartView->chart();
    auto* yAxis = chart ? qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0)) : nullptr;
    auto* xAxis =
        chart ? qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).value(0)) : nullptr;
    if (!xAxis || !yAxis)
        return;
    // Round ticks: numbers of 1, 2 or 5 times a power of ten, and whole days, months or years,
    // as many as fit the chart's size. A point is never drawn on an end of an axis.
    const NiceScale scale =
        niceScale(m_extent.low, m_extent.high, std::clamp(m_chartView->height() / 50, 4, 11));
    yAxis->setRange(scale.min, scale.max);
    yAxis->setTickCount(scale.tickCount());
    yAxis->setLabelFormat(QStringLiteral("%.%1f").arg(scale.decimals));
    const DateTicks dates = dateTicks(m_extent.first.addDays(-1), m_extent.last.addDays(1),
                                      std::clamp(m_chartView->width() / 110, 3, 12));
    for (const QString& label : xAxis->categoriesLabels())
        xAxis->remove(label);
    xAxis->setStartValue(static_cast<qreal>(msecsOf(dates.ticks.first())));
    for (const QDate& tick : dates.ticks)
        xAxis->append(tick.toString(dates.format), static_cast<qreal>(msecsOf(tick)));
    xAxis->setRange(static_cast<qreal>(msecsOf(dates.ticks.first())),
                    static_cast<qreal>(msecsOf(dates.ticks.last())));
}

bool TrendWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The number of ticks that fit follows the chart's size.
    if (watched == m_chartView && event->type() == QEvent::Resize)
        setTicks();
    return QWidget::eventFilter(watched, event);
}

QString TrendWindow::picturesFolder()
{
    // The user's own pictures folder (as the desktop names it); the home folder without one.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath();
}

void TrendWindow::saveImage()
{
    const QString path =
        askSaveFileName(this, QStringLiteral("画像として保存"),
                        QDir(picturesFolder()).absoluteFilePath(QStringLiteral("推移グラフ.png")),
                        QStringLiteral("PNG (*.png);;PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    QString error;
    const bool saved = path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)
                           ? saveAsPdf(m_chartView, path, &error)
                           : saveAsPng(m_chartView, path, &error);
    showMessage(this,
                saved ? QStringLiteral("\"%1\" に保存しました。").arg(path)
                      : QStringLiteral("画像を保存できませんでした。\n%1").arg(error),
                QStringLiteral("推移グラフ"));
}

void TrendWindow::print()
{
    printWithPdfFallback(this, m_chartView, QStringLiteral("推移グラフ"),
                         QStringLiteral("推移グラフ"));
}

} // namespace talvane
