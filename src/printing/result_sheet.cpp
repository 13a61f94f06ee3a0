// SPDX-License-Identifier: GPL-3.0-or-later
#include "result_sheet.h"

#include "print_panel.h"

#include "app/bound_controls.h"
#include "app/cursor_lifecycle.h"
#include "app/fonts.h"
#include "app/tool_window.h"
#include "app/twips.h"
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

// The ruled grid, in twips.
struct RuledLine {
    int x1;
    int y1;
    int x2;
    int y2;
};
constexpr std::array<RuledLine, 13> kLines{{
    {600, 480, 7680, 480},
    {600, 8880, 7680, 8880},
    {600, 480, 600, 8880},
    {7680, 480, 7680, 8880},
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

// The ruled lines of the sheet, drawn under its labels and boxes. A child of its own, so that they
// move with the content when the sheet scrolls on a small screen.
class SheetLines : public QWidget {
public:
    explicit SheetLines(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setPen(QPen(Qt::black, 1));
        for (const RuledLine& line : kLines)
            painter.drawLine(tw(line.x1), tw(line.y1), tw(line.x2), tw(line.y2));
    }
};

// The sheet lists the analytes in two halves, each with its own columns (in twips).
enum class SheetHalf { Left, Right };
// The analytes on the left half; the others are on the right.
constexpr int kLeftHalfItems = 29;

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
        return {SheetHalf::Left, 1680 + 240 * (item.number - 1)};
    return {SheetHalf::Right, 960 + 240 * (item.number - kLeftHalfItems - 1)};
}

} // namespace

ResultSheet::ResultSheet()
    : m_userRow(new RecordCursor(QString::fromLatin1(schema::kPassTable), this))
{
    // This window is form Form15: tests and tools find it by that name.
    setObjectName(QStringLiteral("Form15"));
    setWindowTitle(QStringLiteral("Print"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFont(uiFont());
    setFixedSize(twSize(8430, 9000));
    centreOnFirstShow(this);
    QPalette sheet = palette();
    sheet.setColor(QPalette::Window, sheet.color(QPalette::HighlightedText));
    sheet.setColor(QPalette::Base, sheet.color(QPalette::HighlightedText));
    setPalette(sheet);
    setAutoFillBackground(true);
    auto* lines = new SheetLines(this);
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
    QLabel* name = headerLabel(this, "la1", {}, 1680, 600, 1695);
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

    // Only the user's name, age and sex: the password and the ID never reach the sheet.
    m_userRow->bind(QStringLiteral("name"), new BoundLabel(name));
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

void ResultSheet::updateMarks()
{
    for (const TestItem& item : TestCatalogue::items()) {
        const int index = item.number - 1;
        const ColourDecision decision =
            m_marksShown
                ? ColourForText(*ThresholdTable::byNumber(item.number), m_boxes.at(index)->text())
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
