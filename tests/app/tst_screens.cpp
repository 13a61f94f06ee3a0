// SPDX-License-Identifier: GPL-3.0-or-later
// Windows on today's screens: every window inside small and highly scaled screens, the places and
// choices kept between runs, and values readable on a dark desktop palette.

#include "support/test_support.h"
#include "support/window_fixture.h"

#include "access/login_window.h"
#include "access/registration_window.h"
#include "app/appearance.h"
#include "app/form_registry.h"
#include "app/message_box.h"
#include "app/screen_fit.h"
#include "app/value_colours.h"
#include "app/window_place.h"
#include "main_window/credits_window.h"
#include "main_window/date_window.h"
#include "main_window/exit_question.h"
#include "main_window/main_record_window.h"
#include "main_window/version_window.h"
#include "printing/colour_legend.h"
#include "printing/print_panel.h"
#include "printing/result_sheet.h"
#include "store/test_catalogue.h"
#include "trends/trend_window.h"
#include "views/item_list.h"
#include "views/record_grid.h"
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

namespace {

using Opener = std::function<QWidget*()>;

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

    void placeInside_data();
    void placeInside();
    void windowsFit_data();
    void windowsFit();
    void scrolledSheetIsPrintedWhole();
    void placesAndChoicesAreKept();
    void readableOnDarkPalette();
    void lightPaletteKeepsDesignedColours();
    void readableOnPicksOnlyWhatIsNeeded_data();
    void readableOnPicksOnlyWhatIsNeeded();

private:
    test::WindowFixture m_fixture;
    const std::unique_ptr<test::WorkDir>& m_dir = m_fixture.dir;
    QPalette m_standard;
};

void TestScreens::initTestCase()
{
    m_fixture.initTestCase();
    m_standard = QApplication::palette();
}

void TestScreens::init()
{
    m_fixture.init();
    test::createDatabase({"2001/01/01"});
    windowSettings()->clear();
}

void TestScreens::cleanup()
{
    m_fixture.cleanup();
    QApplication::setPalette(m_standard);
}

void TestScreens::placeInside_data()
{
    QTest::addColumn<QRect>("client");
    QTest::addColumn<QRect>("expected");
    // Screen area (0, 0, 1000, 700), frame 8/36/8/8.
    QTest::newRow("inside stays") << QRect(100, 100, 300, 200) << QRect(100, 100, 300, 200);
    QTest::newRow("title bar above the top")
        << QRect(100, 10, 300, 200) << QRect(100, 36, 300, 200);
    QTest::newRow("past the right and bottom")
        << QRect(900, 650, 300, 200) << QRect(692, 492, 300, 200);
    QTest::newRow("left of the screen") << QRect(-50, 100, 300, 200) << QRect(8, 100, 300, 200);
    QTest::newRow("too tall: the title bar wins")
        << QRect(100, 100, 300, 900) << QRect(100, 36, 300, 900);
}

void TestScreens::placeInside()
{
    QFETCH(QRect, client);
    QFETCH(QRect, expected);
    QCOMPARE(clientPlaceInside(client, QRect(0, 0, 1000, 700), QMargins(8, 36, 8, 8)), expected);
}

void TestScreens::windowsFit_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<double>("scale");
    const char* const windows[] = {"Form2",  "Form3",  "Form12", "Form1",  "Form4",
                                   "Form5",  "Form6",  "Form7",  "Form8",  "Form13",
                                   "Form14", "Form15", "Form16", "Form17", "TrendWindow"};
    for (const char* name : windows) {
        for (const QSize screen : {QSize(1366, 768), QSize(1920, 1080)}) {
            for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
                QTest::addRow("%s %dx%d at %g", name, screen.width(), screen.height(), scale)
                    << QString::fromLatin1(name) << screen << scale;
            }
        }
    }
}

// Each window on screens of the sizes and scales people use: a fake available area in
// device-independent pixels (the screen divided by the scale, less a 30 pixel panel).
void TestScreens::windowsFit()
{
    QFETCH(QString, window);
    QFETCH(QSize, screen);
    QFETCH(double, scale);
    const std::map<QString, Opener> openers = {
        {"Form2", [] { return forms().get<MainRecordWindow>(); }},
        {"Form3", [] { return forms().get<LoginWindow>(); }},
        {"Form12", [] { return forms().get<RegistrationWindow>(); }},
        {"Form1", [] { return forms().get<HistoryList>(); }},
        {"Form4", [] { return forms().get<ExitQuestion>(); }},
        {"Form5", [] { return forms().get<ItemList>(); }},
        {"Form6", [] { return forms().get<VersionWindow>(); }},
        {"Form7", [] { return forms().get<DateWindow>(); }},
        {"Form8", [] { return forms().get<CoreValuesList>(); }},
        {"Form13", [] { return forms().get<ColourLegend>(); }},
        {"Form14", [] { return forms().get<RecordGrid>(); }},
        {"Form15", [] { return forms().get<ResultSheet>(); }},
        {"Form16", [] { return forms().get<PrintPanel>(); }},
        {"Form17", [] { return forms().get<CreditsWindow>(); }},
        {"TrendWindow", [] { return forms().get<TrendWindow>(); }},
    };
    QWidget* w = openers.at(window)();
    QVERIFY(w);
    const QSize designed = w->size();
    const QRect available(0, 0, int(screen.width() / scale), int(screen.height() / scale) - 30);
    const bool changed = fitIntoScreen(w, available);
    const QRect frame = w->geometry().marginsAdded(frameMarginsOf(w));
    QVERIFY2(frame.width() <= available.width() && frame.height() <= available.height(),
             qPrintable(QStringLiteral("%1x%2 framed in %3x%4")
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(available.width())
                            .arg(available.height())));
    const QSize room = available.marginsRemoved(frameMarginsOf(w)).size();
    if (designed.width() <= room.width() && designed.height() <= room.height()) {
        // A window that fits is left exactly as designed.
        QVERIFY(!changed);
        QCOMPARE(w->size(), designed);
        QCOMPARE(contentOf(w), w);
        return;
    }
    QVERIFY(changed);
    QWidget* content = contentOf(w);
    auto* area = w->findChild<QScrollArea*>("screenFitArea");
    if (!area) {
        // A resizable window became smaller.
        QVERIFY(w->minimumSize() != w->maximumSize());
        return;
    }
    // A fixed window keeps its content at the designed size and scrolls to every part of it.
    QVERIFY(content != w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    if (window != QLatin1String("Form2"))
        QCOMPARE(content->size(), designed);
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
        bar->setValue(bar->maximum());
        QCOMPARE(bar->maximum() > 0, bar->orientation() == Qt::Vertical
                                         ? content->height() > area->viewport()->height()
                                         : content->width() > area->viewport()->width());
    }
    const QPoint lastCorner =
        content->mapTo(area->viewport(), QPoint(content->width() - 1, content->height() - 1));
    QVERIFY2(area->viewport()->rect().contains(lastCorner),
             "the bottom-right corner of the content can be scrolled into view");
    // The main window's menu stays outside the scroll area.
    if (auto* main = qobject_cast<MainRecordWindow*>(w))
        QVERIFY(!area->isAncestorOf(main->menuBar()));
}

// A sheet that scrolls on a small screen is still printed and saved whole, as designed.
void TestScreens::scrolledSheetIsPrintedWhole()
{
    ResultSheet* sheet = forms().show<ResultSheet>();
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    // Without a blinking text cursor, the two pictures can be the same to the pixel.
    auto withoutFocus = [](QWidget* window) {
        if (QWidget* focus = window->focusWidget())
            focus->clearFocus();
        return window;
    };
    const QImage designed = withoutFocus(sheet)->grab().toImage();
    forms().discardAll();
    sheet = forms().get<ResultSheet>();
    QVERIFY(fitIntoScreen(sheet, QRect(0, 0, 683, 354)));
    sheet->show();
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    QCOMPARE(contentOf(sheet)->size(), designed.size());
    const QImage scrolled = contentOf(withoutFocus(sheet))->grab().toImage();
    QCOMPARE(scrolled, designed);
}

void TestScreens::placesAndChoicesAreKept()
{
    const QRect gridPlace(40, 50, 500, 420);
    RecordGrid* grid = forms().show<RecordGrid>();
    QVERIFY(QTest::qWaitForWindowExposed(grid));
    grid->setGeometry(gridPlace);
    grid->close();
    QTRY_VERIFY(!forms().find<RecordGrid>());

    TrendWindow* trend = forms().show<TrendWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(trend));
    trend->setGeometry(150, 120, 700, 500);
    const QRect trendPlace = trend->geometry();
    trend->setAnalyte(TestCatalogue::byNumber(34)->columnName());
    trend->findChild<QComboBox*>("cmbCompare")->setCurrentIndex(2);
    trend->findChild<QComboBox*>("cmbPeriod")->setCurrentIndex(4);
    trend->findChild<QDateEdit*>("dteFrom")->setDate(QDate(2000, 2, 3));
    trend->findChild<QDateEdit*>("dteTo")->setDate(QDate(2004, 5, 6));
    const QString compared = trend->findChild<QComboBox*>("cmbCompare")->currentText();
    trend->close();
    QTRY_VERIFY(!forms().find<TrendWindow>());

    grid = forms().show<RecordGrid>();
    QVERIFY(QTest::qWaitForWindowExposed(grid));
    QCOMPARE(grid->geometry(), gridPlace);
    trend = forms().show<TrendWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(trend));
    // The offscreen platform reports no frame: the place may be off by a title bar's height.
    QCOMPARE(trend->size(), trendPlace.size());
    QVERIFY((trend->pos() - trendPlace.topLeft()).manhattanLength() <= kAssumedFrame.top());
    QCOMPARE(trend->analyte(), TestCatalogue::byNumber(34)->columnName());
    QCOMPARE(trend->findChild<QComboBox*>("cmbCompare")->currentText(), compared);
    QCOMPARE(trend->findChild<QComboBox*>("cmbPeriod")->currentIndex(), 4);
    QVERIFY(trend->findChild<QDateEdit*>("dteFrom")->isEnabled());
    QCOMPARE(trend->findChild<QDateEdit*>("dteFrom")->date(), QDate(2000, 2, 3));
    QCOMPARE(trend->findChild<QDateEdit*>("dteTo")->date(), QDate(2004, 5, 6));

    // Nothing of it is in the records.
    QVERIFY(!QFile(m_dir->file("blood.mdb")).readAll().contains("geometry"));
    QVERIFY(QFile::exists(windowSettings()->fileName()));
}

// On a dark palette every coloured value is drawn at 4.5:1 or more against what is behind it:
// the main window's boxes, the grid, the legend and the trend chart's table.
void TestScreens::readableOnDarkPalette()
{
    QApplication::setPalette(darkPalette());
    test::execSql({"UPDATE Blood SET wbc = '99', rbc = '100', hb = '15'"});

    MainRecordWindow* main = forms().show<MainRecordWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QTRY_COMPARE(main->box(2)->text(), QStringLiteral("99"));
    main->applyAbnormalColours();
    verifyReadable(main->box(2)->grab().toImage(), Hue::Red, "high value");
    verifyReadable(main->box(3)->grab().toImage(), Hue::Blue, "low value");
    verifyReadable(main->box(4)->grab().toImage(), Hue::Grey, "value within range");

    RecordGrid* grid = forms().show<RecordGrid>();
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

    ColourLegend* legend = forms().show<ColourLegend>();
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
    ColourLegend* legend = forms().show<ColourLegend>();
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
