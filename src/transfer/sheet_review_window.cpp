// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheet_review_window.h"

#include "csv_import.h"
#include "data_actions.h"

#include "app/message_box.h"
#include "app/value_colours.h"
#include "store/analyte_catalogue.h"
#include "store/record_cursor.h"
#include "store/shipped_analytes.h"
#include "store/table_schema.h"
#include "store/value_text.h"

#include <QComboBox>
#include <QEvent>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace talvane::transfer {

namespace {

const QString kTitle = QStringLiteral("結果票の読み込み");
// Appended to the caption of a shipped analyte the database has not added, in the table, in the
// analyte list and in the note under the table.
const QString kMissingMark = QStringLiteral("（未登録）");
const QString kSure = QStringLiteral("確か");
const QString kUnsure = QStringLiteral("要確認");
// The item data of a frame on the page that holds its row.
constexpr int kFrameRow = 0;
// Unselected frames are drawn in kFrameColour and the selected one in kSelectedFrameColour;
// frameStandsOut tells them apart by this colour alone, so the two must stay different.
const QColor kFrameColour(0, 90, 200);
const QColor kSelectedFrameColour(230, 80, 0);

// The caption an analyte code shows in the table: a shipped analyte the database lacks marked.
QString analyteCaption(const QString& code)
{
    // The catalogue is asked first, so an added analyte shows its own caption; a code known to
    // neither is shown as it is.
    if (const Analyte* analyte = analytes().byCode(code))
        return analyte->caption;
    if (const ShippedAnalyte* shipped = ShippedAnalytes::byCode(code))
        return shipped->captionText() + kMissingMark;
    return code;
}

// True for a code that is shipped with the program but not yet in the catalogue; such analytes are
// added when their record is stored.
bool isMissingShipped(const QString& code)
{
    return !analytes().byCode(code) && ShippedAnalytes::byCode(code);
}

// A background for rows the reader is unsure of: the palette's base tinted amber, as much as
// keeps 4.5:1 contrast with the palette's text.
QColor unsureBackground(const QPalette& palette)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    const QColor amber(255, 176, 0);
    // Tries 45%, 40% and so on down to 5% of amber, taking the strongest tint that passes. With a
    // white base, 45% gives green 255 + (176 - 255) * 45 / 100 = 220 and blue 255 - 114 = 141, so
    // (255, 220, 141) if that contrasts enough with the text; if no step does, the plain base is
    // used.
    for (int percent = 45; percent > 0; percent -= 5) {
        const auto mix = [percent](int from, int to) { return from + (to - from) * percent / 100; };
        const QColor tinted(mix(base.red(), amber.red()), mix(base.green(), amber.green()),
                            mix(base.blue(), amber.blue()));
        if (contrastRatio(tinted, text) >= 4.5)
            return tinted;
    }
    return base;
}

// The limits of a printed range in the program's form ("3.3 - 8.6", "- 5.0", "4.0 -"; "～" also
// separates), full-width digits read as ASCII. False when the text is none of these.
bool rangeLimits(const QString& text, QString* low, QString* high)
{
    // The two-sided form allows a sign on each limit and no space around the separator, so
    // "3.3-8.6" and "-1 ~ 2" both match.
    static const QRegularExpression both(
        QStringLiteral(R"(^([-+]?\d+(?:\.\d+)?)\s*[-～~〜]\s*([-+]?\d+(?:\.\d+)?)$)"));
    // The one-sided forms need space between the mark and the number, so "- 5.0" is an upper limit
    // and "4.0 -" a lower one, while "-5.0" matches none of the three and the function returns
    // false.
    static const QRegularExpression upper(QStringLiteral(R"(^[-～~〜]\s+(\d+(?:\.\d+)?)$)"));
    static const QRegularExpression lower(QStringLiteral(R"(^([-+]?\d+(?:\.\d+)?)\s+[-～~〜]$)"));
    const QString ascii = asciiNumberText(text).trimmed();
    if (const QRegularExpressionMatch match = both.match(ascii); match.hasMatch()) {
        *low = match.captured(1);
        *high = match.captured(2);
    } else if (const QRegularExpressionMatch match = upper.match(ascii); match.hasMatch()) {
        *low = QString();
        *high = match.captured(1);
    } else if (const QRegularExpressionMatch match = lower.match(ascii); match.hasMatch()) {
        *low = match.captured(1);
        *high = QString();
    } else {
        return false;
    }
    return true;
}

// A printed range as one range for everybody.
OwnRange printedRange(const QString& low, const QString& high)
{
    // Only the limits are set; everything else stays as a default-made OwnRange holds it.
    OwnRange range;
    range.limits = RangeLimits{low, high};
    return range;
}

// "3.3 - 8.6", "- 5.0", "4.0 -".
QString rangeOf(const QString& low, const QString& high)
{
    // Writes limits in the forms rangeLimits reads, so a one-sided range keeps the space that
    // tells its mark from a sign.
    if (low.isEmpty())
        return QStringLiteral("- ") + high;
    if (high.isEmpty())
        return low + QStringLiteral(" -");
    return low + QStringLiteral(" - ") + high;
}

// The analyte of a row, chosen from the catalogue's analytes and the shipped ones not added yet.
class AnalyteDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The list holds every catalogue analyte, then each shipped analyte not yet added, marked;
    // each entry's data is the analyte code, which setEditorData and setModelData match on.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                          const QModelIndex& /*index*/) const override
    {
        auto* choice = new QComboBox(parent);
        choice->setObjectName(QStringLiteral("AnalyteChoice"));
        choice->setAccessibleName(QStringLiteral("項目"));
        for (const Analyte& analyte : analytes().all())
            choice->addItem(analyte.caption, analyte.code);
        for (const ShippedAnalyte& shipped : ShippedAnalytes::items()) {
            if (!analytes().byCode(shipped.codeName()))
                choice->addItem(shipped.captionText() + kMissingMark, shipped.codeName());
        }
        // createEditor is const, but the delegate's commitData and closeEditor signals are emitted
        // from the combo box's handler, which needs a non-const object.
        auto* self =
            const_cast<AnalyteDelegate*>(this); // NOLINT(cppcoreguidelines-pro-type-const-cast)
        // A pick commits the code and closes the editor at once, so the choice takes effect
        // without leaving the cell.
        connect(choice, &QComboBox::activated, self, [self, choice] {
            emit self->commitData(choice);
            emit self->closeEditor(choice);
        });
        return choice;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* choice = qobject_cast<QComboBox*>(editor))
            choice->setCurrentIndex(choice->findData(index.data(SheetReviewWindow::kCodeRole)));
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override
    {
        // Only the code is written, and only when something is chosen; the caption in the cell
        // follows through the itemChanged handler set up in fillTable.
        if (auto* choice = qobject_cast<QComboBox*>(editor); choice && choice->currentIndex() >= 0)
            model->setData(index, choice->currentData(), SheetReviewWindow::kCodeRole);
    }
};

// Takes back the analytes added for a record that was not stored: they hold no value.
void removeAnalytes(const QStringList& codes, QString* message)
{
    // Every code is tried even after a failure; each one that stays adds a line to the message,
    // and removals that work say nothing.
    for (const QString& code : codes) {
        QString error;
        if (!analytes().remove(code, &error))
            *message += QStringLiteral("\n追加した項目「%1」は残っています（%2）。")
                            .arg(analyteCaption(code), error);
    }
}

} // namespace

SheetReviewWindow::SheetReviewWindow(reading::SheetReading reading, QWidget* parent)
    : QDialog(parent), m_reading(std::move(reading))
{
    setObjectName(QStringLiteral("SheetReview")); // tests and tools find the window by this name
    setWindowTitle(kTitle);
    setModal(true);
    // Both sides are built before fillTable and showPage, which fill the table and scene they
    // create.
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("SheetSplitter"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(buildPageSide());
    splitter->addWidget(buildReviewSide());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    fillTable();
    showPage(m_reading.pages.isEmpty() ? -1 : 0);
    resize(1200, 760);
    splitter->setSizes({560, 640});
}

QWidget* SheetReviewWindow::buildPageSide()
{
    auto* side = new QWidget(this);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* pageRow = new QHBoxLayout;
    auto* pageLabel = new QLabel(QStringLiteral("ページ"), side);
    m_pages = new QComboBox(side);
    m_pages->setObjectName(QStringLiteral("SheetPages"));
    m_pages->setAccessibleName(QStringLiteral("ページ"));
    pageLabel->setBuddy(m_pages);
    // The page chooser is hidden unless there are at least two pages; a single page is shown by
    // the constructor.
    const auto count = m_reading.pages.size();
    for (qsizetype page = 0; page < count; ++page)
        m_pages->addItem(QStringLiteral("%1 / %2").arg(page + 1).arg(count));
    pageRow->addWidget(pageLabel);
    pageRow->addWidget(m_pages);
    pageRow->addStretch();
    layout->addLayout(pageRow);
    pageLabel->setVisible(count > 1);
    m_pages->setVisible(count > 1);
    // showPage sets this index itself under a signal blocker; the check also keeps the page
    // already shown from being drawn again.
    connect(m_pages, &QComboBox::currentIndexChanged, this, [this](int page) {
        if (page != m_shownPage)
            showPage(page);
    });

    m_scene = new QGraphicsScene(this);
    m_pageView = new QGraphicsView(m_scene, side);
    m_pageView->setObjectName(QStringLiteral("SheetPage"));
    m_pageView->setAccessibleName(QStringLiteral("結果票"));
    m_pageView->setMinimumWidth(160);
    // The page fills the view's width; a scroll bar always there keeps that width steady.
    m_pageView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pageView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport's events come to eventFilter: a resize fits the page again and a click on a
    // frame selects its row.
    m_pageView->viewport()->installEventFilter(this);
    layout->addWidget(m_pageView, 1);
    return side;
}

QWidget* SheetReviewWindow::buildReviewSide()
{
    auto* side = new QWidget(this);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* dateGroup = new QGroupBox(QStringLiteral("検査日"), side);
    auto* dateRow = new QHBoxLayout(dateGroup);
    auto* dateLabel = new QLabel(QStringLiteral("検査日"), dateGroup);
    m_date = new QLineEdit(dateGroup);
    m_date->setObjectName(QStringLiteral("SheetDate"));
    m_date->setAccessibleName(QStringLiteral("検査日"));
    m_date->setPlaceholderText(QStringLiteral("yyyy/MM/dd"));
    m_date->setMaxLength(static_cast<int>(kMaxValueLength));
    dateLabel->setBuddy(m_date);
    if (m_reading.date.isValid())
        m_date->setText(m_reading.date.toString(QStringLiteral("yyyy/MM/dd")));
    dateRow->addWidget(dateLabel);
    dateRow->addWidget(m_date, 1);
    // The date is marked when the reader was unsure of it or found none; the reason goes to the
    // label's tooltip, the field's tooltip and its accessible description, and the field gets the
    // tinted background.
    if (m_reading.dateUnsure || !m_reading.date.isValid()) {
        const QString reason =
            m_reading.date.isValid()
                ? QStringLiteral("検査日の読み取りが不確かです。確かめてください。")
                : QStringLiteral("検査日が見つかりませんでした。入力してください。");
        auto* mark = new QLabel(kUnsure, dateGroup);
        mark->setObjectName(QStringLiteral("SheetDateUnsure"));
        mark->setToolTip(reason);
        dateRow->addWidget(mark);
        QPalette palette = m_date->palette();
        palette.setColor(QPalette::Base, unsureBackground(palette));
        m_date->setPalette(palette);
        m_date->setToolTip(reason);
        m_date->setAccessibleDescription(reason);
    }
    layout->addWidget(dateGroup);

    // One row for each read value, in the same order: row numbers double as indexes into
    // m_reading.values in collectRow, showPage and showFrameOfRow, and no code here adds or
    // removes rows.
    m_table = new QTableWidget(static_cast<int>(m_reading.values.size()), 5, side);
    m_table->setObjectName(QStringLiteral("SheetValues"));
    m_table->setAccessibleName(QStringLiteral("読み取った値"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("項目"), QStringLiteral("読み取った値"),
                                        QStringLiteral("単位"), QStringLiteral("結果票の基準値"),
                                        QStringLiteral("確かさ")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setItemDelegateForColumn(AnalyteColumn, new AnalyteDelegate(m_table));
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table, 1);

    // Shown only while some row holds a shipped analyte the database lacks; updateAnalyteText
    // keeps its visibility.
    m_missingNote =
        new QLabel(QStringLiteral("「%1」の項目は、チェックを付けると項目に追加して値を取り込み、"
                                  "チェックを外すと取り込みません。")
                       .arg(kMissingMark),
                   side);
    m_missingNote->setObjectName(QStringLiteral("MissingNote"));
    m_missingNote->setWordWrap(true);
    layout->addWidget(m_missingNote);

    auto* buttons = new QHBoxLayout;
    auto* addButton = new QPushButton(QStringLiteral("この内容で追加"), side);
    addButton->setObjectName(QStringLiteral("AcceptButton"));
    addButton->setAccessibleName(addButton->text());
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), side);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setAccessibleName(cancel->text());
    buttons->addStretch();
    buttons->addWidget(addButton);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // The window closes as accepted only when addRecord stored the record; addRecord itself
    // rejects it when the user declines a duplicate.
    connect(addButton, &QPushButton::clicked, this, [this] {
        if (addRecord())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    return side;
}

void SheetReviewWindow::fillTable()
{
    m_filling = true;
    for (int row = 0; row < m_reading.values.size(); ++row)
        fillRow(row, m_reading.values.at(row));
    m_filling = false;
    // Captions are set only after every row has its items, because updateAnalyteText reads the
    // analyte item of each row to decide on the note, and an unfilled row has none.
    for (int row = 0; row < m_reading.values.size(); ++row)
        updateAnalyteText(row);
    m_table->resizeColumnsToContents();
    // The handler also runs when a check box is toggled or when updateAnalyteText changes the
    // text; that method compares the text first, so it does not set it again and call itself over
    // and over.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!m_filling && item->column() == AnalyteColumn)
            updateAnalyteText(item->row());
    });
    // Only the new current row is taken; it is -1 when no cell is current, which leaves no frame
    // selected.
    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row) {
        m_selectedRow = row;
        showFrameOfRow();
    });
}

void SheetReviewWindow::fillRow(int row, const reading::ReadValue& value)
{
    // The analyte cell keeps the code under kCodeRole, and its check box decides whether the row
    // is taken; every row starts checked.
    auto* analyte = new QTableWidgetItem;
    analyte->setData(kCodeRole, value.code);
    analyte->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable |
                      Qt::ItemIsUserCheckable);
    analyte->setCheckState(Qt::Checked);
    if (!value.printedName.isEmpty())
        analyte->setToolTip(QStringLiteral("結果票の表記: %1").arg(value.printedName));
    m_table->setItem(row, AnalyteColumn, analyte);
    m_table->setItem(row, ValueColumn, new QTableWidgetItem(value.value));
    m_table->setItem(row, UnitColumn, new QTableWidgetItem(value.unit));
    m_table->setItem(row, RangeColumn, new QTableWidgetItem(value.rangeText));
    auto* certainty = new QTableWidgetItem(kSure);
    certainty->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    m_table->setItem(row, CertaintyColumn, certainty);
    if (value.unsure)
        markUnsure(row,
                   value.reason.isEmpty() ? QStringLiteral("読み取りが不確かです") : value.reason);
}

// Unsure rows are told by their colour and by "要確認", the reason in the tooltip and in what a
// screen reader says of the cell.
void SheetReviewWindow::markUnsure(int row, const QString& reason)
{
    const QColor background = unsureBackground(m_table->palette());
    const QString tip = QStringLiteral("要確認: %1").arg(reason);
    for (int column = 0; column < m_table->columnCount(); ++column) {
        QTableWidgetItem* item = m_table->item(row, column);
        item->setBackground(background);
        item->setForeground(m_table->palette().color(QPalette::Text));
        // The analyte cell keeps its tooltip with the printed name when it has one; every other
        // cell gets the reason.
        if (column != AnalyteColumn || item->toolTip().isEmpty())
            item->setToolTip(tip);
    }
    QTableWidgetItem* certainty = m_table->item(row, CertaintyColumn);
    certainty->setText(kUnsure);
    certainty->setData(Qt::AccessibleDescriptionRole, reason);
}

void SheetReviewWindow::updateAnalyteText(int row)
{
    QTableWidgetItem* item = m_table->item(row, AnalyteColumn);
    const QString caption = analyteCaption(item->data(kCodeRole).toString());
    if (item->text() != caption)
        item->setText(caption);
    // The note is needed if any row, not just this one, names a missing shipped analyte; the scan
    // stops at the first.
    bool anyMissing = false;
    for (int other = 0; other < m_table->rowCount() && !anyMissing; ++other)
        anyMissing =
            isMissingShipped(m_table->item(other, AnalyteColumn)->data(kCodeRole).toString());
    m_missingNote->setVisible(anyMissing);
}

void SheetReviewWindow::showPage(int page)
{
    // Clearing the scene deletes the frame items, so m_frames, which points at them, is emptied
    // with it; m_shownPage is set even for a page out of range, which makes fitPage do nothing.
    m_scene->clear();
    m_frames.clear();
    m_shownPage = page;
    if (page < 0 || page >= m_reading.pages.size())
        return;
    {
        const QSignalBlocker quiet(m_pages);
        m_pages->setCurrentIndex(page);
    }
    const QImage& image = m_reading.pages.at(page);
    m_scene->addPixmap(QPixmap::fromImage(image));
    // The pixmap sits at the origin and the scene is exactly the image, so the reader's boxes are
    // drawn straight onto it in the image's coordinates.
    m_scene->setSceneRect(QRectF(QPointF(0, 0), image.size()));
    for (int row = 0; row < m_reading.values.size(); ++row) {
        const reading::ReadValue& value = m_reading.values.at(row);
        if (value.page != page || value.valueBox.isEmpty())
            continue;
        // Each frame is 3 pixels larger on every side than the value's box and carries its row
        // under kFrameRow, which a click reads back; rows with no box get no frame.
        QGraphicsRectItem* frame = m_scene->addRect(value.valueBox.adjusted(-3, -3, 3, 3));
        frame->setData(kFrameRow, row);
        frame->setToolTip(analyteCaption(value.code));
        m_frames.insert(row, frame);
    }
    // The date gets a dashed frame without kFrameRow data, so clicking it selects nothing.
    if (m_reading.datePage == page && !m_reading.dateBox.isEmpty()) {
        QPen pen(kFrameColour, 2, Qt::DashLine);
        pen.setCosmetic(true);
        m_scene->addRect(m_reading.dateBox.adjusted(-3, -3, 3, 3), pen);
    }
    styleFrames();
    fitPage();
}

// The part of the page with the rows read fills the view's width, so that their values can be
// read; the whole page where nothing was found on it.
void SheetReviewWindow::fitPage()
{
    const int width = m_pageView->viewport()->width();
    if (m_shownPage < 0 || width <= 0)
        return;
    // The area fitted is the union of the row and value boxes of this page's values, plus the date
    // box when the date is on this page, padded by 40 and kept within the page.
    QRectF shown;
    for (const reading::ReadValue& value : std::as_const(m_reading.values)) {
        if (value.page == m_shownPage)
            shown |= value.rowBox | value.valueBox;
    }
    if (m_reading.datePage == m_shownPage)
        shown |= m_reading.dateBox;
    const QRectF page = m_scene->sceneRect();
    shown = shown.isEmpty() ? page : shown.adjusted(-40, -40, 40, 40) & page;
    if (shown.width() <= 0)
        return;
    // A viewport 500 wide and an area 1000 wide give scale 0.5; the view is then centred at the
    // area's top plus viewport height / 0.5 / 2, which puts the top of the area at the top of the
    // view.
    const double scale = width / shown.width();
    m_pageView->setTransform(QTransform::fromScale(scale, scale));
    m_pageView->centerOn(shown.center().x(),
                         shown.top() + m_pageView->viewport()->height() / scale / 2);
    // The selected row's frame, if it is on this page, is then scrolled into view with margins of
    // 20 and 40.
    if (QGraphicsRectItem* frame = frameOf(m_selectedRow))
        m_pageView->ensureVisible(frame, 20, 40);
}

bool SheetReviewWindow::frameStandsOut(int row) const
{
    const QGraphicsRectItem* frame = frameOf(row);
    return frame && frame->pen().color() == kSelectedFrameColour;
}

void SheetReviewWindow::showFrameOfRow()
{
    // A row whose value is on another page switches to it, and showPage then styles and fits the
    // frames; a row with no valid page, or on the page shown, only restyles.
    if (m_selectedRow >= 0 && m_selectedRow < m_reading.values.size()) {
        const int page = m_reading.values.at(m_selectedRow).page;
        if (page >= 0 && page < m_reading.pages.size() && page != m_shownPage) {
            showPage(page);
            return;
        }
    }
    styleFrames();
}

void SheetReviewWindow::styleFrames()
{
    for (auto it = m_frames.cbegin(); it != m_frames.cend(); ++it) {
        const bool selected = it.key() == m_selectedRow;
        // Cosmetic pens keep their width in screen pixels whatever the scale; the selected frame
        // is thicker, filled in translucent orange and raised above the others.
        QPen pen(selected ? kSelectedFrameColour : kFrameColour, selected ? 3 : 1.5);
        pen.setCosmetic(true);
        it.value()->setPen(pen);
        it.value()->setBrush(selected ? QColor(255, 140, 0, 50) : QColor(Qt::transparent));
        it.value()->setZValue(selected ? 1 : 0);
    }
    if (QGraphicsRectItem* frame = frameOf(m_selectedRow))
        m_pageView->ensureVisible(frame, 20, 40);
}

void SheetReviewWindow::selectRowOfFrame(int row)
{
    // Making the value cell current sends currentCellChanged, whose handler records the row and
    // shows its frame.
    m_table->setCurrentCell(row, ValueColumn);
    m_table->scrollToItem(m_table->item(row, ValueColumn));
}

bool SheetReviewWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pageView->viewport()) {
        if (event->type() == QEvent::Resize)
            fitPage();
        const auto* press = dynamic_cast<const QMouseEvent*>(event);
        if (press && event->type() == QEvent::MouseButtonPress) {
            // items returns what lies under the point topmost first, so where frames overlap the
            // raised selected one wins; the page picture carries no kFrameRow data and is passed
            // over, and a click on no frame goes on to the view.
            for (QGraphicsItem* item : m_pageView->items(press->position().toPoint())) {
                if (item->data(kFrameRow).isValid()) {
                    selectRowOfFrame(item->data(kFrameRow).toInt());
                    return true;
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The steps run in order: check the input, ask about a duplicate, add missing shipped analytes,
// store the record, then offer the printed ranges. Analytes are added before storing because their
// codes are the columns the record sets, and if storing fails they are taken back. On false the
// handler does not accept.
bool SheetReviewWindow::addRecord()
{
    Record record;
    if (const QString problem = collect(&record); !problem.isEmpty()) {
        showMessage(this, problem + QStringLiteral("\n記録は追加していません。"), kTitle);
        return false;
    }
    bool close = false;
    if (!sameRecordAllowed(record, &close)) {
        // Only the answer not to load this record closes the window, as rejected.
        if (close)
            reject();
        return false;
    }
    QStringList added;
    if (!addMissingAnalytes(record, &added))
        return false;
    QString error;
    if (!insertRecord(record, &error)) {
        QString message = QStringLiteral("記録を追加できませんでした。\n%1").arg(error);
        removeAnalytes(added, &message);
        showMessage(this, message, kTitle);
        return false;
    }
    offerRanges(record);
    return true;
}

QString SheetReviewWindow::collect(Record* record) const
{
    // Full-width digits are made ASCII, then yyyy/MM/dd is tried and yyyy/M/d after it; "2025/1/3"
    // fails the first, passes the second and is stored as "2025/01/03".
    const QString dateText = asciiNumberText(m_date->text()).trimmed();
    QDate date = QDate::fromString(dateText, QStringLiteral("yyyy/MM/dd"));
    if (!date.isValid())
        date = QDate::fromString(dateText, QStringLiteral("yyyy/M/d"));
    if (!date.isValid())
        return QStringLiteral("検査日「%1」は正しい日付ではありません。\n"
                              "yyyy/MM/dd の形（例: 2025/10/03）で、暦にある日を入力してください。")
            .arg(excerpt(m_date->text()));
    record->date = date.toString(QStringLiteral("yyyy/MM/dd"));
    // Maps each code to the first checked row naming it, so a second checked row with the same
    // analyte is refused with both rows counted from 1.
    QHash<QString, int> rowOf;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        // Unchecked rows are skipped before any check, so their contents never stop the record.
        if (m_table->item(row, AnalyteColumn)->checkState() != Qt::Checked)
            continue;
        TakenValue taken;
        if (QString problem = collectRow(row, &taken); !problem.isEmpty())
            return problem;
        if (rowOf.contains(taken.code))
            return QStringLiteral("「%1」が %2 行目と %3 行目の二つにあります。\n"
                                  "どちらかの項目を選び直すか、チェックを外してください。")
                .arg(taken.caption)
                .arg(rowOf.value(taken.code) + 1)
                .arg(row + 1);
        rowOf.insert(taken.code, row);
        record->values << taken;
    }
    if (record->values.isEmpty())
        return QStringLiteral("取り込む値がありません。取り込む行にチェックを付けてください。");
    return {};
}

QString SheetReviewWindow::collectRow(int row, TakenValue* taken) const
{
    taken->code = m_table->item(row, AnalyteColumn)->data(kCodeRole).toString();
    const Analyte* known = analytes().byCode(taken->code);
    // A code is missing when it is shipped but not in the catalogue; one that is neither cannot be
    // stored.
    const ShippedAnalyte* shipped = known ? nullptr : ShippedAnalytes::byCode(taken->code);
    if (!known && !shipped)
        return QStringLiteral("%1 行目の項目はこのプログラムの項目ではありません。"
                              "項目を選び直すか、チェックを外してください。")
            .arg(row + 1);
    taken->caption = known ? known->caption : shipped->captionText();
    taken->missing = !known;
    taken->value = m_table->item(row, ValueColumn)->text().trimmed();
    if (taken->value.isEmpty())
        return QStringLiteral("「%1」の値が空です。値を入力するか、チェックを外してください。")
            .arg(taken->caption);
    if (taken->value.size() > kMaxValueLength)
        return QStringLiteral("「%1」の値が長すぎます（%2 文字まで）。")
            .arg(taken->caption)
            .arg(kMaxValueLength);
    taken->rangeText = m_table->item(row, RangeColumn)->text().trimmed();
    const reading::ReadValue& read = m_reading.values.at(row);
    // An unedited range keeps the limits the reader took from the page; an edited one is read
    // again with rangeLimits and checked by the catalogue's rule; an emptied one leaves both
    // limits empty, which offerRanges passes over.
    if (taken->rangeText == read.rangeText.trimmed()) {
        taken->rangeLow = read.rangeLow;
        taken->rangeHigh = read.rangeHigh;
    } else if (!taken->rangeText.isEmpty()) {
        if (!rangeLimits(taken->rangeText, &taken->rangeLow, &taken->rangeHigh))
            return QStringLiteral("「%1」の結果票の基準値「%2」を読み取れません。\n"
                                  "「3.3 - 8.6」「- 5.0」「4.0 -」の形で入力してください。")
                .arg(taken->caption, excerpt(taken->rangeText));
        const QString problem =
            AnalyteCatalogue::problemWith(printedRange(taken->rangeLow, taken->rangeHigh));
        if (!problem.isEmpty())
            return QStringLiteral("「%1」の結果票の基準値: %2").arg(taken->caption, problem);
    }
    return {};
}

bool SheetReviewWindow::sameRecordAllowed(const Record& record, bool* close)
{
    const QStringList& columns = analytes().columns();
    // values is laid out like columns, with the date in its first place and an empty string for
    // each analyte not taken.
    QStringList values(columns.size());
    values[0] = record.date;
    for (const TakenValue& taken : record.values) {
        const auto column = columns.indexOf(taken.code);
        // No stored record holds a value of an analyte the database has not added.
        if (column < 0)
            return true;
        values[column] = taken.value;
    }
    bool found = false;
    QString error;
    // A failed lookup stores nothing and leaves close false, so the window stays open.
    if (!findStoredRecord(databasePath(), columns, values, &found, &error)) {
        showMessage(this, error + QStringLiteral("\n記録は追加していません。"), kTitle);
        return false;
    }
    if (!found)
        return true;
    // 0 closes the window without storing, 1 goes on to store the record, and any other answer
    // returns false with the window open.
    const int choice = askChoice(
        this,
        QStringLiteral("%1 の記録で、同じ日付で同じ値のものがすでにあります。\n"
                       "この記録も読み込みますか？")
            .arg(record.date),
        kTitle,
        {QStringLiteral("読み込まない"), QStringLiteral("読み込む"), QStringLiteral("中止")});
    *close = choice == 0;
    return choice == 1;
}

bool SheetReviewWindow::addMissingAnalytes(const Record& record, QStringList* added)
{
    for (const TakenValue& taken : record.values) {
        if (!taken.missing)
            continue;
        const ShippedAnalyte* shipped = ShippedAnalytes::byCode(taken.code);
        QString error;
        if (!analytes().add(NewAnalyte{shipped->codeName(), shipped->captionText(),
                                       shipped->nameText(), shipped->unitText(), shipped->decimals},
                            &error)) {
            QString message =
                QStringLiteral("項目「%1」を追加できませんでした。\n%2").arg(taken.caption, error);
            // Analytes added earlier in this loop are taken back before the error is shown.
            removeAnalytes(*added, &message);
            showMessage(this, message + QStringLiteral("\n記録は追加していません。"), kTitle);
            return false;
        }
        *added << shipped->codeName();
    }
    return true;
}

bool SheetReviewWindow::insertRecord(const Record& record, QString* error)
{
    // The normal way of the main window: a new row of the cursor, its columns set, one insert.
    RecordCursor cursor(QString::fromLatin1(schema::kBloodTable));
    if (!cursor.open()) {
        *error = cursor.openError();
        return false;
    }
    // Once a step fails, set stays false and the later setField calls are skipped, so the error
    // read is that of the first failing step.
    bool set =
        cursor.addNew() && cursor.setField(QString::fromLatin1(schema::kDateColumn), record.date);
    for (const TakenValue& taken : record.values)
        set = set && cursor.setField(taken.code, taken.value);
    if (!set || !cursor.update()) {
        *error = cursor.lastErrorText();
        return false;
    }
    m_addedRowId = cursor.lastAddedRowId();
    cursor.close();
    return true;
}

void SheetReviewWindow::offerRanges(const Record& record)
{
    QStringList lines;
    QList<TakenValue> offered;
    for (const TakenValue& taken : record.values) {
        // A range is offered only when the sheet printed a limit, each printed limit is a number,
        // and the limits differ from those in use for the catalogue's sex; "3.3 - 8.6" against 3.3
        // and 8.6 in use is passed over.
        if (taken.rangeLow.isEmpty() && taken.rangeHigh.isEmpty())
            continue;
        const std::optional<double> low = valueFromText(taken.rangeLow);
        const std::optional<double> high = valueFromText(taken.rangeHigh);
        if ((!taken.rangeLow.isEmpty() && !low) || (!taken.rangeHigh.isEmpty() && !high))
            continue; // no numbers: nothing to judge values by
        const RangeInUse inUse = analytes().rangeFor(taken.code, analytes().sex());
        if (inUse.low == low && inUse.high == high)
            continue;
        lines << taken.caption + u' ' + rangeOf(taken.rangeLow, taken.rangeHigh);
        offered << taken;
    }
    // All differing ranges go into one question, and they are set only when the user answers OK.
    if (offered.isEmpty() ||
        showMessage(this,
                    QStringLiteral("次の項目は、結果票の基準値が今使っている基準範囲と違います。\n"
                                   "%1\nこれらを検査機関の基準範囲として使いますか？")
                        .arg(lines.join(u'\n')),
                    kTitle, MessageButtons::OkCancel) != MessageAnswer::Ok)
        return;
    QStringList failed;
    // Each range is set on its own; those that fail are gathered into one message, and the stored
    // record stays.
    for (const TakenValue& taken : std::as_const(offered)) {
        QString error;
        if (!analytes().setOwnRange(taken.code, printedRange(taken.rangeLow, taken.rangeHigh),
                                    &error))
            failed << QStringLiteral("%1: %2").arg(taken.caption, error);
    }
    if (!failed.isEmpty())
        showMessage(this,
                    QStringLiteral("基準範囲を変えられませんでした（記録は追加してあります）。\n%1")
                        .arg(failed.join(u'\n')),
                    kTitle);
}

} // namespace talvane::transfer
