// SPDX-License-Identifier: GPL-3.0-or-later
#include "result_sheet.h"

#include "print_panel.h"

#include "app/bound_controls.h"
#include "app/cursor_lifecycle.h"
#include "app/fonts.h"
#include "app/tool_window.h"
#include "app/twips.h"
#include "app/value_colours.h"
#include "store/analyte_catalogue.h"
#include "store/clock.h"
#include "store/record_cursor.h"
#include "store/table_schema.h"
#include "store/test_catalogue.h"
#include "store/threshold_table.h"

#include <QCloseEvent>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>

#include <array>

namespace talvane {

namespace {

// The frame every page of the sheet is drawn in, in twips: nothing is drawn outside it.
constexpr int kFrameLeft = 600;
constexpr int kFrameTop = 480;
constexpr int kFrameRight = 7680;
constexpr int kFrameBottom = 8880;
// The rows of values: one every kRowPitch, each kRowHeight high.
constexpr int kRowPitch = 240;
constexpr int kRowHeight = 180;
// The page's size.
constexpr int kPageWidth = 8430;
constexpr int kPageHeight = 9000;

// How many rows starting at `top` fit above the frame's bottom.
constexpr int rowsFrom(int top)
{
    return (kFrameBottom - top) / kRowPitch;
}

// The ruled grid, in twips.
struct RuledLine {
    int x1;
    int y1;
    int x2;
    int y2;
};
constexpr std::array<RuledLine, 13> kLines{{
    {kFrameLeft, kFrameTop, kFrameRight, kFrameTop},
    {kFrameLeft, kFrameBottom, kFrameRight, kFrameBottom},
    {kFrameLeft, kFrameTop, kFrameLeft, kFrameBottom},
    {kFrameRight, kFrameTop, kFrameRight, kFrameBottom},
    {3960, 480, 3960, 8880},
    {600, 840, 3960, 840},
    {3960, 840, 7680, 840},
    {600, 1200, 3960, 1200},
    {600, 1560, 3960, 1560},
    {1560, 1200, 1560, 8880},
    {2520, 1200, 2520, 8880},
    {5040, 840, 5040, 8880},
    {6120, 840, 6120, 8880},
}};

// The code of an analyte: its label caption without the trailing colon.
QString codeOf(const TestItem& item)
{
    QString code = item.label();
    code.remove(QStringLiteral("："));
    return code.trimmed();
}

QLabel* headerLabel(QWidget* parent, const char* name, const QString& text, int left, int top,
                    int width)
{
    return addLabel(parent, name, text, left, top, width, 255);
}

// The ruled lines of a page, drawn under its labels and boxes. A child of its own, so that they
// move with the content when the sheet scrolls on a small screen.
class SheetLines : public QWidget {
public:
    SheetLines(QWidget* parent, QList<RuledLine> lines) : QWidget(parent), m_lines(std::move(lines))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setPen(QPen(Qt::black, 1));
        for (const RuledLine& line : m_lines)
            painter.drawLine(tw(line.x1), tw(line.y1), tw(line.x2), tw(line.y2));
    }

private:
    QList<RuledLine> m_lines;
};

// The sheet lists the analytes in two halves, each with its own columns (in twips).
enum class SheetHalf { Left, Right };
// The right half starts beside the collection date and is filled to the frame's bottom; the left
// one, below the column captions, holds the other analytes.
constexpr int kLeftFirstTop = 1680;
constexpr int kRightFirstTop = 960;
constexpr int kLeftHalfItems = TestCatalogue::kCount - rowsFrom(kRightFirstTop);
static_assert(kLeftHalfItems <= rowsFrom(kLeftFirstTop), "the 62 fit the first page");

struct HalfColumns {
    int codeLeft;
    int codeRight;
    int valueLeft;
    int valueWidth;
    int rangeLeft;
    int ruleX; // the ruled line right of the values
};
constexpr HalfColumns kLeftColumns{640, 1455, 1680, 735, 2640, 2520};
constexpr HalfColumns kRightColumns{4000, 4935, 5160, 855, 6240, 6120};

// Where an analyte's line of the sheet is: its half and its top (twips).
struct SheetRow {
    SheetHalf half = SheetHalf::Left;
    int top = 0;
    const HalfColumns& columns() const
    {
        return half == SheetHalf::Left ? kLeftColumns : kRightColumns;
    }
};

SheetRow sheetRow(const TestItem& item)
{
    // The left half starts below the column captions, the right one beside the collection date.
    if (item.number <= kLeftHalfItems)
        return {SheetHalf::Left, kLeftFirstTop + kRowPitch * (item.number - 1)};
    return {SheetHalf::Right, kRightFirstTop + kRowPitch * (item.number - kLeftHalfItems - 1)};
}

} // namespace

// One page of the analytes the user added: the user's name, the collection date and the page's
// number above two halves of rows (caption, value, unit, range), as many as fit in the frame.
class AddedValuesPage : public QWidget {
public:
    // Column captions and rows start here; each half has its columns (twips, left half).
    static constexpr int kCaptionTop = 960;
    static constexpr int kFirstRowTop = 1320;
    static constexpr int kHalfWidth = (kFrameRight - kFrameLeft) / 2;
    static constexpr int kRowsPerHalf = rowsFrom(kFirstRowTop);
    static constexpr int kRowsPerPage = 2 * kRowsPerHalf;

    struct Columns {
        int caption = 640;
        int captionWidth = 880;
        int value = 1620;
        int valueWidth = 720;
        int unit = 2440;
        int unitWidth = 540;
        int range = 3000;
        int rangeWidth = 900;
    };

    AddedValuesPage(QWidget* parent, int number, int count);
    QLineEdit* addRow(int index, const Analyte& analyte, const QString& value,
                      const QString& range);
    void setHeader(const QString& name, const QString& date);

private:
    QLabel* m_name = nullptr;
    QLabel* m_date = nullptr;
};

namespace {

QList<RuledLine> addedPageLines()
{
    const int middle = kFrameLeft + AddedValuesPage::kHalfWidth;
    QList<RuledLine> lines{
        {kFrameLeft, kFrameTop, kFrameRight, kFrameTop},
        {kFrameLeft, kFrameBottom, kFrameRight, kFrameBottom},
        {kFrameLeft, kFrameTop, kFrameLeft, kFrameBottom},
        {kFrameRight, kFrameTop, kFrameRight, kFrameBottom},
        {kFrameLeft, 840, kFrameRight, 840},
        {kFrameLeft, 1200, kFrameRight, 1200},
        {middle, 840, middle, kFrameBottom},
    };
    for (const int offset : {0, AddedValuesPage::kHalfWidth}) {
        for (const int x : {1560, 2400})
            lines.append({x + offset, 1200, x + offset, kFrameBottom});
    }
    return lines;
}

} // namespace

AddedValuesPage::AddedValuesPage(QWidget* parent, int number, int count) : QWidget(parent)
{
    setObjectName(QStringLiteral("AddedPage%1").arg(number));
    setFixedSize(twSize(kPageWidth, kPageHeight));
    setPalette(parent->palette());
    setAutoFillBackground(true);
    setFont(parent->font());
    auto* lines = new SheetLines(this, addedPageLines());
    lines->setGeometry(rect());
    headerLabel(this, "Label1", QStringLiteral("名前　："), 840, 600, 735);
    m_name = headerLabel(this, "la1", {}, 1680, 600, 1695);
    headerLabel(this, "Label65", QStringLiteral("採取日　："), 4080, 600, 855);
    m_date = headerLabel(this, "l1", {}, 4920, 600, 1575);
    QLabel* page = headerLabel(this, "PageNumber", QStringLiteral("%1 / %2").arg(number).arg(count),
                               6600, 600, 960);
    page->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const Columns at;
    for (const int offset : {0, kHalfWidth}) {
        headerLabel(this, "Caption", QStringLiteral("検査項目"), at.caption + offset, kCaptionTop,
                    at.captionWidth);
        headerLabel(this, "Value", QStringLiteral("検査結果"), at.value + offset, kCaptionTop,
                    at.valueWidth);
        headerLabel(this, "Unit", QStringLiteral("単位"), at.unit + offset, kCaptionTop,
                    at.unitWidth);
        headerLabel(this, "Range", QStringLiteral("基準値"), at.range + offset, kCaptionTop,
                    at.rangeWidth)
            ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
}

void AddedValuesPage::setHeader(const QString& name, const QString& date)
{
    m_name->setText(name);
    m_date->setText(date);
    m_date->setAccessibleName(QStringLiteral("採取日　：%1").arg(date));
}

QLineEdit* AddedValuesPage::addRow(int index, const Analyte& analyte, const QString& value,
                                   const QString& range)
{
    const int offset = index < kRowsPerHalf ? 0 : kHalfWidth;
    const int top = kFirstRowTop + kRowPitch * (index % kRowsPerHalf);
    const Columns at;
    QLabel* caption =
        addLabel(this, qPrintable(QStringLiteral("Code_%1").arg(analyte.code)), analyte.caption,
                 at.caption + offset, top, at.captionWidth, kRowHeight);
    caption->setFont(uiFont(8.25, true));
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caption->setToolTip(analyte.name);
    auto* box = new QLineEdit(this);
    box->setObjectName(QStringLiteral("Value_%1").arg(analyte.code));
    box->setGeometry(twRect(at.value + offset, top, at.valueWidth, kRowHeight));
    box->setFrame(false);
    box->setFont(uiFont(8.25));
    box->setTextMargins(0, -2, 0, -2);
    box->setAccessibleName(analyte.caption);
    box->setText(value);
    QLabel* unit = addLabel(this, qPrintable(QStringLiteral("Unit_%1").arg(analyte.code)),
                            analyte.unit, at.unit + offset, top, at.unitWidth, kRowHeight);
    unit->setFont(uiFont(8.25));
    QLabel* shown = addLabel(this, qPrintable(QStringLiteral("Range_%1").arg(analyte.code)), range,
                             at.range + offset, top, at.rangeWidth, kRowHeight);
    shown->setFont(uiFont(9, true));
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

ResultSheet::ResultSheet()
    : m_userRow(new RecordCursor(QString::fromLatin1(schema::kPassTable), this))
{
    // This window is form Form15: tests and tools find it by that name.
    setObjectName(QStringLiteral("Form15"));
    setWindowTitle(QStringLiteral("Print"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFont(uiFont());
    setFixedSize(twSize(kPageWidth, kPageHeight));
    centreOnFirstShow(this);
    QPalette sheet = palette();
    sheet.setColor(QPalette::Window, sheet.color(QPalette::HighlightedText));
    sheet.setColor(QPalette::Base, sheet.color(QPalette::HighlightedText));
    setPalette(sheet);
    setAutoFillBackground(true);
    auto* lines = new SheetLines(this, QList<RuledLine>(kLines.begin(), kLines.end()));
    lines->setObjectName(QStringLiteral("lines"));
    lines->setGeometry(rect());

    // Today's date, set once per load.
    auto* printDate = new QLineEdit(this);
    printDate->setObjectName(QStringLiteral("Text1"));
    printDate->setGeometry(twRect(5160, 120, 2535, 270));
    printDate->setFrame(false);
    printDate->setAccessibleName(QStringLiteral("印刷日"));
    printDate->setText(QLocale().toString(clock::today(), QStringLiteral("yyyy/MM/dd  dddd")));

    headerLabel(this, "Label1", QStringLiteral("名前　："), 840, 600, 735);
    m_name = headerLabel(this, "la1", {}, 1680, 600, 1695);
    headerLabel(this, "Label64", QStringLiteral("年齢　："), 4080, 600, 735);
    QLabel* age = headerLabel(this, "la2", {}, 4800, 600, 855);
    headerLabel(this, "Label66", QStringLiteral("性別　："), 5880, 600, 615);
    QLabel* sex = headerLabel(this, "la3", {}, 6720, 600, 975);
    QLabel* collectionCaption =
        headerLabel(this, "Label65", QStringLiteral("採取日　："), 720, 960, 855);
    m_collectionDate = headerLabel(this, "l1", {}, 1680, 960, 1815);
    // The caption labels the date for assistive tools, which read the two as one name.
    collectionCaption->setBuddy(m_collectionDate);
    setCollectionDate({});
    headerLabel(this, "Label67", QStringLiteral("検査項目"), 720, 1320, 735);
    headerLabel(this, "Label68", QStringLiteral("検査結果"), 1680, 1320, 735);
    headerLabel(this, "Label69", QStringLiteral("基準値"), 3000, 1320, 735);

    addItemRows();
    addMarks();
    showRanges();
    connect(&analytes(), &AnalyteCatalogue::changed, this, &ResultSheet::followCatalogue);

    // Only the user's name, age and sex: the password and the ID never reach the sheet.
    m_userRow->bind(QStringLiteral("name"), new BoundLabel(m_name));
    m_userRow->bind(QStringLiteral("age"), new BoundLabel(age));
    m_userRow->bind(QStringLiteral("se"), new BoundLabel(sex));
}

// Per analyte: its code, its value box and its reference range, in the half and row it belongs to.
void ResultSheet::addItemRows()
{
    const QFont codeFont = uiFont(8.25, true);
    const QFont rangeFont = uiFont(9, true);
    QFont valueFont = uiFont(8.25);
    for (const TestItem& item : TestCatalogue::items()) {
        const SheetRow row = sheetRow(item);
        const HalfColumns& at = row.columns();

        QLabel* code =
            addLabel(this, qPrintable(QStringLiteral("Code_%1").arg(item.boxName())), codeOf(item),
                     at.codeLeft, row.top, at.codeRight - at.codeLeft, 180);
        code->setFont(codeFont);
        code->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        code->setToolTip(analyteTooltip(item));

        auto* value = new QLineEdit(this);
        value->setObjectName(item.boxName());
        value->setGeometry(twRect(at.valueLeft, row.top, at.valueWidth, 180));
        value->setFrame(false);
        value->setFont(valueFont);
        value->setTextMargins(0, -2, 0, -2);
        value->setAccessibleName(codeOf(item) + item.groupSuffix());
        m_boxes << value;
        connect(value, &QLineEdit::textChanged, this, [this] {
            if (m_marksShown)
                updateMarks();
        });

        QLabel* range = addLabel(this, qPrintable(QStringLiteral("l%1").arg(item.number + 1)),
                                 item.range(), at.rangeLeft, row.top, 1200, 180);
        range->setFont(rangeFont);
        range->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_ranges << range;
    }
}

// The marks sit at the right end of the value boxes, up to the ruled line, above the boxes
// (short values, left-aligned, leave that end free).
void ResultSheet::addMarks()
{
    const QFont markFont = uiFont(8.25, true);
    for (const TestItem& item : TestCatalogue::items()) {
        const SheetRow row = sheetRow(item);
        QLabel* mark = addLabel(this, qPrintable(QStringLiteral("Mark_%1").arg(item.boxName())), {},
                                row.columns().ruleX - 195, row.top, 180, 180);
        mark->setFont(markFont);
        mark->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        mark->hide();
        m_marks << mark;
    }
}

void ResultSheet::openCursors()
{
    openWindowCursors(this, {m_userRow});
}

QLineEdit* ResultSheet::box(int number) const
{
    const int index = number - TestCatalogue::kFirstBoxNumber;
    if (index < 0 || index >= m_boxes.size())
        return nullptr;
    return m_boxes.at(index);
}

QLabel* ResultSheet::mark(int number) const
{
    const int index = number - TestCatalogue::kFirstBoxNumber;
    if (index < 0 || index >= m_marks.size())
        return nullptr;
    return m_marks.at(index);
}

void ResultSheet::setHighLowMarks(bool shown)
{
    m_marksShown = shown;
    updateMarks();
}

namespace {

// The range in use of one of the 62.
RangeInUse rangeOf(const TestItem& item)
{
    const AnalyteCatalogue& catalogue = analytes();
    const Analyte* analyte = catalogue.byCode(item.columnName());
    if (!analyte) {
        RangeInUse standard;
        standard.source = RangeInUse::Source::Standard;
        standard.standard = ThresholdTable::byNumber(item.number);
        return standard;
    }
    return catalogue.rangeFor(*analyte, catalogue.sex());
}

} // namespace

void ResultSheet::updateMarks()
{
    for (const TestItem& item : TestCatalogue::items()) {
        const int index = item.number - 1;
        const ColourDecision decision = m_marksShown
                                            ? colourFor(rangeOf(item), m_boxes.at(index)->text())
                                            : ColourDecision::Unchanged;
        QLabel* mark = m_marks.at(index);
        const bool high = decision == ColourDecision::Red;
        const bool low = decision == ColourDecision::Blue;
        mark->setText(high ? QStringLiteral("H") : low ? QStringLiteral("L") : QString());
        mark->setAccessibleName(high  ? QStringLiteral("%1 高値").arg(codeOf(item))
                                : low ? QStringLiteral("%1 低値").arg(codeOf(item))
                                      : QString());
        mark->setVisible(high || low);
    }
}

// The sheet's own range text for each of the 62, or the user's own range once set.
void ResultSheet::showRanges()
{
    for (const TestItem& item : TestCatalogue::items()) {
        const bool own = analytes().ownRange(item.columnName()).has_value();
        m_ranges.at(item.number - 1)->setText(own ? rangeOf(item).text : item.range());
    }
}

void ResultSheet::followCatalogue()
{
    showRanges();
    layOutAddedPages();
    if (m_marksShown)
        updateMarks();
    if (m_coloured)
        colourValues(true);
}

void ResultSheet::setAddedValues(const QHash<QString, QString>& values)
{
    m_addedValues = values;
    layOutAddedPages();
}

void ResultSheet::layOutAddedPages()
{
    qDeleteAll(m_addedPages);
    m_addedPages.clear();
    QList<const Analyte*> shown;
    for (const Analyte* analyte : analytes().added(false)) {
        if (!m_addedValues.value(analyte->code).trimmed().isEmpty())
            shown << analyte;
    }
    const int perPage = AddedValuesPage::kRowsPerPage;
    const int count = static_cast<int>((shown.size() + perPage - 1) / perPage);
    for (int index = 0; index < shown.size(); ++index) {
        if (index % perPage == 0) {
            // Pages are printed, never shown in the sheet's window.
            auto* page = new AddedValuesPage(this, 2 + index / perPage, 1 + count);
            page->hide();
            m_addedPages << page;
        }
        const Analyte& analyte = *shown.at(index);
        QLineEdit* box =
            m_addedPages.last()->addRow(index % perPage, analyte, m_addedValues.value(analyte.code),
                                        analytes().rangeFor(analyte, analytes().sex()).text);
        if (m_coloured)
            applyColourDecision(
                box, colourFor(analytes().rangeFor(analyte, analytes().sex()), box->text()));
    }
}

QList<QLineEdit*> ResultSheet::addedBoxes() const
{
    QList<QLineEdit*> boxes;
    for (const AddedValuesPage* page : m_addedPages)
        boxes << page->findChildren<QLineEdit*>();
    return boxes;
}

void ResultSheet::colourValues(bool coloured)
{
    m_coloured = coloured;
    const auto paint = [coloured](QLineEdit* box, const RangeInUse& range) {
        if (coloured)
            applyColourDecision(box, colourFor(range, box->text()));
        else
            applyColourDecision(box, ColourDecision::Black);
    };
    for (const TestItem& item : TestCatalogue::items())
        paint(m_boxes.at(item.number - 1), rangeOf(item));
    for (QLineEdit* box : addedBoxes()) {
        const QString code = box->objectName().mid(QStringLiteral("Value_").size());
        if (const Analyte* analyte = analytes().byCode(code))
            paint(box, analytes().rangeFor(*analyte, analytes().sex()));
    }
}

QList<QWidget*> ResultSheet::printedPages()
{
    QList<QWidget*> pages{this};
    for (AddedValuesPage* page : m_addedPages) {
        page->setHeader(m_name->text(), m_collectionDate->text());
        pages << page;
    }
    return pages;
}

QLabel* ResultSheet::rangeLabel(int number) const
{
    const int index = number - TestCatalogue::kFirstBoxNumber;
    if (index < 0 || index >= m_ranges.size())
        return nullptr;
    return m_ranges.at(index);
}

void ResultSheet::setCollectionDate(const QString& date)
{
    m_collectionDate->setText(date);
    // A label's accessible name is its text unless one is set: the caption goes with the date.
    m_collectionDate->setAccessibleName(QStringLiteral("採取日　：%1").arg(date));
}

void ResultSheet::closeCursors()
{
    closeWindowCursors({m_userRow});
}

void ResultSheet::closeEvent(QCloseEvent* event)
{
    closeCursors();
    // The panel acts only on this sheet: closed by any means, the sheet takes its panel along.
    if (!forms().isEnding()) {
        if (auto* panel = forms().find<PrintPanel>())
            panel->close();
    }
    event->accept();
}

} // namespace talvane
