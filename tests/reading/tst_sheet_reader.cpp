// SPDX-License-Identifier: GPL-3.0-or-later
// The sheet reader's own rules: what it refuses and how, how words become rows, and when a value
// is brought into the analyte's unit or marked unsure. The test set of whole sheets is read by
// tst_sheet_fixtures.
#include "support/test_support.h"

#include "reading/sheet_layout.h"
#include "reading/sheet_reader.h"
#include "reading/value_checks.h"

#include "store/analyte_catalogue.h"
#include "store/analyte_names.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QtTest>

using namespace talvane;
using namespace talvane::reading;

namespace {

// Writes `bytes` to `path` and truncates any file already there, so an empty array leaves an empty
// file. The write count must equal the size, so a short write fails. A failed check returns from
// this helper only, and the calling test goes on after it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The CRC-32 that PNG chunks carry.
quint32 crc32Of(const QByteArray& bytes)
{
    // Bit-at-a-time reflected CRC: it starts from all ones and folds each byte into the low end.
    // For each of the eight bits it shifts right and adds the constant whenever the bit shifted
    // out was set. The final value is complemented.
    quint32 crc = 0xFFFFFFFFU;
    for (const char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1U) != 0 ? (crc >> 1) ^ 0xEDB88320U : crc >> 1;
    }
    return ~crc;
}

// Lays out one PNG chunk: first the data's length as four big-endian bytes, with the type not
// counted, then the type and the data, then the CRC of type plus data, also big-endian. An empty
// `data` gives a length of zero and a CRC over the type alone.
QByteArray chunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray out;
    const quint32 length = static_cast<quint32>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((length >> shift) & 0xFF));
    const QByteArray body = type + data;
    out.append(body);
    const quint32 crc = crc32Of(body);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((crc >> shift) & 0xFF));
    return out;
}

// A PNG whose header claims `width` × `height` pixels and whose data is a few bytes: decoding it
// would take gigabytes.
QByteArray claimedPng(quint32 width, quint32 height)
{
    // Width and height go in big-endian, four bytes each, as the header chunk wants them. At 30000
    // × 30000 with one byte per grey pixel, a decoder would need 900 000 000 bytes for the image
    // alone.
    QByteArray header;
    for (const quint32 value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(static_cast<char>((value >> shift) & 0xFF));
    header.append("\x08\x00\x00\x00\x00", 5); // 8-bit grey, no interlace
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", QByteArray(16, '\0')) + chunk("IEND", {});
}

// A PDF encrypted with a user password nobody knows: its check strings are random.
QByteArray lockedPdf()
{
    QByteArray pdf("%PDF-1.4\n");
    QList<qsizetype> offsets;
    // Each object is numbered by its place, from 1 to 4. Its byte offset is taken before it is
    // appended, so the cross-reference table points at the start of its "N 0 obj" line.
    const auto object = [&](const QByteArray& body) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    // The same 64 hex digits, 32 'q' bytes hex-encoded, serve as both the /O and /U entries. Cut
    // to 32 digits, they also form both halves of the trailer's /ID.
    const QByteArray check = QByteArray(32, 'q').toHex().left(64);
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    // Object 4 is the encryption dictionary that the trailer names with /Encrypt. Object 3 is the
    // single page, with a 200 × 200 media box and no content.
    object("<< /Filter /Standard /V 1 /R 2 /O <" + check + "> /U <" + check + "> /P -4 >>");
    // The table's offset is recorded before the table is written, because startxref must point at
    // it.
    const qsizetype xref = pdf.size();
    // The table opens with the free entry for object 0. Each entry, its offset padded to ten
    // digits, is twenty bytes long, and /Size 5 counts that entry plus the four objects.
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 5 /Root 1 0 R /Encrypt 4 0 R /ID [<" + check.left(32) + "> <" +
           check.left(32) + ">] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Draws one line of text on each of `pages` A5 pages. newPage comes before every page but the
// first, so asking for 200 gives exactly 200 pages. The painter is declared after the writer, so
// it is destroyed first and ends the painting before the writer finishes the file.
void writePdf(const QString& path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.drawText(QPointF(200, 400), QStringLiteral("page %1").arg(page + 1));
    }
}

// Builds a word with its box at (x, y). Unless told otherwise, the box is 60 × 30 and read with
// full confidence, 100.
Word word(const QString& text, double x, double y, double width = 60.0, double height = 30.0,
          float confidence = 100.0F)
{
    return Word{text, QRectF(x, y, width, height), confidence};
}

// A sheet drawn at 300 dpi the way a clean scan shows it: one header line, `rows` below it.
QImage drawnSheet(const QStringList& rows)
{
    // Draws on a 1748 × 1240 grey page. Each row is split at '|' into cells drawn at x = 120, 520,
    // 920 and 1320, and rows stand 90 pixels apart from a first baseline at y = 150.
    QImage image(1748, 1240, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    int y = 150;
    for (const QString& row : rows) {
        const QStringList cells = row.split(u'|');
        for (qsizetype i = 0; i < cells.size(); ++i)
            painter.drawText(QPointF(120 + 400 * static_cast<double>(i), y), cells[i]);
        y += 90;
    }
    return image;
}

} // namespace

// Exercises the reader's parts one at a time, on inputs built in each test: whole files through
// SheetReader::read, word grouping through linesOf, row taking through rowsOf, and unit conversion
// and doubt marking through judge.
class TestSheetReader : public QObject {
    Q_OBJECT
private slots:
    void init();
    void badFilesAreRefusedWithAMessage_data();
    void badFilesAreRefusedWithAMessage();
    void aPictureWithoutASheetReadsNothing();
    void aDrawnSheetIsReadAndCanBeStopped();
    void wordsBecomeLinesAlongASlope();
    void rowsAreTakenByHeaderOrByForm_data();
    void rowsAreTakenByHeaderOrByForm();
    void twoBlocksSideBySideAndLinesThatAreNoTests();
    void countsAreBroughtIntoTheAnalytesPowerOfTen_data();
    void countsAreBroughtIntoTheAnalytesPowerOfTen();
    void doubtsMarkAValueUnsure_data();
    void doubtsMarkAValueUnsure();

private:
    // Replaced before every test function and every data row, so each one writes into its own
    // working folder.
    std::unique_ptr<test::WorkDir> m_dir;
};

// QtTest calls init before each test function and, for data-driven ones, before each of their
// rows.
void TestSheetReader::init()
{
    m_dir = std::make_unique<test::WorkDir>();
}

// Each row names how the file is spoiled and a fragment that the refusal message must contain. The
// pipe row's fragment is empty, and every string contains the empty string, so that row checks
// only that some message is given.
void TestSheetReader::badFilesAreRefusedWithAMessage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty file") << "empty"
                                << "空です";
    QTest::newRow("no sheet format") << "text"
                                     << "どれでもない";
    QTest::newRow("pipe") << "pipe"
                          << "";
    QTest::newRow("missing") << "missing"
                             << "見つかりません";
    QTest::newRow("30000 x 30000 picture") << "bomb"
                                           << "大きすぎる";
    QTest::newRow("damaged PDF") << "damaged"
                                 << "壊れて";
    QTest::newRow("locked PDF") << "locked"
                                << "パスワード";
    QTest::newRow("200 pages") << "pages"
                               << "200ページ";
}

void TestSheetReader::badFilesAreRefusedWithAMessage()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // The path has no extension, so only the content can tell the kinds apart. The "missing" kind
    // writes nothing, so the path does not exist at all.
    const QString path = m_dir->file(QStringLiteral("sheet"));
    if (kind == QStringLiteral("empty"))
        writeFile(path, {});
    else if (kind == QStringLiteral("text"))
        writeFile(path, "WBC,5.6\n");
    else if (kind == QStringLiteral("pipe"))
        QVERIFY(test::makeSpecialFile(QStringLiteral("pipe"), path));
    else if (kind == QStringLiteral("bomb"))
        writeFile(path, claimedPng(30000, 30000));
    else if (kind == QStringLiteral("damaged"))
        writeFile(path, "%PDF-1.4\n1 0 obj << /Type /Catalog >>\ntrailer garbage");
    else if (kind == QStringLiteral("locked"))
        writeFile(path, lockedPdf());
    else if (kind == QStringLiteral("pages"))
        writePdf(path, 200);
    const test::HangGuard guard(60, "reading a bad file");
    SheetReading reading;
    QString error;
    // An empty step function is passed. Every kind must be refused with a message and must leave
    // no values.
    QVERIFY(!SheetReader({}).read(path, {}, &reading, &error));
    QVERIFY2(!error.isEmpty(), "a refusal says why");
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(reading.values.isEmpty());
}

void TestSheetReader::aPictureWithoutASheetReadsNothing()
{
    // A seeded generator makes the same noise on every run. Each pixel is 96, plus up to 63, plus
    // x / 20, so values run from 96 to 218, brighten to the right and never pass 255; saving at
    // JPEG quality 60 adds its artefacts.
    QImage noise(1200, 1600, QImage::Format_Grayscale8);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        uchar* line = noise.scanLine(y);
        for (int x = 0; x < noise.width(); ++x)
            line[x] = static_cast<uchar>(96 + random.bounded(64) + x / 20);
    }
    const QString path = m_dir->file(QStringLiteral("wall.jpg"));
    QVERIFY(noise.save(path, "JPEG", 60));
    SheetReading reading;
    QString error;
    // Such a picture is read without error but yields no values and no date, and its one page is
    // still kept.
    QVERIFY2(SheetReader({}).read(path, {}, &reading, &error), qPrintable(error));
    QVERIFY(reading.values.isEmpty());
    QVERIFY(!reading.date.isValid());
    QCOMPARE(reading.pages.size(), 1);
}

void TestSheetReader::aDrawnSheetIsReadAndCanBeStopped()
{
    // The date line comes first, then the header, then two rows; the codes "ast" and "cho" are
    // found from the names in the first cell. The range cell must be kept as printed.
    const QImage sheet =
        drawnSheet({QStringLiteral("検査日 2025/10/03"), QStringLiteral("項目|結果|単位|基準値"),
                    QStringLiteral("AST(GOT)|23|U/L|13 - 30"),
                    QStringLiteral("総コレステロール|245|mg/dL|130 - 220")});
    const QString path = m_dir->file(QStringLiteral("sheet.png"));
    QVERIFY(sheet.save(path));
    SheetReading reading;
    QString error;
    QVERIFY2(SheetReader({}).read(path, {}, &reading, &error), qPrintable(error));
    QCOMPARE(reading.method, SheetReading::Method::Characters);
    QCOMPARE(reading.date, QDate(2025, 10, 3));
    QCOMPARE(reading.values.size(), 2);
    QCOMPARE(reading.values[0].code, QStringLiteral("ast"));
    QCOMPARE(reading.values[0].value, QStringLiteral("23"));
    QCOMPARE(reading.values[1].code, QStringLiteral("cho"));
    QCOMPARE(reading.values[1].value, QStringLiteral("245"));
    QCOMPARE(reading.values[1].rangeText, QStringLiteral("130 - 220"));
    QVERIFY(reading.pages.first().rect().contains(reading.values[1].valueBox.toRect()));

    // Stopped while the characters are read: nothing, and no message.
    int calls = 0;
    // The step returns true on its first two calls and false on the third, so the read stops
    // partway. The same `reading` still holds the two values from the first read, so its coming
    // back empty shows that a stopped read clears its output.
    const SheetReader::Step stop = [&calls](int, int) { return ++calls < 3; };
    QVERIFY(!SheetReader({}).read(path, stop, &reading, &error));
    QVERIFY(error.isEmpty());
    QVERIFY(reading.values.isEmpty());
}

void TestSheetReader::wordsBecomeLinesAlongASlope()
{
    // Two lines photographed askew: each drops 12 pixels over its width, more than half a
    // word's height from one end to the other, and they lie 45 pixels apart.
    QList<Word> words;
    // Word i of line a starts at y = 100 + 3i and of line b at 145 + 3i, both at x = 100 + 150i.
    // So a4, at y = 112, lies only 33 pixels above b0, and grouping must follow the slope to keep
    // the two lines apart.
    for (int i = 0; i < 5; ++i) {
        words.append(word(QStringLiteral("a%1").arg(i), 100.0 + 150 * i, 100.0 + 3 * i));
        words.append(word(QStringLiteral("b%1").arg(i), 100.0 + 150 * i, 145.0 + 3 * i));
    }
    const QList<Line> lines = linesOf(words);
    QCOMPARE(lines.size(), 2);
    for (const Line& line : lines) {
        QCOMPARE(line.words.size(), 5);
        // Every word must start with the same letter as its line's first word, so no line mixes
        // a-words with b-words.
        for (qsizetype i = 1; i < line.words.size(); ++i)
            QCOMPARE(line.words[i].text.front(), line.words[0].text.front());
    }
}

// Each row gives the header cells, or none, then the row cells and the code, value, flag and range
// text that must be taken. In "range before value", "≦ 50" must come out as "- 50", and "88 H"
// must split into the value 88 and the flag H.
void TestSheetReader::rowsAreTakenByHeaderOrByForm_data()
{
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("range");
    // Cells at x = 100, 400, 700, 1000, 1300; "" leaves a cell empty.
    QTest::newRow("name value unit range")
        << QStringList{"項目", "結果", "単位", "基準値"}
        << QStringList{"AST(GOT)", "23", "U/L", "13 - 30"} << "ast"
        << "23"
        << ""
        << "13 - 30";
    QTest::newRow("range before value") << QStringList{"項目", "基準値", "結果", "単位"}
                                        << QStringList{"γ-GTP", "≦ 50", "88 H", "U/L"} << "g-gtp"
                                        << "88"
                                        << "H"
                                        << "- 50";
    QTest::newRow("no header, by form")
        << QStringList{} << QStringList{"CRP", "<0.1", "mg/dL", "0.00 - 0.14"} << "crp"
        << "<0.1"
        << ""
        << "0.00 - 0.14";
    QTest::newRow("mark in its own column")
        << QStringList{"Test", "Result", "Flag", "Units", "Reference"}
        << QStringList{"ALT", "52", "H", "U/L", "10 - 42"} << "alt"
        << "52"
        << "H"
        << "10 - 42";
    QTest::newRow("name read letter by letter")
        << QStringList{} << QStringList{"白 血 球 数", "5.6", "", "3.3 - 8.6"} << "wbc"
        << "5.6"
        << ""
        << "3.3 - 8.6";
    QTest::newRow("name and value in one word")
        << QStringList{} << QStringList{"AST(GOT)23", "", "", ""} << "ast"
        << "23"
        << ""
        << "";
}

void TestSheetReader::rowsAreTakenByHeaderOrByForm()
{
    QFETCH(QStringList, header);
    QFETCH(QStringList, row);
    QFETCH(QString, code);
    QFETCH(QString, value);
    QFETCH(QString, flag);
    QFETCH(QString, range);
    QList<Word> words;
    // Cell i starts at x = 100 + 300i and is split at spaces. Each part is 25 pixels wide per
    // character, with 8 pixels before the next, so "白 血 球 数" becomes four words at x = 100, 133,
    // 166 and 199; an empty cell gives no words.
    const auto cells = [&words](const QStringList& texts, double y) {
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // Words of a cell stand a little apart, as a sheet prints them.
            double x = 100.0 + 300.0 * static_cast<double>(i);
            for (const QString& part : texts[i].split(u' ', Qt::SkipEmptyParts)) {
                const double width = 25.0 * static_cast<double>(part.size());
                words.append(word(part, x, y, width));
                x += width + 8.0;
            }
        }
    };
    // The header line sits at y = 100 and the row at y = 160; an empty header list leaves the row
    // as the only line.
    cells(header, 100.0);
    cells(row, 160.0);
    const AnalyteNames names({});
    // Exactly one value must come out, from the row and never from the header, and it must carry
    // the page index 0 passed here.
    const PageRows rows = rowsOf(linesOf(words), names, 0);
    QCOMPARE(rows.values.size(), 1);
    const ReadValue& read = rows.values.first();
    QCOMPARE(read.code, code);
    QCOMPARE(read.value, value);
    QCOMPARE(read.flag, flag);
    QCOMPARE(read.rangeText, range);
    QCOMPARE(read.page, 0);
    QVERIFY(!read.valueBox.isEmpty());
}

void TestSheetReader::twoBlocksSideBySideAndLinesThatAreNoTests()
{
    // The left block holds words at x = 100 and 300, the right block at 900 and 1100, so the lines
    // at y = 100 and 160 each hold two name and value pairs. The line at y = 40 carries the
    // sheet's date.
    QList<Word> words{
        word(QStringLiteral("受診日"), 100, 40, 90),  word(QStringLiteral("R7.10.3"), 200, 40, 120),
        word(QStringLiteral("RBC"), 100, 100),        word(QStringLiteral("452"), 300, 100),
        word(QStringLiteral("TP"), 900, 100),         word(QStringLiteral("7.2"), 1100, 100),
        word(QStringLiteral("尿蛋白"), 100, 160, 90), word(QStringLiteral("(-)"), 300, 160),
        word(QStringLiteral("身長"), 900, 160),       word(QStringLiteral("170.2"), 1100, 160),
        word(QStringLiteral("OTHER"), 100, 220, 90),  word(QStringLiteral("1.0"), 300, 220)};
    const PageRows rows = rowsOf(linesOf(words), AnalyteNames({}), 0);
    // The era date "R7.10.3" must be read as 3 October 2025.
    QCOMPARE(rows.date, QDate(2025, 10, 3));
    QStringList found;
    // The list is compared in order, so values must come out line by line, with the left block
    // before the right.
    for (const ReadValue& value : rows.values)
        found << value.code + u'=' + value.value;
    // Urine protein and height are no blood tests, and "OTHER" names two analytes: none is taken.
    QCOMPARE(found, (QStringList{QStringLiteral("rbc=452"), QStringLiteral("tp=7.2")}));
}

void TestSheetReader::countsAreBroughtIntoTheAnalytesPowerOfTen_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("storedRange");
    QTest::addColumn<bool>("unsure");
    // White cells are kept in ×10²/µL.
    QTest::newRow("×10³/µL") << "×10³/µL"
                             << "5.6"
                             << "3.3 - 8.6"
                             << "56"
                             << "33 - 86" << false;
    QTest::newRow("/µL") << "/µL"
                         << "5600"
                         << "3300 - 8600"
                         << "56.00"
                         << "33.00 - 86.00" << false;
    QTest::newRow("×10⁹/L") << "×10⁹/L"
                            << "5.6"
                            << ""
                            << "56"
                            << "" << false;
    QTest::newRow("10^2/uL") << "10^2/uL"
                             << "56"
                             << ""
                             << "56"
                             << "" << false;
    QTest::newRow("same unit") << "×10²/µL"
                               << "56"
                               << ""
                               << "56"
                               << "" << false;
    QTest::newRow("no unit printed") << ""
                                     << "56"
                                     << ""
                                     << "56"
                                     << "" << false;
    QTest::newRow("another unit") << "g/dL"
                                  << "56"
                                  << ""
                                  << "56"
                                  << "" << true;
}

void TestSheetReader::countsAreBroughtIntoTheAnalytesPowerOfTen()
{
    QFETCH(QString, unit);
    QFETCH(QString, value);
    QFETCH(QString, range);
    QFETCH(QString, stored);
    QFETCH(QString, storedRange);
    QFETCH(bool, unsure);
    ReadValue read;
    read.code = QStringLiteral("wbc");
    read.value = value;
    read.unit = unit;
    // The range is split at " - " into its low and high limits; every row that has a range gives
    // both halves.
    if (!range.isEmpty()) {
        const QStringList limits = range.split(QStringLiteral(" - "));
        read.rangeLow = limits[0];
        read.rangeHigh = limits[1];
        read.rangeText = range;
    }
    // The test relies on wbc being first in the catalogue, and checks that before judging it with
    // empty rules and empty evidence.
    const Analyte& wbc = analytes().all().first();
    QCOMPARE(wbc.code, QStringLiteral("wbc"));
    judge(&read, wbc, {}, {});
    QCOMPARE(read.value, stored);
    QCOMPARE(read.rangeText, storedRange);
    QCOMPARE(read.unsure, unsure);
    // A converted value says what the sheet printed.
    if (stored != value)
        QVERIFY2(read.reason.contains(value + u' ' + unit), qPrintable(read.reason));
    else
        QCOMPARE(read.reason.isEmpty(), !unsure);
}

// Each row is an AST value against the sheet's range 13 - 30, with its evidence: whether
// characters were recognised, the word's confidence, a second reading, and whether the sheet
// prints marks. For example, 45 without a mark is doubted only on a sheet that prints marks.
void TestSheetReader::doubtsMarkAValueUnsure_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("recognised");
    QTest::addColumn<float>("confidence");
    QTest::addColumn<QString>("again");
    QTest::addColumn<bool>("marks");
    QTest::addColumn<QString>("reason"); // empty: sure
    // AST with the sheet's range 13 - 30.
    QTest::newRow("text PDF, in range") << "23"
                                        << "" << false << 100.0F << "" << true << "";
    QTest::newRow("recognised, both readings agree") << "23"
                                                     << "" << true << 93.0F << "23" << false << "";
    QTest::newRow("unsure word") << "23"
                                 << "" << true << 61.0F << "23" << false << "不確か";
    QTest::newRow("second reading differs") << "23"
                                            << "" << true << 93.0F << "28" << false << "読み直す";
    QTest::newRow("H beside a value in range") << "23"
                                               << "H" << false << 100.0F << "" << true << "H の印";
    QTest::newRow("L beside a value in range") << "23"
                                               << "L" << false << 100.0F << "" << true << "L の印";
    QTest::newRow("out of range without its mark")
        << "45"
        << "" << false << 100.0F << "" << true << "印がありません";
    QTest::newRow("sheet without marks") << "45"
                                         << "" << false << 100.0F << "" << false << "";
    QTest::newRow("decimal point where the range has none")
        << "2.3"
        << "" << true << 93.0F << "2.3" << false << "小数点";
    QTest::newRow("far outside") << "2300"
                                 << "H" << false << 100.0F << "" << true << "大きく";
}

void TestSheetReader::doubtsMarkAValueUnsure()
{
    QFETCH(QString, value);
    QFETCH(QString, flag);
    QFETCH(bool, recognised);
    QFETCH(float, confidence);
    QFETCH(QString, again);
    QFETCH(bool, marks);
    QFETCH(QString, reason);
    ReadValue read;
    read.code = QStringLiteral("ast");
    read.value = value;
    read.flag = flag;
    read.unit = QStringLiteral("U/L");
    read.rangeLow = QStringLiteral("13");
    read.rangeHigh = QStringLiteral("30");
    read.rangeText = QStringLiteral("13 - 30");
    const Analyte* ast = analytes().byCode(QStringLiteral("ast"));
    QVERIFY(ast);
    // ValueEvidence is filled in field order: recognised, confidence, second reading, marks.
    judge(&read, *ast, {}, ValueEvidence{recognised, confidence, again, marks});
    QCOMPARE(read.unsure, !reason.isEmpty());
    // For sure rows the empty fragment matches any reason, so those rows check only that unsure
    // stays false. In every row the value itself must stay unchanged.
    QVERIFY2(read.reason.contains(reason), qPrintable(read.reason));
    QCOMPARE(read.value, value);
}

QTEST_MAIN(TestSheetReader)
#include "tst_sheet_reader.moc"
