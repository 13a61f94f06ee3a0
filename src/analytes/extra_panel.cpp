// SPDX-License-Identifier: GPL-3.0-or-later
#include "extra_panel.h"

#include "app/bound_controls.h"
#include "app/fonts.h"
#include "app/icons.h"
#include "app/twips.h"
#include "app/value_colours.h"
#include "store/analyte_catalogue.h"
#include "store/record_cursor.h"
#include "store/table_schema.h"
#include "store/value_text.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace talvane {

namespace {

// The added analyte whose empty box shows the value computed from CRE.
const QString kGfrCode = QStringLiteral("egfr");
const QString kCreatinineColumn = QStringLiteral("cre");

constexpr int kPanelWidth = 5400; // twips
// The narrowest the panel is made beside the main window before it rather goes over its edge: a
// caption and a value box.
constexpr int kNarrowestPanel = 2400;
constexpr int kBoxWidth = 1215;

// Whether a stored text is a value: the program stores "-" for an analyte left empty.
bool isValue(const QString& text)
{
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && trimmed != QLatin1String("-");
}

} // namespace

QList<QWidget*> ExtraPanel::widgetsOf(const Row& row)
{
    return {row.caption, row.box, row.computed, row.unit, row.range};
}

// Bound to the date column after the boxes, it hears of every record the cursor shows.
class ExtraPanel::RecordWatch : public BoundControl {
public:
    explicit RecordWatch(ExtraPanel* panel) : m_panel(panel) {}
    QString text() const override { return {}; }
    void showValue(const QString& /*value*/) override { m_panel->recordShown(); }
    bool isChanged() const override { return false; }

private:
    ExtraPanel* m_panel;
};

ExtraPanel::ExtraPanel(RecordCursor* records, QLineEdit* creatinine, QWidget* mainWindow)
    : QWidget(mainWindow,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_records(records), m_creatinine(creatinine), m_main(mainWindow),
      m_watch(new RecordWatch(this)), m_scroll(new QScrollArea(this)),
      m_rowsWidget(new QWidget(m_scroll)), m_grid(new QGridLayout(m_rowsWidget)),
      m_none(new QLabel(QStringLiteral("追加項目はありません"), this))
{
    setObjectName(QStringLiteral("ExtraPanel"));
    setWindowTitle(QStringLiteral("追加項目"));
    setAccessibleName(QStringLiteral("追加項目"));
    setWindowIcon(programIcon());
    setFont(uiFont());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(tw(60), tw(60), tw(60), tw(60));
    m_none->setObjectName(QStringLiteral("ExtraNone"));
    m_none->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_none);
    m_scroll->setObjectName(QStringLiteral("ExtraRows"));
    m_scroll->setAccessibleName(QStringLiteral("追加項目の値"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setVerticalSpacing(tw(30));
    m_grid->setAlignment(Qt::AlignTop);
    m_scroll->setWidget(m_rowsWidget);
    layout->addWidget(m_scroll);
    resize(tw(kPanelWidth), m_main->height());

    m_records->bind(QString::fromLatin1(schema::kDateColumn), m_watch);
    connect(&analytes(), &AnalyteCatalogue::changed, this, &ExtraPanel::rebuild);
    if (m_creatinine)
        connect(m_creatinine, &QLineEdit::textChanged, this, &ExtraPanel::updateComputed);
    m_main->installEventFilter(this);
    rebuild();
}

ExtraPanel::~ExtraPanel()
{
    // A cursor that stays must not call the boxes and the watch after they are gone.
    if (m_records) {
        m_records->unbind(m_watch);
        for (const Row& row : std::as_const(m_rows))
            m_records->unbind(row.binding);
    }
    delete m_watch;
}

QLineEdit* ExtraPanel::box(const QString& code) const
{
    return m_rows.value(code).box;
}

QList<QLineEdit*> ExtraPanel::boxes() const
{
    QList<QLineEdit*> list;
    for (const QString& code : m_order)
        list << m_rows.value(code).box;
    return list;
}

void ExtraPanel::rebuild()
{
    const QList<const Analyte*> shown = analytes().added(false);
    QSet<QString> wanted;
    for (const Analyte* analyte : shown)
        wanted << analyte->code;
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        dropRow(it.key(), it.value());
        it = m_rows.erase(it);
    }
    for (const Analyte* analyte : shown) {
        Row& row = m_rows[analyte->code];
        if (!row.box)
            makeRow(*analyte, &row);
        updateRow(*analyte, row);
    }
    layOutRows(shown);
    m_none->setVisible(shown.isEmpty());
    m_scroll->setVisible(!shown.isEmpty());
    updateComputed();
    if (m_coloured)
        colourBoxes();
}

void ExtraPanel::makeRow(const Analyte& analyte, Row* row)
{
    row->caption = new QLabel(m_rowsWidget);
    row->caption->setObjectName(QStringLiteral("ExtraLabel_%1").arg(analyte.code));
    row->caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->caption->setTextFormat(Qt::PlainText);
    row->box = new QLineEdit(m_rowsWidget);
    row->box->setObjectName(QStringLiteral("Extra_%1").arg(analyte.code));
    row->box->setFixedWidth(tw(kBoxWidth));
    row->box->setReadOnly(m_readOnly);
    row->caption->setBuddy(row->box);
    row->box->installEventFilter(this); // Enter moves on, as in the main window
    // A double click on the caption opens the analyte's trend chart, as in the main window.
    row->caption->installEventFilter(this);
    row->caption->setProperty("analyteCode", analyte.code);
    row->box->setProperty("analyteCode", analyte.code);
    row->computed = new QLabel(QStringLiteral("計算値"), m_rowsWidget);
    row->computed->setObjectName(QStringLiteral("ExtraComputed_%1").arg(analyte.code));
    row->computed->hide();
    row->unit = new QLabel(m_rowsWidget);
    row->unit->setObjectName(QStringLiteral("ExtraUnit_%1").arg(analyte.code));
    row->unit->setTextFormat(Qt::PlainText);
    row->range = new QLabel(m_rowsWidget);
    row->range->setObjectName(QStringLiteral("ExtraRange_%1").arg(analyte.code));
    row->range->setTextFormat(Qt::PlainText);
    row->binding = new BoundLineEdit(row->box, BoundLineEdit::Length::Value);
    if (m_records)
        m_records->bind(analyte.code, row->binding);
    if (analyte.code == kGfrCode)
        connect(row->box, &QLineEdit::textChanged, this, &ExtraPanel::updateComputed);
}

void ExtraPanel::updateRow(const Analyte& analyte, const Row& row)
{
    const AnalyteCatalogue& catalogue = analytes();
    const RangeInUse range = catalogue.rangeFor(analyte, catalogue.sex());
    row.caption->setText(analyte.caption);
    row.caption->setToolTip(analyte.name);
    row.box->setAccessibleName(analyte.caption);
    row.unit->setText(analyte.unit);
    row.range->setText(range.text);
    row.range->setToolTip(range.text.isEmpty()
                              ? QString()
                              : QStringLiteral("基準範囲（%1）").arg(range.sourceText()));
}

void ExtraPanel::dropRow(const QString& code, const Row& row)
{
    if (m_records) {
        // A value typed for an analyte that is being hidden is kept in the record's buffer and
        // stored with the record, as if its box were still there.
        if (row.binding->isChanged() && m_records->columns().contains(code))
            m_records->setField(code, row.binding->text());
        m_records->unbind(row.binding);
    }
    for (QWidget* widget : widgetsOf(row)) {
        m_grid->removeWidget(widget);
        delete widget;
    }
}

void ExtraPanel::layOutRows(const QList<const Analyte*>& shown)
{
    for (const QString& code : std::as_const(m_order)) {
        const auto found = m_rows.constFind(code);
        if (found == m_rows.constEnd())
            continue;
        for (QWidget* widget : widgetsOf(*found))
            m_grid->removeWidget(widget);
    }
    m_order.clear();
    int line = 0;
    QWidget* previous = nullptr;
    for (const Analyte* analyte : shown) {
        const Row& row = m_rows[analyte->code];
        m_grid->addWidget(row.caption, line, 0);
        m_grid->addWidget(row.box, line, 1);
        m_grid->addWidget(row.computed, line, 2);
        m_grid->addWidget(row.unit, line, 3);
        m_grid->addWidget(row.range, line, 4);
        // Tab goes down the boxes in the order shown.
        if (previous)
            setTabOrder(previous, row.box);
        previous = row.box;
        m_order << analyte->code;
        ++line;
    }
    m_grid->setColumnStretch(4, 1);
}

void ExtraPanel::updateComputed()
{
    const auto found = m_rows.constFind(kGfrCode);
    if (found == m_rows.constEnd())
        return;
    std::optional<double> gfr;
    const AnalyteCatalogue& catalogue = analytes();
    if (m_creatinine && found->box->text().isEmpty() && catalogue.age()) {
        if (const std::optional<double> cre = valueFromText(m_creatinine->text()))
            gfr = estimatedGfr(*cre, *catalogue.age(), catalogue.sex());
    }
    const QString text = gfr ? QString::number(*gfr, 'f', 1) : QString();
    found->box->setPlaceholderText(text);
    found->box->setAccessibleDescription(text.isEmpty() ? QString()
                                                        : QStringLiteral("計算値 %1").arg(text));
    found->computed->setVisible(gfr.has_value());
}

void ExtraPanel::colourBoxes()
{
    m_coloured = true;
    const AnalyteCatalogue& catalogue = analytes();
    for (const QString& code : std::as_const(m_order))
        applyRangeColour(m_rows.value(code).box, catalogue.rangeFor(code, catalogue.sex()));
}

void ExtraPanel::blackenBoxes()
{
    m_coloured = false;
    for (const Row& row : std::as_const(m_rows))
        blackenValueBox(row.box);
}

void ExtraPanel::clearBoxes()
{
    for (const Row& row : std::as_const(m_rows))
        row.box->setText(QString());
}

void ExtraPanel::setBoxesReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    for (const Row& row : std::as_const(m_rows))
        row.box->setReadOnly(readOnly);
}

void ExtraPanel::setShownByUser(bool shown)
{
    if (shown) {
        m_dismissed = false;
        show();
        raise();
        return;
    }
    m_dismissed = true;
    m_dismissedRow = m_records ? m_records->currentRowId() : std::nullopt;
    hide();
}

bool ExtraPanel::recordHasAddedValue() const
{
    if (!m_records)
        return false;
    return std::ranges::any_of(
        m_order, [this](const QString& code) { return isValue(m_records->currentValue(code)); });
}

void ExtraPanel::recordShown()
{
    if (isVisible() || !m_main->isVisible() || !recordHasAddedValue())
        return;
    if (m_dismissed && m_records->currentRowId() == m_dismissedRow)
        return; // closed by the user for this record
    m_dismissed = false;
    show();
    raise(); // above the main window it belongs to, when that was mapped after it
}

void ExtraPanel::placeBesideMain()
{
    const QRect main = m_main->frameGeometry();
    const QScreen* screen = m_main->screen();
    const QRect room = screen ? screen->availableGeometry() : main;
    // The frame around the panel, as the window system adds it (none before the first show).
    const int frame = frameGeometry().width() - width();
    const int wanted = tw(kPanelWidth);
    const int right = room.right() - main.right();
    const int left = main.left() - room.left();
    int width = wanted;
    int x = main.right() + 1;
    if (right < wanted + frame && left >= wanted + frame) {
        x = main.left() - wanted - frame;
    } else if (right < wanted + frame) {
        // Room for the whole panel on neither side (a small or highly scaled screen): it takes
        // the larger side, narrower and scrolling sideways, as long as that leaves it of use;
        // otherwise it stays whole on the screen, over the main window's edge.
        const int side = std::max(left, right) - frame;
        if (side >= tw(kNarrowestPanel)) {
            width = side;
            x = right >= left ? main.right() + 1 : room.left();
        } else {
            x = std::max(room.left(), room.right() + 1 - wanted - frame);
        }
    }
    move(x, main.top());
    resize(width, m_main->height());
}

bool ExtraPanel::eventFilter(QObject* watched, QEvent* event)
{
    const QString code = watched->property("analyteCode").toString();
    if (!code.isEmpty() && event->type() == QEvent::FocusIn)
        emit analyteFocused(code);
    if (!code.isEmpty() && event->type() == QEvent::MouseButtonDblClick &&
        qobject_cast<QLabel*>(watched)) {
        emit trendRequested(code);
        return true;
    }
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
        const auto* key = dynamic_cast<const QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            focusNextChild();
            return true;
        }
    }
    // The panel follows the main window, and goes when it goes.
    if (watched == m_main) {
        if (event->type() == QEvent::Move && isVisible())
            placeBesideMain();
        else if (event->type() == QEvent::Show)
            recordShown();
        else if (event->type() == QEvent::Hide && !event->spontaneous())
            hide();
    }
    return QWidget::eventFilter(watched, event);
}

void ExtraPanel::showEvent(QShowEvent* event)
{
    placeBesideMain();
    QWidget::showEvent(event);
    emit shownChanged(true);
}

void ExtraPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit shownChanged(false);
}

void ExtraPanel::closeEvent(QCloseEvent* event)
{
    // The close box hides the panel for the record shown; the boxes and their bindings stay.
    event->ignore();
    setShownByUser(false);
}

} // namespace talvane
