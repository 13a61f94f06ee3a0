// SPDX-License-Identifier: GPL-3.0-or-later
// The trend chart: points from stored texts, the reference band, the reduction for drawing, the
// window and its place in the main window.

#include "support/test_support.h"
#include "support/window_fixture.h"

#include "app/appearance.h"
#include "app/form_registry.h"
#include "app/message_box.h"
#include "app/window_place.h"
#include "store/analyte_catalogue.h"
#include "store/column_reader.h"
#include "store/test_catalogue.h"
#include "trends/trend_window.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAction>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenuBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScatterSeries>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QValueAxis>

using namespace talvane;

namespace {

// Pixels of `image` close to `colour`.
int countColour(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 &&
                std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40)
                ++n;
        }
    }
    return n;
}

} // namespace

class TestTrends : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void points_data();
    void points();
    void reductionKeepsExtremes();
    void datesReadAsQDateReadsThem_data();
    void datesReadAsQDateReadsThem();
    void everyDayReadAsQDateReadsIt();
    void readInPartsAsInOneRead();
    void recordTakenInPlace_data();
    void recordTakenInPlace();
    void reloadInBackgroundKeepsSavesMeanwhile();
    void bands_data();
    void bands();
    void windowControlsAndPeriods();
    void outOfRangePointIsDrawnRed();
    void savedAsPngAndPdfPrivately();
    void imageSaveProposesThePicturesFolder();
    void niceScales_data();
    void niceScales();
    void roundDateTicks_data();
    void roundDateTicks();
    void axesTickOnRoundValues();
    void highAndLowToldWithoutColour();
    void choicesReadableByAssistiveTools();
    void shortWindowKeepsRoomForTheChart();
    void ownRangeDrawsBandAndColours();
    void addedAnalyteIsOffered();

private:
    test::WindowFixture m_fixture;
    const std::unique_ptr<test::WorkDir>& m_dir = m_fixture.dir;
    QList<MessageRecord>& m_messages = m_fixture.messages;
};

void TestTrends::initTestCase()
{
    m_fixture.initTestCase();
}

void TestTrends::init()
{
    m_fixture.init();
    windowSettings()->clear(); // each case opens the chart as on a first start
}

void TestTrends::cleanup()
{
    m_fixture.cleanup();
}

// Stored texts of WBC (range 43..80) -> what is drawn, in what colour, and what is left out.
void TestTrends::points_data()
{
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("drawn"); // value:colour(r/b/k)[h for hollow], by date then rowid
    QTest::addColumn<QList<int>>("leftOut"); // no date, not a number, empty
    QTest::newRow("colours by the main window's rule")
        << QStringList{"2001/01/03", "2001/01/02", "2001/01/01"} << QStringList{"85", "20", "50"}
        << "50:k,20:b,85:r" << QList<int>{0, 0, 0};
    QTest::newRow("limits: red at the upper, black at the lower")
        << QStringList{"2001/01/01", "2001/01/02"} << QStringList{"80", "43"} << "80:r,43:k"
        << QList<int>{0, 0, 0};
    QTest::newRow("unreadable dates")
        << QStringList{"0", "//", "2001/02/31", "2001/2/3"} << QStringList{"50", "50", "50", "50"}
        << "50:k" << QList<int>{3, 0, 0};
    QTest::newRow("texts that are no number, empties")
        << QStringList{"2001/01/01", "2001/01/02", "2001/01/03", "2001/01/04"}
        << QStringList{"abc", "", "  ", "+"} << "" << QList<int>{0, 2, 2};
    // Hollow at their bound, coloured as the main window colours them: a text that is no number
    // is red there (unless the analyte's row names it as a special text).
    QTest::newRow("bounds are drawn hollow at their bound")
        << QStringList{"2001/01/01", "2001/01/02"} << QStringList{"<16", ">100"} << "16:rh,100:rh"
        << QList<int>{0, 0, 0};
    QTest::newRow("full-width digits and signs are the numbers they are")
        << QStringList{"2001/01/01", "2001/01/02", "2001/01/03"}
        << QStringList{"４５．２", "８５", "＜１６"} << "45.2:k,85:r,16:rh" << QList<int>{0, 0, 0};
    QTest::newRow("several records on one date are all shown, by rowid")
        << QStringList{"2001/01/01", "2001/01/01", "2001/01/01"} << QStringList{"60", "70", "50"}
        << "60:k,70:k,50:k" << QList<int>{0, 0, 0};
}

void TestTrends::points()
{
    QFETCH(QStringList, dates);
    QFETCH(QStringList, values);
    QFETCH(QString, drawn);
    QFETCH(QList<int>, leftOut);
    QList<DatedText> rows;
    for (int i = 0; i < dates.size(); ++i)
        rows << DatedText{i + 1, dates[i], values[i]};
    const TrendSeries series = trendSeries(1, rows);
    QStringList seen;
    for (const TrendPoint& p : series.points) {
        const char colour = p.colour == ColourDecision::Red    ? 'r'
                            : p.colour == ColourDecision::Blue ? 'b'
                                                               : 'k';
        seen << QStringLiteral("%1:%2%3").arg(p.value).arg(colour).arg(p.bound ? "h" : "");
    }
    QCOMPARE(seen.join(','), drawn);
    QCOMPARE((QList<int>{series.leftOut.noDate, series.leftOut.notNumber, series.leftOut.empty}),
             leftOut);
}

void TestTrends::reductionKeepsExtremes()
{
    QList<DatedText> rows;
    QRandomGenerator random(7);
    const QDate first(1950, 1, 1);
    for (int i = 0; i < 100000; ++i) {
        const double value = 45 + random.bounded(30.0); // within 43..80
        rows << DatedText{i + 1, first.addDays(i / 3).toString("yyyy/MM/dd"),
                          QString::number(value, 'f', 1)};
    }
    rows[31234].value = "999"; // the one extreme high
    rows[77777].value = "1.5"; // the one extreme low
    rows[50000].value = "81";  // red, but not an extreme
    rows[50001].value = "95";  // red too, in the same bucket
    const TrendSeries series = trendSeries(1, rows);
    const QList<TrendPoint> reduced = reducePoints(series.points, 200);
    QVERIFY(reduced.size() <= 4 * 200);
    QVERIFY(reduced.size() >= 200);
    auto has = [&](double value) {
        return std::any_of(reduced.begin(), reduced.end(),
                           [&](const TrendPoint& p) { return p.value == value; });
    };
    QVERIFY(has(999));
    QVERIFY(has(1.5));
    QVERIFY(has(95)); // the bucket with red values keeps its farthest red one
    QVERIFY(std::is_sorted(reduced.begin(), reduced.end(),
                           [](const TrendPoint& a, const TrendPoint& b) { return a.day < b.day; }));
    // Few points are kept as they are.
    QCOMPARE(reducePoints(series.points.mid(0, 10), 200).size(), 10);
}

void TestTrends::datesReadAsQDateReadsThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date"); // null: no date
    QTest::newRow("plain") << "2001/03/04" << QDate(2001, 3, 4);
    QTest::newRow("one digit month and day") << " 2001/3/4 " << QDate(2001, 3, 4);
    QTest::newRow("leap day") << "2000/02/29" << QDate(2000, 2, 29);
    QTest::newRow("no leap day in a century") << "1900/02/29" << QDate();
    QTest::newRow("no leap day") << "2001/02/29" << QDate();
    QTest::newRow("the 31st of a short month") << "2001/04/31" << QDate();
    QTest::newRow("month 13") << "2001/13/01" << QDate();
    QTest::newRow("day 0") << "2001/01/00" << QDate();
    QTest::newRow("year 0") << "0000/01/01" << QDate();
    QTest::newRow("first year") << "0001/01/01" << QDate(1, 1, 1);
    QTest::newRow("last year") << "9999/12/31" << QDate(9999, 12, 31);
    QTest::newRow("two-digit year") << "01/01/01" << QDate();
    QTest::newRow("three parts only") << "2001/01/01/01" << QDate();
    QTest::newRow("a letter in a full-length date") << "2001/0a/01" << QDate();
    QTest::newRow("a sign in a full-length date") << "2001/-1/01" << QDate();
}

void TestTrends::datesReadAsQDateReadsThem()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(dateFromText(text.toUtf8()), date);
}

void TestTrends::everyDayReadAsQDateReadsIt()
{
    // Every day of a few centuries, each month's ends included, lands on QDate's own day.
    for (QDate day(1599, 1, 1); day < QDate(2401, 1, 1); day = day.addDays(1))
        QCOMPARE(dateFromText(day.toString("yyyy/M/d").toUtf8()), day);
}

// Two parts read at once give what one read gives, also for records out of date order and
// rowids far apart.
void TestTrends::readInPartsAsInOneRead()
{
    test::createDatabase({"2001/01/05", "2001/01/01"});
    test::execSql({"UPDATE Blood SET wbc = '60'",
                   "INSERT INTO Blood (rowid, date, wbc) VALUES (150000, '2000/12/31', '95')",
                   "INSERT INTO Blood (rowid, date, wbc) VALUES (150001, '2001/01/05', '<16')",
                   "INSERT INTO Blood (rowid, date, wbc) VALUES (300000, '0', '50')",
                   "INSERT INTO Blood (rowid, date, wbc) VALUES (300001, '2001/01/03', '')"});
    QList<RowPart> parts;
    QString error;
    QVERIFY(splitRows(2, &parts, &error));
    QCOMPARE(parts.size(), 2);
    const std::optional<TrendSeries> read = readTrendSeries(1, parts, &error);
    QVERIFY2(read, qPrintable(error));
    QList<DatedText> rows;
    const QStringList ids = test::queryColumn("SELECT rowid FROM Blood ORDER BY rowid");
    const QStringList dates = test::queryColumn("SELECT date FROM Blood ORDER BY rowid");
    const QStringList values = test::queryColumn("SELECT wbc FROM Blood ORDER BY rowid");
    for (int i = 0; i < ids.size(); ++i)
        rows << DatedText{ids[i].toLongLong(), dates[i], values[i]};
    QVERIFY(*read == trendSeries(1, rows));
    QCOMPARE(read->points.size(), 4);
    QCOMPARE(read->points.first().rowId, 150000);
    QCOMPARE((QList<int>{read->leftOut.noDate, read->leftOut.empty}), (QList<int>{1, 1}));
}

namespace {

// What the chart shows: its series, the points drawn, the table and the counts.
struct Shown {
    TrendSeries series;
    TrendSeries compared;
    QList<TrendPoint> drawn;
    QStringList table;
    QString counts;
    QStringList plotted; // every point of every series of the chart, with its series' kind
    bool operator==(const Shown&) const = default;
};

QStringList plottedOn(QChart* chart)
{
    QStringList plotted;
    auto add = [&plotted](const QXYSeries* series, const QString& kind) {
        for (const QPointF& at : series->points())
            plotted << QStringLiteral("%1 %2 %3").arg(kind).arg(at.x(), 0, 'f', 0).arg(at.y());
    };
    for (QAbstractSeries* series : chart->series()) {
        if (auto* band = qobject_cast<QAreaSeries*>(series)) {
            add(band->upperSeries(), "upper");
            add(band->lowerSeries(), "lower");
        } else if (auto* scatter = qobject_cast<QScatterSeries*>(series)) {
            add(scatter, QStringLiteral("marker %1 %2")
                             .arg(scatter->property("marker").toInt())
                             .arg(scatter->color().name(QColor::HexArgb)));
        } else if (auto* line = qobject_cast<QLineSeries*>(series)) {
            add(line, "line " + line->name());
        }
    }
    plotted.sort();
    return plotted;
}

Shown shownBy(TrendWindow* window)
{
    Shown shown{window->series(),
                window->compareSeries(),
                window->drawnPoints(),
                {},
                window->findChild<QLabel*>("lblLeftOut")->text(),
                plottedOn(window->chartView()->chart())};
    const QAbstractItemModel* model = window->findChild<QTableView*>("tblPoints")->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column)
            shown.table << model->index(row, column).data().toString();
    }
    return shown;
}

} // namespace

void TestTrends::recordTakenInPlace_data()
{
    QTest::addColumn<QString>("change"); // SQL, before record 3 is taken
    QTest::addColumn<int>("compare");    // the compared analyte, 0 for none
    QTest::addColumn<int>("period");     // the index of "期間"
    const QList<std::pair<const char*, QString>> changes{
        {"new record", "INSERT INTO Blood (rowid, date, wbc, rbc) VALUES (3, '2003/06/01', '70', "
                       "'520')"},
        {"new record of an earlier date",
         "INSERT INTO Blood (rowid, date, wbc, rbc) VALUES (3, '1999/06/01', '30', '480')"},
        {"changed date", "UPDATE Blood SET date = '2001/01/01' WHERE rowid = 3"},
        {"changed value", "UPDATE Blood SET wbc = '95', rbc = '380' WHERE rowid = 3"},
        {"value becomes empty", "UPDATE Blood SET wbc = '', rbc = NULL WHERE rowid = 3"},
        {"value becomes text", "UPDATE Blood SET wbc = 'abc', rbc = '<300' WHERE rowid = 3"},
        {"date becomes unreadable", "UPDATE Blood SET date = '2002/02/30' WHERE rowid = 3"},
        {"deleted", "DELETE FROM Blood WHERE rowid = 3"},
        {"left-out record becomes a point", "UPDATE Blood SET wbc = '61' WHERE rowid = 5"},
        {"nothing changed", "SELECT 1"}};
    for (const auto& [name, change] : changes) {
        if (QByteArray(name).startsWith("new"))
            continue;
        QTest::addRow("%s", name) << change << 0 << 0;
        QTest::addRow("%s, compared", name) << change << 2 << 0;
        QTest::addRow("%s, one year", name) << change << 2 << 1;
    }
    for (const auto& [name, change] : changes.mid(0, 2)) {
        QTest::addRow("%s", name) << change << 0 << 0;
        QTest::addRow("%s, compared", name) << change << 2 << 0;
        QTest::addRow("%s, one year", name) << change << 2 << 1;
    }
}

// A record saved or deleted is taken in place, and the chart then shows what a full read shows.
void TestTrends::recordTakenInPlace()
{
    QFETCH(QString, change);
    QFETCH(int, compare);
    QFETCH(int, period);
    test::createDatabase(
        {"2001/01/01", "2002/01/01", "2002/06/01", "2002/06/01", "2003/01/01", "2003/02/01"});
    test::execSql({"UPDATE Blood SET wbc = '50', rbc = '460'",
                   "UPDATE Blood SET wbc = '30' WHERE rowid = 2",
                   "UPDATE Blood SET wbc = 'abc' WHERE rowid = 5",
                   "UPDATE Blood SET date = '0' WHERE rowid = 6"});
    if (change.startsWith("INSERT"))
        test::execSql({"DELETE FROM Blood WHERE rowid = 3"});
    TrendWindow* window = forms().show<TrendWindow>();
    auto* compared = window->findChild<QComboBox*>("cmbCompare");
    compared->setCurrentIndex(compare ? compared->findData(compare) : 0);
    window->findChild<QComboBox*>("cmbPeriod")->setCurrentIndex(period);
    test::execSql({change});
    // The table is told of the one row taken, as a model must tell it.
    QAbstractItemModelTester tester(window->findChild<QTableView*>("tblPoints")->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    window->takeRecord(change.contains("rowid = 5") ? 5 : 3);
    QVERIFY(!window->isReloading());
    QTRY_VERIFY(!window->isChartPending());
    const Shown inPlace = shownBy(window);
    window->reload();
    const Shown read = shownBy(window);
    QCOMPARE(inPlace.table, read.table);
    QCOMPARE(inPlace.counts, read.counts);
    QCOMPARE(inPlace.plotted, read.plotted);
    QVERIFY(inPlace == read);
}

// A reload of many records runs in the background; a record saved meanwhile is not lost.
void TestTrends::reloadInBackgroundKeepsSavesMeanwhile()
{
    test::createDatabase({"2001/01/01", "2002/01/01"});
    test::execSql({"UPDATE Blood SET wbc = '50'"});
    TrendWindow* window = forms().show<TrendWindow>();
    QCOMPARE(window->series().points.size(), 2);
    test::execSql({"INSERT INTO Blood (date, wbc) VALUES ('2003/01/01', '60')",
                   "INSERT INTO Blood (date, wbc) VALUES ('2004/01/01', '95')"});
    window->reloadInBackground();
    QVERIFY(window->isReloading());
    QCOMPARE(window->series().points.size(), 2); // the old records until the new are read
    test::execSql({"INSERT INTO Blood (rowid, date, wbc) VALUES (10, '2005/01/01', '20')"});
    window->takeRecord(10);
    QTRY_VERIFY(!window->isReloading());
    QCOMPARE(window->series().points.size(), 5);
    const Shown background = shownBy(window);
    window->reload();
    QVERIFY(background == shownBy(window));
}

// The band for each kind of threshold row.
void TestTrends::bands_data()
{
    QTest::addColumn<int>("analyte");
    QTest::addColumn<QString>("kind"); // area, line, none
    QTest::newRow("range row (WBC)") << 1 << "area";
    QTest::newRow("presence row (M-BL)") << 10 << "line";
    QTest::newRow("no rule (ANISO)") << 20 << "none";
}

void TestTrends::bands()
{
    QFETCH(int, analyte);
    QFETCH(QString, kind);
    test::createDatabase({"2001/01/01", "2001/06/01"});
    TrendWindow* window = forms().show<TrendWindow>();
    window->setAnalyte(TestCatalogue::byNumber(analyte)->columnName());
    const QString range = TestCatalogue::byNumber(analyte)->range();
    QString found = "none";
    for (QAbstractSeries* series : window->chartView()->chart()->series()) {
        if (series->name() != range)
            continue;
        if (qobject_cast<QAreaSeries*>(series))
            found = "area";
        else if (auto* line = qobject_cast<QLineSeries*>(series); line && line->at(0).y() == 0)
            found = "line";
    }
    QCOMPARE(found, kind);
}

void TestTrends::windowControlsAndPeriods()
{
    test::createDatabase({"2001/01/01", "2010/01/01", "2012/06/01", "2013/01/01"});
    test::execSql({"UPDATE Blood SET wbc = '50', rbc = '460'"});
    TrendWindow* window = forms().show<TrendWindow>();
    QCOMPARE(window->windowTitle(), QStringLiteral("推移グラフ"));
    auto* analyte = window->findChild<QComboBox*>("cmbAnalyte");
    auto* period = window->findChild<QComboBox*>("cmbPeriod");
    auto* compare = window->findChild<QComboBox*>("cmbCompare");
    auto* table = window->findChild<QTableView*>("tblPoints");
    QVERIFY(analyte && period && compare && table && window->findChild<QLabel*>("lblLeftOut"));
    QCOMPARE(analyte->count(), 62);
    QCOMPARE(analyte->itemText(0), QStringLiteral("WBC (wbc)"));
    QCOMPARE(table->model()->rowCount(), 4);
    QCOMPARE(table->model()->index(0, 1).data().toString(), QStringLiteral("50"));
    // The last years up to the newest record.
    period->setCurrentIndex(1); // 1年
    QCOMPARE(table->model()->rowCount(), 2);
    period->setCurrentIndex(3); // 5年
    QCOMPARE(table->model()->rowCount(), 3);
    period->setCurrentIndex(0);
    // Switching the analyte: RBC.
    analyte->setCurrentIndex(1);
    QCOMPARE(table->model()->index(0, 1).data().toString(), QStringLiteral("460"));
    // The comparison offers analytes with a reference range only, and draws both in per cent.
    for (int i = 1; i < compare->count(); ++i)
        QCOMPARE(ThresholdTable::byNumber(compare->itemData(i).toInt())->rule,
                 ThresholdRule::Range);
    QVERIFY(compare->count() < 63);
    compare->setCurrentIndex(compare->findData(1));
    QVERIFY(window->chartView()->chart()->series().size() >= 2);
    bool percent = false;
    for (QAbstractSeries* s : window->chartView()->chart()->series())
        percent = percent || s->name().contains(QStringLiteral("0～100 %"));
    QVERIFY(percent);
    // The left-out count: "0" is no date.
    test::execSql({"INSERT INTO Blood (date, wbc) VALUES ('0', '50')"});
    analyte->setCurrentIndex(0);
    compare->setCurrentIndex(0);
    QVERIFY2(
        window->findChild<QLabel*>("lblLeftOut")->text().contains(QStringLiteral("日付なし 1 件")),
        qPrintable(window->findChild<QLabel*>("lblLeftOut")->text()));
}

void TestTrends::outOfRangePointIsDrawnRed()
{
    test::createDatabase({"2001/01/01", "2001/02/01", "2001/03/01"});
    test::execSql({"UPDATE Blood SET wbc = '60'"});
    TrendWindow* window = forms().show<TrendWindow>();
    window->resize(800, 600);
    QCoreApplication::processEvents();
    QCOMPARE(countColour(window->chartView()->grab().toImage(), QColor(255, 0, 0)), 0);
    test::execSql({"UPDATE Blood SET wbc = '95' WHERE date = '2001/02/01'"});
    window->reload();
    QCoreApplication::processEvents();
    QVERIFY(countColour(window->chartView()->grab().toImage(), QColor(255, 0, 0)) > 10);
}

void TestTrends::savedAsPngAndPdfPrivately()
{
    test::createDatabase({"2001/01/01", "2001/02/01"});
    test::execSql({"UPDATE Blood SET wbc = '60'"});
    TrendWindow* window = forms().show<TrendWindow>();
    window->resize(800, 600);
    for (const QString& name : {QStringLiteral("chart.png"), QStringLiteral("chart.pdf")}) {
        m_messages.clear();
        const QString path = m_dir->file(name);
        setSaveFileHook([path](const QString&) { return path; });
        QTest::mouseClick(window->findChild<QPushButton*>("cmdSaveImage"), Qt::LeftButton);
        setSaveFileHook({});
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].text.contains(path), qPrintable(m_messages[0].text));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(8);
        QVERIFY(name.endsWith("png") ? head.startsWith("\x89PNG") : head.startsWith("%PDF"));
        QCOMPARE(QFile::permissions(path) & 0x0777, QFile::ReadUser | QFile::WriteUser);
    }
    // Nothing else is left beside them.
    QCOMPARE(QDir(m_dir->path()).entryList({"*chart*"}, QDir::Files | QDir::Hidden),
             (QStringList{"chart.pdf", "chart.png"}));
}

void TestTrends::imageSaveProposesThePicturesFolder()
{
    // A home of its own with a pictures folder; the records stay in the working folder.
    const QString home = m_dir->file("home");
    QVERIFY(QDir().mkpath(home + "/Pictures") && QDir().mkpath(home + "/config"));
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    test::createDatabase({"2001/01/01"});
    TrendWindow* window = forms().show<TrendWindow>();
    QString suggested;
    setSaveFileHook([&suggested](const QString& proposal) {
        suggested = proposal;
        return QString();
    });
    QTest::mouseClick(window->findChild<QPushButton*>("cmdSaveImage"), Qt::LeftButton);
    setSaveFileHook({});
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    QCOMPARE(QFileInfo(suggested).absolutePath(), QDir(home + "/Pictures").absolutePath());
    QCOMPARE(QFileInfo(suggested).fileName(), QStringLiteral("推移グラフ.png"));
    QVERIFY(m_messages.isEmpty()); // cancelled: nothing saved, nothing said
}

void TestTrends::niceScales_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("maxTicks");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");
    QTest::newRow("WBC values") << 41.3 << 97.2 << 8 << 40.0 << 100.0 << 10.0 << 0;
    QTest::newRow("tenths") << 0.3 << 9.7 << 11 << 0.0 << 10.0 << 1.0 << 0;
    QTest::newRow("FFA") << 0.17 << 0.59 << 6 << 0.1 << 0.6 << 0.1 << 1;
    QTest::newRow("hundredths") << 0.013 << 0.047 << 5 << 0.01 << 0.05 << 0.01 << 2;
    QTest::newRow("below zero") << -3.2 << 7.0 << 7 << -4.0 << 8.0 << 2.0 << 0;
    QTest::newRow("fives") << 120.0 << 138.0 << 5 << 120.0 << 140.0 << 5.0 << 0;
    QTest::newRow("one value") << 5.0 << 5.0 << 6 << 4.0 << 6.0 << 0.5 << 1;
}

void TestTrends::niceScales()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, maxTicks);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, step);
    QFETCH(int, decimals);
    const NiceScale scale = niceScale(low, high, maxTicks);
    QCOMPARE(scale.min, min);
    QCOMPARE(scale.max, max);
    QCOMPARE(scale.step, step);
    QCOMPARE(scale.decimals, decimals);
    QVERIFY(scale.tickCount() <= maxTicks);
}

void TestTrends::roundDateTicks_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("ticks");
    QTest::newRow("years by two") << QDate(2001, 1, 1) << QDate(2013, 1, 1) << "yyyy"
                                  << QStringList{"2000", "2002", "2004", "2006",
                                                 "2008", "2010", "2012", "2014"};
    QTest::newRow("months by two")
        << QDate(2001, 1, 15) << QDate(2001, 11, 20) << "yyyy/MM"
        << QStringList{"2001/01", "2001/03", "2001/05", "2001/07", "2001/09", "2001/11", "2002/01"};
    QTest::newRow("weeks from Monday")
        << QDate(2001, 2, 10) << QDate(2001, 3, 20) << "yyyy/MM/dd"
        << QStringList{"2001/02/05", "2001/02/12", "2001/02/19", "2001/02/26",
                       "2001/03/05", "2001/03/12", "2001/03/19", "2001/03/26"};
    QTest::newRow("one day") << QDate(2001, 2, 10) << QDate(2001, 2, 10) << "yyyy/MM/dd"
                             << QStringList{"2001/02/10", "2001/02/11"};
}

void TestTrends::roundDateTicks()
{
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QString, format);
    QFETCH(QStringList, ticks);
    const DateTicks found = dateTicks(first, last, 8);
    QCOMPARE(found.format, format);
    QStringList texts;
    for (const QDate& tick : found.ticks)
        texts << tick.toString(found.format);
    QCOMPARE(texts, ticks);
    QVERIFY(found.ticks.first() <= first && found.ticks.last() >= last);
}

void TestTrends::axesTickOnRoundValues()
{
    test::createDatabase({"2001/03/04", "2005/07/09", "2009/11/21"});
    test::execSql({"UPDATE Blood SET wbc = '47.3' WHERE date = '2001/03/04'",
                   "UPDATE Blood SET wbc = '91.7' WHERE date = '2005/07/09'",
                   "UPDATE Blood SET wbc = '66' WHERE date = '2009/11/21'"});
    TrendWindow* window = forms().show<TrendWindow>();
    window->resize(900, 680);
    window->reload();
    QChart* chart = window->chartView()->chart();
    auto* y = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0));
    auto* x = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
    QVERIFY(x && y);
    // 40 to 100 (or a finer round step): every tick a whole multiple of its step.
    const double step = (y->max() - y->min()) / (y->tickCount() - 1);
    for (double tick : {y->min(), y->max()})
        QVERIFY2(std::abs(tick / step - std::round(tick / step)) < 1e-9,
                 qPrintable(QString::number(tick)));
    QVERIFY(y->min() <= 43 && y->max() >= 91.7);
    // Dates on whole years, spanning all records.
    const QStringList labels = x->categoriesLabels();
    QVERIFY(labels.size() >= 3);
    for (const QString& label : labels) {
        const QDate tick = QDate::fromString(label, "yyyy");
        QVERIFY2(tick.isValid(), qPrintable(label));
        QCOMPARE(x->endValue(label), double(tick.startOfDay().toMSecsSinceEpoch()));
    }
    QVERIFY(x->min() <= QDate(2001, 3, 4).startOfDay().toMSecsSinceEpoch());
    QVERIFY(x->max() >= QDate(2009, 11, 21).startOfDay().toMSecsSinceEpoch());
    // As many ticks as fit: more on a wide chart, fewer on a narrow one.
    window->resize(1400, 680);
    QTRY_VERIFY(x->categoriesLabels().size() >= 9);
    window->resize(window->minimumSizeHint());
    QTRY_VERIFY(x->categoriesLabels().size() < 9);
    for (const QString& label : x->categoriesLabels())
        QVERIFY2(QDate::fromString(label, "yyyy").isValid(), qPrintable(label));
    QVERIFY(x->min() <= QDate(2001, 3, 4).startOfDay().toMSecsSinceEpoch());
}

void TestTrends::highAndLowToldWithoutColour()
{
    test::createDatabase({"2001/01/01", "2001/02/01", "2001/03/01"});
    test::execSql({"UPDATE Blood SET wbc = '95', rbc = '520' WHERE date = '2001/01/01'",
                   "UPDATE Blood SET wbc = '30', rbc = '400' WHERE date = '2001/02/01'",
                   "UPDATE Blood SET wbc = '60', rbc = '480' WHERE date = '2001/03/01'"});
    TrendWindow* window = forms().show<TrendWindow>();
    // The table says high and low in letters, beside the coloured value.
    auto* table = window->findChild<QTableView*>("tblPoints");
    QStringList marks;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        marks << table->model()->index(row, 2).data().toString();
    QCOMPARE(marks, (QStringList{"H", "L", ""}));

    // Each kind of point has a shape of its own; the compared analyte's shapes are its own too.
    auto markers = [window] {
        QMap<int, QList<QScatterSeries*>> found;
        for (QAbstractSeries* series : window->chartView()->chart()->series()) {
            if (auto* scatter = qobject_cast<QScatterSeries*>(series))
                found[scatter->property("marker").toInt()] << scatter;
        }
        return found;
    };
    auto shapeOf = [](QScatterSeries* series) {
        // The picture of the shape without its colour.
        QImage image = series->lightMarker().convertToFormat(QImage::Format_Alpha8);
        return image;
    };
    QMap<int, QList<QScatterSeries*>> first = markers();
    QCOMPARE(first.keys(),
             (QList<int>{int(TrendMarker::Within), int(TrendMarker::High), int(TrendMarker::Low)}));
    auto* compare = window->findChild<QComboBox*>("cmbCompare");
    compare->setCurrentIndex(compare->findData(2)); // RBC: high, low, within
    QMap<int, QList<QScatterSeries*>> both = markers();
    QCOMPARE(both.size(), 6);
    QList<QImage> shapes;
    for (const QList<QScatterSeries*>& list : both) {
        const QImage shape = shapeOf(list.first());
        QVERIFY(!shape.isNull());
        for (const QImage& other : shapes)
            QVERIFY(shape != other);
        shapes << shape;
    }
}

void TestTrends::choicesReadableByAssistiveTools()
{
    test::createDatabase({"2001/01/01"});
    TrendWindow* window = forms().show<TrendWindow>();
    const QList<std::pair<const char*, QString>> choices{
        {"cmbAnalyte", "項目"}, {"cmbPeriod", "期間"}, {"cmbCompare", "比較する項目"}};
    for (const auto& [name, accessibleName] : choices) {
        auto* combo = window->findChild<QComboBox*>(name);
        combo->setCurrentIndex(1);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(combo);
        QCOMPARE(face->text(QAccessible::Name), accessibleName);
        QCOMPARE(face->text(QAccessible::Value), combo->itemText(1));
        QAccessibleInterface* list = face->child(0);
        QVERIFY(list);
        QCOMPARE(list->childCount(), combo->count());
        QCOMPARE(list->child(1)->text(QAccessible::Name), combo->itemText(1));
        QVERIFY(list->child(1)->state().selected);
        QVERIFY(!list->child(0)->state().selected);
    }
}

void TestTrends::shortWindowKeepsRoomForTheChart()
{
    // As on a 1366 x 768 screen at 150 %: the table gives up room before the chart does.
    test::createDatabase({"2001/01/01", "2001/02/01", "2001/03/01", "2001/04/01", "2001/05/01",
                          "2001/06/01", "2001/07/01", "2001/08/01", "2001/09/01"});
    TrendWindow* window = forms().show<TrendWindow>();
    window->resize(900, 460);
    auto* table = window->findChild<QTableView*>("tblPoints");
    QTRY_COMPARE(window->height(), 460);
    QTRY_VERIFY2(window->chartView()->height() > table->height(),
                 qPrintable(QStringLiteral("chart %1, table %2")
                                .arg(window->chartView()->height())
                                .arg(table->height())));
    QVERIFY(table->height() >= 3 * table->verticalHeader()->defaultSectionSize());
}

namespace {

// The band of the chart: its legend, lower and upper limit; nothing when there is none.
struct Band {
    QString legend;
    double low = 0;
    double high = 0;
};
std::optional<Band> bandOf(const TrendWindow* window)
{
    for (QAbstractSeries* series : window->chartView()->chart()->series()) {
        if (auto* area = qobject_cast<QAreaSeries*>(series))
            return Band{area->name(), area->lowerSeries()->at(0).y(),
                        area->upperSeries()->at(0).y()};
    }
    return std::nullopt;
}

QList<ColourDecision> coloursOf(const QList<TrendPoint>& points)
{
    QList<ColourDecision> colours;
    for (const TrendPoint& point : points)
        colours << point.colour;
    return colours;
}

OwnRange labRange(const QString& low, const QString& high)
{
    OwnRange range;
    range.limits = {low, high};
    return range;
}

} // namespace

// An own range of WBC draws the band and colours the points; back to the standard, the program's
// table does again.
void TestTrends::ownRangeDrawsBandAndColours()
{
    test::createDatabase({"2001/01/01", "2001/06/01", "2002/01/01"});
    test::execSql({"UPDATE Blood SET wbc = CASE rowid WHEN 1 THEN '50' WHEN 2 THEN '85' ELSE "
                   "'<40' END"});
    TrendWindow* window = forms().show<TrendWindow>();
    window->setAnalyte(QStringLiteral("wbc"));
    const QString standard = TestCatalogue::byNumber(1)->range();
    QCOMPARE(bandOf(window)->legend, standard);
    QCOMPARE(
        coloursOf(window->drawnPoints()),
        (QList<ColourDecision>{ColourDecision::Black, ColourDecision::Red, ColourDecision::Red}));
    QString error;
    QVERIFY2(analytes().setOwnRange(QStringLiteral("wbc"),
                                    labRange(QStringLiteral("60"), QStringLiteral("90")), &error),
             qPrintable(error));
    const std::optional<Band> own = bandOf(window);
    QVERIFY(own);
    QCOMPARE(own->legend, analytes().rangeFor(QStringLiteral("wbc"), analytes().sex()).text);
    QCOMPARE(own->low, 60.0);
    QCOMPARE(own->high, 90.0);
    QCOMPARE(
        coloursOf(window->drawnPoints()),
        (QList<ColourDecision>{ColourDecision::Blue, ColourDecision::Black, ColourDecision::Blue}));
    // Only an upper limit: a line at it, no area.
    QVERIFY(analytes().setOwnRange(QStringLiteral("wbc"), labRange(QString(), QStringLiteral("70")),
                                   &error));
    QVERIFY(!bandOf(window));
    QCOMPARE(
        coloursOf(window->drawnPoints()),
        (QList<ColourDecision>{ColourDecision::Black, ColourDecision::Red, ColourDecision::Black}));
    QVERIFY(analytes().setOwnRange(QStringLiteral("wbc"), std::nullopt, &error));
    QCOMPARE(bandOf(window)->legend, standard);
    QCOMPARE(window->drawnPoints().at(1).colour, ColourDecision::Red);
}

// The added analytes the user shows follow the 62 in the chooser, by caption; the chart reads
// their column and draws their range.
void TestTrends::addedAnalyteIsOffered()
{
    test::createDatabase({"2001/01/01", "2001/06/01"});
    TrendWindow* window = forms().show<TrendWindow>();
    auto* chooser = window->findChild<QComboBox*>("cmbAnalyte");
    const int fixed = chooser->count();
    QString error;
    for (const QString& caption : {QStringLiteral("Ferritin"), QStringLiteral("Hidden")}) {
        QVERIFY2(
            analytes().add(NewAnalyte{{}, caption, caption, QStringLiteral("ng/mL"), 0}, &error),
            qPrintable(error));
    }
    const QString ferritin = analytes().byName(QStringLiteral("Ferritin"))->code;
    const QString hidden = analytes().byName(QStringLiteral("Hidden"))->code;
    QVERIFY(analytes().setHidden(hidden, true, &error));
    QCOMPARE(chooser->count(), fixed + 1);
    QCOMPARE(chooser->itemText(fixed), QStringLiteral("Ferritin"));
    QVERIFY(analytes().setOwnRange(ferritin, labRange(QStringLiteral("10"), QStringLiteral("100")),
                                   &error));
    test::execSql({QStringLiteral("UPDATE Blood SET \"%1\" = CASE rowid WHEN 1 THEN '150' ELSE "
                                  "'5' END, wbc = '50'")
                       .arg(ferritin)});
    window->setAnalyte(ferritin);
    QCOMPARE(window->analyte(), ferritin);
    QCOMPARE(window->series().points.size(), 2);
    QCOMPARE(coloursOf(window->drawnPoints()),
             (QList<ColourDecision>{ColourDecision::Red, ColourDecision::Blue}));
    QCOMPARE(bandOf(window)->high, 100.0);
    QCOMPARE(window->chartView()->chart()->title(), QStringLiteral("Ferritin"));
    // Hidden while shown: the chart goes back to the first analyte.
    QVERIFY(analytes().setHidden(ferritin, true, &error));
    QCOMPARE(chooser->count(), fixed);
    QCOMPARE(window->analyte(), QStringLiteral("wbc"));
    QCOMPARE(window->series().points.size(), 2);
}

QTEST_MAIN(TestTrends)
#include "tst_trends.moc"
