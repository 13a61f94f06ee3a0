// Windows on today's screens: values readable on a dark desktop palette.

#include "support/test_support.h"

#include "access/form12_registration.h"
#include "access/form3_login.h"
#include "app/appearance.h"
#include "app/form_registry.h"
#include "app/message_box.h"
#include "app/value_colours.h"
#include "main_window/form17_credits.h"
#include "main_window/form2_main.h"
#include "main_window/form4_exit.h"
#include "main_window/form6_version.h"
#include "main_window/form7_date.h"
#include "printing/form13_legend.h"
#include "printing/form15_sheet.h"
#include "printing/form16_panel.h"
#include "trends/trend_window.h"
#include "views/form14_grid.h"
#include "views/form5_items.h"
#include "views/review_list.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTest>

#include <functional>

using namespace talvane;
using talvane::test::WorkDir;

namespace {

// A dark desktop palette as dark themes give it.
QPalette darkPalette()
{
    QPalette dark;
    const QColor window(53, 53, 53), base(30, 30, 30), text(230, 230, 230);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, window);
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::Button, window);
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    return dark;
}

// The colour of `image` that covers most pixels (the background), and the pixel that contrasts
// most with it (the core of the text's strokes).
struct Drawn {
    QColor background;
    QColor ink;
};

Drawn drawnColours(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    QRgb most = 0;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    }
    Drawn drawn{QColor::fromRgb(most), QColor::fromRgb(most)};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (contrastRatio(QColor::fromRgb(it.key()), drawn.background) >
            contrastRatio(drawn.ink, drawn.background))
            drawn.ink = QColor::fromRgb(it.key());
    }
    return drawn;
}

enum class Hue { Red, Blue, Grey };

Hue hueOf(const QColor& c)
{
    if (c.red() > c.green() + 60 && c.red() > c.blue() + 60)
        return Hue::Red;
    if (c.blue() > c.red() + 60 && c.blue() > c.green() + 60)
        return Hue::Blue;
    return Hue::Grey;
}

// Checks what was drawn of a text: its colour kind and at least 4.5:1 against its background.
void verifyReadable(const QImage& image, Hue hue, const char* what)
{
    const Drawn drawn = drawnColours(image);
    const double ratio = contrastRatio(drawn.ink, drawn.background);
    const QString detail =
        QStringLiteral("%1: %2 on %3, %4:1")
            .arg(QString::fromUtf8(what), drawn.ink.name(), drawn.background.name())
            .arg(ratio, 0, 'f', 2);
    QVERIFY2(ratio >= 4.5, qPrintable(detail));
    QVERIFY2(hueOf(drawn.ink) == hue, qPrintable(detail));
}

} // namespace

class TestScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readableOnDarkPalette();
    void lightPaletteKeepsDesignedColours();
    void readableOnPicksOnlyWhatIsNeeded_data();
    void readableOnPicksOnlyWhatIsNeeded();

private:
    std::unique_ptr<WorkDir> m_dir;
    QPalette m_standard;
};

void TestScreens::initTestCase()
{
    installAppearance();
    m_standard = QApplication::palette();
    setMessageHook([](const MessageRecord&) { return MessageAnswer::Ok; });
}

void TestScreens::init()
{
    m_dir = std::make_unique<WorkDir>();
    test::createDatabase({"2001/01/01"});
}

void TestScreens::cleanup()
{
    forms().discardAll();
    QApplication::setPalette(m_standard);
    m_dir.reset();
}

// On a dark palette every coloured value is drawn at 4.5:1 or more against what is behind it:
// the main window's boxes, the grid, the legend and the trend chart's table.
void TestScreens::readableOnDarkPalette()
{
    QApplication::setPalette(darkPalette());
    test::execSql({"UPDATE Blood SET wbc = '99', rbc = '100', hb = '15'"});

    Form2* main = forms().show<Form2>();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QTRY_COMPARE(main->box(2)->text(), QStringLiteral("99"));
    main->applyAbnormalColours();
    verifyReadable(main->box(2)->grab().toImage(), Hue::Red, "high value");
    verifyReadable(main->box(3)->grab().toImage(), Hue::Blue, "low value");
    verifyReadable(main->box(4)->grab().toImage(), Hue::Grey, "value within range");

    Form14* grid = forms().show<Form14>();
    QVERIFY(QTest::qWaitForWindowExposed(grid));
    auto* table = grid->findChild<QTableView*>("MS");
    auto cell = [table](int row, int column) {
        return table->viewport()
            ->grab(table->visualRect(table->model()->index(row, column)))
            .toImage();
    };
    verifyReadable(cell(0, 1), Hue::Red, "grid: high value");
    verifyReadable(cell(0, 2), Hue::Blue, "grid: low value");
    verifyReadable(cell(0, 3), Hue::Grey, "grid: value within range");

    Form13* legend = forms().show<Form13>();
    QVERIFY(QTest::qWaitForWindowExposed(legend));
    const QImage drawnLegend = legend->grab().toImage();
    auto labelImage = [&](const char* name) {
        return drawnLegend.copy(legend->findChild<QLabel*>(name)->geometry());
    };
    verifyReadable(labelImage("Label4"), Hue::Red, "legend: 赤");
    verifyReadable(labelImage("Label6"), Hue::Blue, "legend: 青");
    verifyReadable(labelImage("Label3"), Hue::Grey, "legend: text");

    TrendWindow* trend = forms().show<TrendWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(trend));
    auto* points = trend->findChild<QTableView*>("tblPoints");
    QTRY_COMPARE(points->model()->rowCount(), 1);
    verifyReadable(
        points->viewport()->grab(points->visualRect(points->model()->index(0, 1))).toImage(),
        Hue::Red, "trend table: high value");
    // The chart is drawn dark, its high point in a red that stands out from it.
    const QImage chart = trend->findChild<QChartView*>("chartView")->grab().toImage();
    const QColor chartBackground = drawnColours(chart).background;
    QVERIFY2(chartBackground.lightness() < 128, qPrintable(chartBackground.name()));
    bool redPointSeen = false;
    for (int y = 0; y < chart.height() && !redPointSeen; ++y) {
        for (int x = 0; x < chart.width() && !redPointSeen; ++x) {
            const QColor c = chart.pixelColor(x, y);
            redPointSeen = hueOf(c) == Hue::Red && contrastRatio(c, chartBackground) >= 4.5;
        }
    }
    QVERIFY(redPointSeen);
}

// The standard light palette keeps the designed colours exactly.
void TestScreens::lightPaletteKeepsDesignedColours()
{
    QVERIFY(isStandardLight(QApplication::palette()));
    const ValueColours colours = valueColours(QApplication::palette());
    QCOMPARE(colours.red, QColor(255, 0, 0));
    QCOMPARE(colours.black, QColor(0, 0, 0));
    QCOMPARE(colours.blue, QColor(0, 0, 250));
    Form13* legend = forms().show<Form13>();
    QCOMPARE(legend->findChild<QLabel*>("Label4")->palette().color(QPalette::WindowText),
             QColor(255, 0, 0));
    QCOMPARE(legend->findChild<QLabel*>("Label6")->palette().color(QPalette::WindowText),
             QColor(0, 0, 255));
    QCOMPARE(legend->findChild<QLabel*>("Label3")->palette().color(QPalette::WindowText),
             QColor(0, 0, 0));
}

void TestScreens::readableOnPicksOnlyWhatIsNeeded_data()
{
    QTest::addColumn<QColor>("wanted");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("kept");
    QTest::newRow("blue on white is readable") << QColor(0, 0, 250) << QColor(Qt::white) << true;
    QTest::newRow("red on black is readable") << QColor(255, 0, 0) << QColor(Qt::black) << true;
    QTest::newRow("blue on dark grey is lightened")
        << QColor(0, 0, 250) << QColor(30, 30, 30) << false;
    QTest::newRow("red on dark grey is lightened")
        << QColor(255, 0, 0) << QColor(53, 53, 53) << false;
    QTest::newRow("red on light cyan is darkened")
        << QColor(255, 0, 0) << QColor(150, 235, 245) << false;
    QTest::newRow("white text on a light picture is darkened")
        << QColor(230, 230, 230) << QColor(200, 255, 255) << false;
}

void TestScreens::readableOnPicksOnlyWhatIsNeeded()
{
    QFETCH(QColor, wanted);
    QFETCH(QColor, background);
    QFETCH(bool, kept);
    const QColor picked = readableOn(wanted, background);
    QVERIFY2(contrastRatio(picked, background) >= 4.5, qPrintable(picked.name()));
    QCOMPARE(picked == wanted, kept);
    // The hue stays: red stays red and blue stays blue.
    if (wanted.saturation() > 0)
        QCOMPARE(hueOf(picked), hueOf(wanted));
    // Just enough: a little less of the change would not reach 4.5:1.
    if (!kept) {
        const QColor half = QColor::fromHslF(picked.hslHueF(), picked.hslSaturationF(),
                                             (picked.lightnessF() * 9 + wanted.lightnessF()) / 10);
        QVERIFY(contrastRatio(half, background) < 4.5);
    }
}

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
