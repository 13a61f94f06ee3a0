// SPDX-License-Identifier: GPL-3.0-or-later
// Review views: history and category lists, the grid of all records, the item list.

#include "support/test_support.h"
#include "support/window_fixture.h"

#include "app/appearance.h"
#include "app/form_registry.h"
#include "app/message_box.h"
#include "app/value_colours.h"
#include "store/analyte_catalogue.h"
#include "store/list_input.h"
#include "store/table_schema.h"
#include "store/test_catalogue.h"
#include "views/item_list.h"
#include "views/record_grid.h"
#include "views/record_grid_model.h"
#include "views/review_list.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

using namespace talvane;

namespace {

QStringList headersOf(const ReviewList* list)
{
    QStringList headers;
    const QTreeWidgetItem* header = list->list()->headerItem();
    for (int i = 0; i < header->columnCount(); ++i)
        headers << header->text(i);
    return headers;
}

} // namespace

class TestViews : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listHeadersAndWidths();
    void listInput_data();
    void listInput();
    void listFileLimits();
    void itemFiles_data();
    void itemFiles();
    void itemFileThatIsNotAFile_data();
    void itemFileThatIsNotAFile();
    void gridOnEmptyTable();
    void gridOnLargeTable();
    void gridModelContract();
    void gridFollowsWindowSize();
    void gridShowsAddedAnalytes();
    void gridFollowsCatalogue();

private:
    test::WindowFixture m_fixture;
    const std::unique_ptr<test::WorkDir>& m_dir = m_fixture.dir;
    QList<MessageRecord>& m_messages = m_fixture.messages;
};

void TestViews::initTestCase()
{
    m_fixture.initTestCase();
}

void TestViews::init()
{
    m_fixture.init();
}

void TestViews::cleanup()
{
    m_fixture.cleanup();
}

void TestViews::listHeadersAndWidths()
{
    QStringList history{"Days"};
    for (const TestItem& item : TestCatalogue::items())
        history << item.header();
    QCOMPARE(headersOf(forms().get<HistoryList>()), history);
    QCOMPARE(forms().get<HistoryList>()->list()->font().bold(), true);
    // The header row is painted in the list's font family, bold, 9.75 pt, whatever the
    // application style sheet gives the header's viewport, which the sections are painted on.
    for (ReviewList* list : std::initializer_list<ReviewList*>{forms().show<HistoryList>(),
                                                               forms().show<CoreValuesList>()}) {
        QCoreApplication::processEvents();
        const QFont viewportFont = list->list()->header()->viewport()->font();
        QCOMPARE(viewportFont.family(), list->list()->font().family());
        QCOMPARE(viewportFont.bold(), true);
        QCOMPARE(viewportFont.pointSizeF(), 9.75);
        for (int column = 0; column < list->list()->columnCount(); ++column)
            QCOMPARE(list->list()->headerItem()->font(column), viewportFont);
    }
    QCOMPARE(forms().get<CoreValuesList>()->windowTitle(), QStringLiteral("Blood Cell Basic "));
    QCOMPARE(headersOf(forms().get<CoreValuesList>()),
             (QStringList{"Days", "WBC (43.0～80.0)", "HB (12.4～17.2)", "SEG (38.0～58.0)",
                          "PL-C (18.0～34.0)", "CRP (0.0～0.4)", "LDH (250～500)"}));
    QCOMPARE(headersOf(forms().get<RedCellList>()).last(), QStringLiteral("MCHC (32.0～36.0)"));
    QCOMPARE(
        headersOf(forms().get<DifferentialList>()),
        (QStringList{"Days", "WBC (43.0～80.0)", "BAS (0.0～1.0)", "EOS (0.2～6.8)",
                     "ST (2.0～13.0)", "SEG (38.0～58.0)", "LY (26.6～46.6)", "MON (2.3～7.7)"}));
    QCOMPARE(headersOf(forms().get<LiverList>()),
             (QStringList{"Days", "TTT (0.0～4.0)", "ZTT (4.0～12.0)", "BIL-T (0.2～1.0)",
                          "BIL-D (0.0～0.2)", "AST (12.0～40.0)", "ALT (10.0～45.0)",
                          "ALP (80.0～230.0)", "CHE (350.0～750.0)", "G-GTP (5.0～60.0)"}));
    for (ReviewList* list : std::initializer_list<ReviewList*>{
             forms().get<HistoryList>(), forms().get<CoreValuesList>(), forms().get<RedCellList>(),
             forms().get<DifferentialList>(), forms().get<LiverList>()}) {
        QCOMPARE(list->list()->columnWidth(1), list->list()->width() / 5);
        QCOMPARE(list->boxes().size() + 1, headersOf(list).size());
    }
}

void TestViews::listInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("three lines") << "a\nb\nc\n" << QStringList{"a", "b", "c"};
    QTest::newRow("no final line end") << "a\nb" << QStringList{"a", "b"};
    QTest::newRow("comma and blank") << "red cell, white cell\n"
                                     << QStringList{"red cell", "white cell"};
    QTest::newRow("quoted comma") << "\"red cell, white cell\"\n"
                                  << QStringList{"red cell, white cell"};
    QTest::newRow("CR LF and CR") << "a\r\nb\rc" << QStringList{"a", "b", "c"};
    QTest::newRow("empty items") << "a,,b\n\nc" << QStringList{"a", "", "b", "", "c"};
    QTest::newRow("trailing comma") << "a,\n" << QStringList{"a", ""};
    QTest::newRow("blanks before items") << "  \ta,   b" << QStringList{"a", "b"};
    QTest::newRow("text after closing quote ignored") << "\"a\"xyz,b" << QStringList{"a", "b"};
    QTest::newRow("quoted line end") << "\"a\nb\",c" << QStringList{"a\nb", "c"};
    QTest::newRow("unclosed quote") << "\"abc, def" << QStringList{"abc, def"};
    QTest::newRow("numbers as written") << "007, 1.50\n" << QStringList{"007", "1.50"};
    QTest::newRow("Japanese") << "白血球、赤血球\n血小板"
                              << QStringList{"白血球、赤血球", "血小板"};
    QTest::newRow("empty file") << "" << QStringList{};
    QTest::newRow("a single line end") << "\n" << QStringList{""};
}

void TestViews::listInput()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QCOMPARE(readListItems(text), items);
}

void TestViews::listFileLimits()
{
    const ListFile missing = readListFile(m_dir->file("none.dat"));
    QVERIFY(!missing.opened);
    QVERIFY(missing.items.isEmpty());
    QVERIFY(!readListFile(m_dir->path()).opened || readListFile(m_dir->path()).items.isEmpty());

    // Larger than the limit: read in part, promptly.
    QFile big(m_dir->file("big.dat"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    const QByteArray line = QByteArray(99, 'x') + '\n';
    for (int i = 0; i < 30000; ++i) // 3 MB
        big.write(line);
    big.close();
    const ListFile part = readListFile(big.fileName(), 1 << 20);
    QVERIFY(part.truncated);
    QVERIFY(part.items.size() <= (1 << 20) / 100 + 1);

    // Bytes that are neither UTF-8 nor code page 932: refused with a reason, no crash.
    QFile binary(m_dir->file("binary.dat"));
    QVERIFY(binary.open(QIODevice::WriteOnly));
    QByteArray bytes(4096, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + 7) & 0xff);
    binary.write(bytes);
    binary.close();
    const ListFile junk = readListFile(binary.fileName());
    QVERIFY(!junk.opened && junk.items.isEmpty());
    QVERIFY(!junk.error.isEmpty());
}

// What the item window shows for files written by other programs: the encoding is decided per
// file, and a file larger than the window reads is said to be cut.
void TestViews::itemFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("message"); // a word the message must hold; empty: no message

    QFile cp932(QStringLiteral(TALVANE_SOURCE_DIR "/tests/fixtures/bl_cp932.dat"));
    QVERIFY(cp932.open(QIODevice::ReadOnly));
    // Half-width kana, kanji, a quoted item, and the characters that code page 932 maps apart
    // from plain Shift_JIS: wave dash 0x8160 -> U+FF5E, minus 0x817C -> U+FF0D, NEC's circled
    // digits.
    const QStringList japanese{QStringLiteral("ﾍﾓｸﾞﾛﾋﾞﾝ"),       QStringLiteral("白血球（WBC）"),
                               QStringLiteral("好中球, 桿状核"), QString(QChar(0xFF5E)),
                               QString(QChar(0xFF0D)),           QStringLiteral("①②")};
    QTest::newRow("code page 932") << cp932.readAll() << japanese << QString();
    // Each half-width kana is one byte of code page 932 and three of UTF-8.
    QTest::newRow("code page 932, half-width kana only")
        << QByteArray("\xCD\xD3\xB8\xDE\xDB\xCB\xDE\xDD") << QStringList{japanese.first()}
        << QString();
    const QByteArray utf8 =
        QStringLiteral("ﾍﾓｸﾞﾛﾋﾞﾝ,白血球（WBC）,\"好中球, 桿状核\"\r\n～\r\n－\r\n①②\r\n").toUtf8();
    QTest::newRow("UTF-8") << utf8 << japanese << QString();
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + utf8 << japanese << QString();
    const QString text = QString::fromUtf8(utf8);
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (QChar c : text) {
        le.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    }
    QTest::newRow("UTF-16 LE with BOM") << le << japanese << QString();
    QTest::newRow("UTF-16 BE with BOM") << be << japanese << QString();
    // A BOM wins over the bytes: these bytes are valid code page 932 but say UTF-8.
    QTest::newRow("BOM says UTF-8, bytes are not")
        << QByteArray("\xEF\xBB\xBF\x82\xA0") << QStringList() << QStringLiteral("文字コード");

    // Larger than the window reads: whole lines up to the limit, and a message says so.
    QByteArray big;
    QStringList bigItems;
    for (int i = 0; big.size() <= ItemList::kMaxFileBytes; ++i) {
        const QString item = QStringLiteral("項目%1").arg(i, 6, 10, QLatin1Char('0'));
        big += item.toUtf8() + "\n";
        bigItems << item;
    }
    while (QByteArray(bigItems.join('\n').toUtf8() + "\n").size() > ItemList::kMaxFileBytes)
        bigItems.removeLast();
    QTest::newRow("cut UTF-8") << big << bigItems << QStringLiteral("大きすぎる");
    QByteArray bigCp932;
    for (int i = 0; bigCp932.size() <= ItemList::kMaxFileBytes; ++i)
        bigCp932 +=
            QByteArray("\x8d\x80\x96\xda") + QByteArray::number(i) + "\r\n"; // 項目 in CP932
    QTest::newRow("cut code page 932 ends on a whole line")
        << bigCp932 << QStringList() << QStringLiteral("大きすぎる");
}

void TestViews::itemFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, items);
    QFETCH(QString, message);
    QFile file("bl.dat");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QListWidget* list = forms().show<ItemList>()->list();
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text();
    if (!items.isEmpty() || message.isEmpty())
        QCOMPARE(shown, items);
    else if (QTest::currentDataTag() == QLatin1String("cut code page 932 ends on a whole line"))
        QVERIFY(!shown.isEmpty() && shown.last().startsWith(QStringLiteral("項目")) &&
                shown.last().mid(2).toInt() == shown.size() - 1);
    if (message.isEmpty()) {
        QVERIFY(m_messages.isEmpty());
    } else {
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].text.contains(message) && m_messages[0].text.contains("bl.dat"),
                 qPrintable(m_messages[0].text));
    }
}
void TestViews::itemFileThatIsNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString& kind : test::specialFileKinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

void TestViews::itemFileThatIsNotAFile()
{
    QFETCH(QString, kind);
    QVERIFY(test::makeSpecialFile(kind, m_dir->file("bl.dat")));
    {
        const test::HangGuard guard(30, "opening the item list on a file that is not a file");
        forms().show<ItemList>();
    }
    QCOMPARE(forms().find<ItemList>()->list()->count(), 0);
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].text.contains("bl.dat") &&
                 m_messages[0].text.contains("通常のファイルではない"),
             qPrintable(m_messages[0].text));
}

void TestViews::gridOnEmptyTable()
{
    test::createDatabase({});
    RecordGrid* grid = forms().show<RecordGrid>();
    QCOMPARE(grid->windowTitle(), QStringLiteral("Form14"));
    QCOMPARE(grid->model()->rowCount({}), 0);
    QCOMPARE(grid->model()->columnCount({}), 63);
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("date"));
    QCOMPARE(grid->model()->headerData(28, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("pt %"));
    QCOMPARE(grid->grid()->columnWidth(0), 120);
}

void TestViews::gridOnLargeTable()
{
    test::createDatabase({});
    test::execSql({"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n LIMIT 200000) "
                   "INSERT INTO Blood (date, wbc, \"pt %\") SELECT 'd' || x, x, '<16' FROM n",
                   "DELETE FROM Blood WHERE rowid = 2"}); // a gap in the rowids
    RecordGrid* grid = forms().show<RecordGrid>();
    RecordGridModel* model = grid->model();
    QCOMPARE(model->rowCount({}), 199999);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("d1"));
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("d3"));
    QCOMPARE(model->index(1, 28).data().toString(), QStringLiteral("<16"));
    QCOMPARE(model->index(199998, 0).data().toString(), QStringLiteral("d200000"));
    QCOMPARE(model->index(199998, 1).data().toString(), QStringLiteral("200000"));
    grid->grid()->scrollToBottom();
    QCoreApplication::processEvents();
    // Scrolling through many chunks keeps only a bounded number of them.
    for (int row = 0; row < 199999; row += 1000)
        model->index(row, 0).data();
    QVERIFY(model->cachedChunks() <= RecordGridModel::kMaxChunks);
    QCOMPARE(model->index(150000, 0).data().toString(), QStringLiteral("d150002"));
}

void TestViews::gridModelContract()
{
    test::createDatabase({});
    test::execSql({"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n LIMIT 700) "
                   "INSERT INTO Blood (date) SELECT x FROM n"});
    RecordGrid* grid = forms().get<RecordGrid>();
    QAbstractItemModelTester tester(grid->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(grid->model()->index(699, 0).data().toString(), QStringLiteral("700"));
}

void TestViews::gridFollowsWindowSize()
{
    test::createDatabase({});
    RecordGrid* grid = forms().show<RecordGrid>();
    grid->resize(600, 500);
    QCOMPARE(grid->grid()->size(), QSize(600 - 13, 500 - 47));
    grid->resize(8, 20); // too small for the margins: the grid keeps its last size
    QCOMPARE(grid->grid()->size(), QSize(600 - 13, 500 - 47));
}

namespace {

// Adds an analyte of the user's to the open file's catalogue; its code.
QString addAnalyte(const QString& caption)
{
    QString error;
    if (!analytes().add(
            NewAnalyte{{}, caption, caption + QStringLiteral("名"), QStringLiteral("U"), 1},
            &error))
        qWarning() << error;
    const Analyte* added = analytes().byName(caption);
    return added ? added->code : QString();
}

// A laboratory range for everybody.
OwnRange labRange(const QString& low, const QString& high)
{
    OwnRange range;
    range.limits = {low, high};
    return range;
}

QStringList gridHeaders(const RecordGridModel* model)
{
    QStringList headers;
    for (int column = 0; column < model->columnCount({}); ++column)
        headers << model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return headers;
}

} // namespace

// Added analytes the user has not hidden follow the 62, headed by their captions and coloured by
// their ranges; the 62 keep their headers and are coloured by an own range once one is set.
void TestViews::gridShowsAddedAnalytes()
{
    test::createDatabase({});
    QString error;
    QVERIFY(analytes().byCode(QStringLiteral("wbc")) != nullptr);
    const QString ferritin = addAnalyte(QStringLiteral("Ferritin"));
    const QString hidden = addAnalyte(QStringLiteral("Hidden"));
    QVERIFY(!ferritin.isEmpty() && !hidden.isEmpty());
    QVERIFY2(analytes().setHidden(hidden, true, &error), qPrintable(error));
    QVERIFY2(analytes().setOwnRange(ferritin, labRange(QStringLiteral("10"), QStringLiteral("100")),
                                    &error),
             qPrintable(error));
    test::execSql({QStringLiteral("INSERT INTO Blood (date, wbc, \"%1\", \"%2\") VALUES ('d1', "
                                  "'100', '150', 'x'), ('d2', '50', '5', 'y'), ('d3', '60', '50', "
                                  "'')")
                       .arg(ferritin, hidden)});
    RecordGrid* grid = forms().show<RecordGrid>();
    const RecordGridModel* model = grid->model();
    const int fixed = static_cast<int>(schema::bloodColumns().size());
    QCOMPARE(model->columnCount({}), fixed + 1);
    QStringList expected = schema::bloodColumns();
    expected << QStringLiteral("Ferritin");
    QCOMPARE(gridHeaders(model), expected);
    const ValueColours colours = valueColours(grid->grid()->palette());
    QCOMPARE(model->index(0, fixed).data().toString(), QStringLiteral("150"));
    QCOMPARE(model->index(0, fixed).data(Qt::ForegroundRole).value<QColor>(), colours.red);
    QCOMPARE(model->index(1, fixed).data(Qt::ForegroundRole).value<QColor>(), colours.blue);
    QCOMPARE(model->index(2, fixed).data(Qt::ForegroundRole).value<QColor>(), colours.black);
    // WBC by the program's table (43.0 - 80.0), then by the laboratory's own range.
    QCOMPARE(model->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), colours.red);
    QCOMPARE(model->index(1, 1).data(Qt::ForegroundRole).value<QColor>(), colours.black);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    QVERIFY(analytes().setOwnRange(QStringLiteral("wbc"),
                                   labRange(QStringLiteral("55"), QStringLiteral("120")), &error));
    QVERIFY(!changes.isEmpty());
    QCOMPARE(model->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), colours.black);
    QCOMPARE(model->index(1, 1).data(Qt::ForegroundRole).value<QColor>(), colours.blue);
    QVERIFY(analytes().setOwnRange(QStringLiteral("wbc"), std::nullopt, &error));
    QCOMPARE(model->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), colours.red);
}

// Adding, hiding and showing analytes while the grid is open changes its columns at once, and
// rows read before are read again with the new columns, as they are shown.
void TestViews::gridFollowsCatalogue()
{
    test::createDatabase({});
    const QString first = addAnalyte(QStringLiteral("First"));
    QVERIFY(!first.isEmpty());
    test::execSql({QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                                  "LIMIT 3000) INSERT INTO Blood (date, \"%1\") SELECT 'd' || x, "
                                  "x FROM n")
                       .arg(first)});
    RecordGrid* grid = forms().show<RecordGrid>();
    RecordGridModel* model = grid->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const int fixed = static_cast<int>(schema::bloodColumns().size());
    QCOMPARE(model->index(2999, fixed).data().toString(), QStringLiteral("3000"));
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    const QString second = addAnalyte(QStringLiteral("Second"));
    QVERIFY(!second.isEmpty());
    QVERIFY(resets.size() >= 1);
    // Rows read with the old columns are dropped; only the rows on screen are read again.
    QVERIFY(model->cachedChunks() <= 1);
    QCOMPARE(model->columnCount({}), fixed + 2);
    QCOMPARE(gridHeaders(model).mid(fixed), (QStringList{"First", "Second"}));
    QCOMPARE(model->index(2999, fixed).data().toString(), QStringLiteral("3000"));
    QCOMPARE(model->index(2999, fixed + 1).data().toString(), QString());
    QVERIFY(model->cachedChunks() <= 2);
    QString error;
    QVERIFY(analytes().setHidden(first, true, &error));
    QCOMPARE(gridHeaders(model).mid(fixed), (QStringList{"Second"}));
    QVERIFY(analytes().rename(second, QStringLiteral("Renamed"), QStringLiteral("名"),
                              QStringLiteral("U"), 1, &error));
    QCOMPARE(gridHeaders(model).mid(fixed), (QStringList{"Renamed"}));
    QVERIFY(analytes().setHidden(first, false, &error));
    QCOMPARE(gridHeaders(model).mid(fixed), (QStringList{"First", "Renamed"}));
    QCOMPARE(model->index(0, fixed).data().toString(), QStringLiteral("1"));
    QVERIFY(analytes().remove(second, &error));
    QCOMPARE(model->columnCount({}), fixed + 1);
}

QTEST_MAIN(TestViews)
#include "tst_views.moc"
