// The trend chart: points from stored texts, the reference band, the reduction for drawing, the
// window and its place in the main window.

#include "support/test_support.h"

#include "app/appearance.h"
#include "app/form_registry.h"
#include "app/message_box.h"
#include "app/window_place.h"
#include "main_window/form2_main.h"
#include "store/test_catalogue.h"
#include "trends/trend_window.h"

#include <QAction>
#include <QAreaSeries>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenuBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScatterSeries>
#include <QSettings>
#include <QTableView>
#include <QTest>

using namespace talvane;
using talvane::test::WorkDir;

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
    void bands_data();
    void bands();
    void windowControlsAndPeriods();
    void outOfRangePointIsDrawnRed();
    void openedFromTheMainWindowAndFollowsSaves();
    void savedAsPngAndPdfPrivately();

private:
    std::unique_ptr<WorkDir> m_dir;
    QList<MessageRecord> m_messages;
};

void TestTrends::initTestCase()
{
    installAppearance();
    setMessageHook([this](const MessageRecord& m) {
        m_messages << m;
        return MessageAnswer::Ok;
    });
}

void TestTrends::init()
{
    m_dir = std::make_unique<WorkDir>();
    m_messages.clear();
    windowSettings()->clear(); // each case opens the chart as on a first start
}

void TestTrends::cleanup()
{
    forms().discardAll();
    m_dir.reset();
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
    auto has = [&](const QString& text) {
        return std::any_of(reduced.begin(), reduced.end(),
                           [&](const TrendPoint& p) { return series.valueText(p) == text; });
    };
    QVERIFY(has("999"));
    QVERIFY(has("1.5"));
    QVERIFY(has("95")); // the bucket with red values keeps its farthest red one
    QVERIFY(
        std::is_sorted(reduced.begin(), reduced.end(),
                       [](const TrendPoint& a, const TrendPoint& b) { return a.date < b.date; }));
    // Few points are kept as they are.
    QCOMPARE(reducePoints(series.points.mid(0, 10), 200).size(), 10);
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
    window->setAnalyte(analyte);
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

void TestTrends::openedFromTheMainWindowAndFollowsSaves()
{
    test::createDatabase({"2001/01/01"});
    test::execSql({"UPDATE Blood SET wbc = '60', hb = '14'"});
    Form2* main = forms().show<Form2>();
    // The menu "データ" sits between "表示" and "ヘルプ".
    QStringList menus;
    for (QAction* action : main->menuBar()->actions())
        menus << action->text();
    QCOMPARE(menus, (QStringList{"表示", "データ", "ヘルプ"}));
    // Opens on the analyte whose box had the focus last.
    main->box(4)->setFocus(); // HB
    QApplication::setActiveWindow(main);
    QFocusEvent focusIn(QEvent::FocusIn);
    QCoreApplication::sendEvent(main->box(4), &focusIn);
    main->findChild<QAction*>("mnuTrend")->trigger();
    TrendWindow* window = forms().find<TrendWindow>();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->analyte(), 3);
    // Double-clicking a label opens it on that analyte.
    QTest::mouseDClick(main->findChild<QLabel*>("Label_Text3"), Qt::LeftButton);
    QCOMPARE(window->analyte(), 2);
    window->setAnalyte(1);
    QCOMPARE(window->series().points.size(), 1);
    // A saved record shows at once.
    main->toolbarButtonClick(1);
    main->box(1)->setText("2001/02/01");
    main->box(2)->setText("99");
    main->toolbarButtonClick(2);
    QCOMPARE(window->series().points.size(), 2);
    // Disabled with "表示" while adding.
    main->toolbarButtonClick(1);
    QVERIFY(!main->findChild<QMenu*>("mnuData")->menuAction()->isEnabled());
    main->toolbarButtonClick(2);
    QVERIFY(main->findChild<QMenu*>("mnuData")->menuAction()->isEnabled());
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

QTEST_MAIN(TestTrends)
#include "tst_trends.moc"
