// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_record_window.h"

#include "credits_window.h"
#include "date_window.h"
#include "exit_question.h"
#include "help_window.h"
#include "version_window.h"

#include "analytes/analytes_window.h"
#include "analytes/extra_panel.h"
#include "app/bound_controls.h"
#include "app/cursor_lifecycle.h"
#include "app/fonts.h"
#include "app/icons.h"
#include "app/message_box.h"
#include "app/navigation_bar.h"
#include "app/tool_window.h"
#include "app/twips.h"
#include "app/value_colours.h"
#include "printing/colour_legend.h"
#include "printing/print_panel.h"
#include "printing/result_sheet.h"
#include "store/analyte_catalogue.h"
#include "store/clock.h"
#include "store/table_schema.h"
#include "store/test_catalogue.h"
#include "transfer/data_actions.h"
#include "transfer/sheet_import.h"
#include "trends/trend_window.h"
#include "views/item_list.h"
#include "views/record_grid.h"
#include "views/review_list.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <array>

namespace talvane {

namespace {

// Layout of the client area, in twips.
constexpr int kClientWidth = 8325;
constexpr int kClientHeight = 8130;
constexpr int kToolbarHeight = 855;
constexpr int kStatusBarHeight = 375;

// Positions in the client area are given from its top; the central widget starts below the
// toolbar.
QRect centralRect(int left, int top, int width, int height)
{
    return twRect(left, top - kToolbarHeight, width, height);
}

struct OptionEntry {
    ViewChoice choice;
    const char* name;
    const char* caption;
    int left;
    int width;
};

// Left to right; the numbering of the names is the program's, not the screen order.
constexpr auto kOptions = std::to_array<OptionEntry>({
    {ViewChoice::History, "Option1", "すべてを表示", 120, 1335},
    {ViewChoice::CoreValues, "Option2", "基本を表示", 1560, 1215},
    {ViewChoice::RedCells, "Option3", "BCCの表示", 2880, 1215},
    {ViewChoice::Differential, "Option5", "ANAの表示", 4200, 1215},
    {ViewChoice::Liver, "Option4", "肝臓の表示", 5520, 1335},
    {ViewChoice::Grid, "Option6", "全登録表示", 6840, 1215},
});

QString fromTable(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// "追加 (Ctrl+N)": a tooltip that names the command's shortcut.
QString withShortcut(const QString& tip, const QAction* action)
{
    return QStringLiteral("%1 (%2)").arg(tip,
                                         action->shortcut().toString(QKeySequence::NativeText));
}

// Value box column of analyte box number N: left, width and top of the box.
QRect valueBoxRect(int boxNumber)
{
    if (boxNumber <= 21)
        return twRect(1080, 360 + 240 * (boxNumber - 2), 1335, 270);
    if (boxNumber <= 41)
        return twRect(3720, 360 + 240 * (boxNumber - 22), 1335, 270);
    return twRect(6360, 240 + 240 * (boxNumber - 42), 1215, 270);
}

// Labels end at the box's left edge and start after the previous column's boxes.
int labelLeft(int boxNumber)
{
    if (boxNumber <= 21)
        return 120;
    if (boxNumber <= 41)
        return 2460;
    return 5100;
}

} // namespace

MainRecordWindow::MainRecordWindow()
    : m_records(new RecordCursor(QString::fromLatin1(schema::kBloodTable), this)),
      m_userRecord(new RecordCursor(QString::fromLatin1(schema::kPassTable), this))
{
    // This window is form Form2: tests and tools find it by that name.
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Talvane"));
    setWindowIcon(programIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(uiFont());
    centreOnFirstShow(this);
    // The cursors' names, as tests and tools find them.
    m_records->setObjectName(QStringLiteral("Data1Cursor"));
    m_userRecord->setObjectName(QStringLiteral("Data2"));

    buildToolbar();
    buildMenus();

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("client"));
    central->setFixedSize(twSize(kClientWidth, kClientHeight - kToolbarHeight - kStatusBarHeight));
    setCentralWidget(central);

    buildViewChoices(central);
    buildDateGroup(central);
    m_navigation = new NavigationBar(m_records, central);
    m_navigation->setObjectName(QStringLiteral("Data1"));
    m_navigation->setGeometry(centralRect(3960, 1560, 1740, 525));
    buildUserGroup(central);
    buildValues(central);
    buildStatusBar();
    buildKeyboardCommands();
    bindCursors();
    buildExtraPanel();

    // Load step.
    for (QLineEdit* edit : std::as_const(m_boxes))
        edit->setText(QString());
    m_records->setCaption(m_records->recordSource());
    m_viewChoiceButtons.value(ViewChoice::History)->setChecked(true);
    applyCommandStates(m_state);

    // The client area below the menu bar is the designed size.
    setFixedSize(tw(kClientWidth), menuBar()->sizeHint().height() + tw(kClientHeight));
}

MainRecordWindow::~MainRecordWindow()
{
    // The panel goes first, while the cursor its boxes are bound to and the menu item that
    // follows it still exist.
    delete m_extra;
}

void MainRecordWindow::buildViewChoices(QWidget* central)
{
    m_viewChoices = new QGroupBox(QStringLiteral("データを一列にして表示する方法"), central);
    m_viewChoices->setObjectName(QStringLiteral("Frame3"));
    m_viewChoices->setGeometry(centralRect(120, 960, 8175, 495));
    for (const OptionEntry& entry : kOptions) {
        auto* option = new QRadioButton(QString::fromUtf8(entry.caption), m_viewChoices);
        option->setObjectName(QString::fromLatin1(entry.name));
        option->setGeometry(twRect(entry.left, 240, entry.width, 180));
        m_viewChoiceButtons.insert(entry.choice, option);
    }
}

void MainRecordWindow::buildDateGroup(QWidget* central)
{
    auto* dateGroup = new QGroupBox(QStringLiteral("Date"), central);
    dateGroup->setObjectName(QStringLiteral("Frame2"));
    dateGroup->setGeometry(centralRect(120, 1440, 3855, 615));
    auto* dateLabel = new QLabel(QStringLiteral("年月日："), dateGroup);
    dateLabel->setObjectName(QStringLiteral("Label1"));
    dateLabel->setGeometry(twRect(120, 240, 735, 255));
    dateLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* dateBox = new QLineEdit(dateGroup);
    dateBox->setObjectName(QStringLiteral("Text1"));
    dateBox->setGeometry(twRect(840, 240, 1935, 270));
    dateBox->setReadOnly(true); // locked: only the date window and the cursor change it
    dateBox->setAccessibleName(QStringLiteral("年月日："));
    dateLabel->setBuddy(dateBox);
    dateBox->installEventFilter(this); // the window's command keys and Enter, as in the value boxes
    m_boxes.append(dateBox);
    m_dateButton = new QPushButton(QStringLiteral("Deta"), dateGroup);
    m_dateButton->setObjectName(QStringLiteral("Command1"));
    m_dateButton->setGeometry(twRect(2880, 240, 855, 255));
    m_dateButton->hide();
    connect(m_dateButton, &QPushButton::clicked, this, [] { forms().show<DateWindow>(); });
}

void MainRecordWindow::buildUserGroup(QWidget* central)
{
    auto* userGroup = new QGroupBox(QStringLiteral("USER"), central);
    userGroup->setObjectName(QStringLiteral("Frame5"));
    userGroup->setGeometry(centralRect(5760, 1440, 2535, 615));
    m_userName = new QLabel(userGroup);
    m_userName->setObjectName(QStringLiteral("Label64"));
    m_userName->setGeometry(twRect(240, 240, 1935, 255));
}

void MainRecordWindow::bindCursors()
{
    m_records->bind(QString::fromLatin1(schema::kDateColumn),
                    new BoundLineEdit(box(1), BoundLineEdit::Length::Value));
    for (const TestItem& item : TestCatalogue::items())
        m_records->bind(item.columnName(),
                        new BoundLineEdit(box(item.number + 1), BoundLineEdit::Length::Value));
    m_userRecord->bind(QStringLiteral("name"), new BoundLabel(m_userName));
    connect(m_records, &RecordCursor::validate, this, &MainRecordWindow::onValidate);
    connect(m_records, &RecordCursor::storeFailed, this, &MainRecordWindow::reportStoreFailure);
    connect(m_records, &RecordCursor::rowGone, this, [this](const QString& message) {
        showMessage(this, message, QStringLiteral("Talvane"));
    });
    connect(m_records, &RecordCursor::conflict, this, &MainRecordWindow::askAboutConflict);
    // Every record written reaches the chart: a save, a delete, and the write of an edited
    // record when the cursor moves off it.
    connect(m_records, &RecordCursor::rowStored, this, [](qint64 rowId) { refreshTrend(rowId); });
}

void MainRecordWindow::buildExtraPanel()
{
    const TestItem* creatinine = TestCatalogue::byColumn(QStringLiteral("cre"));
    m_extra = new ExtraPanel(m_records, creatinine ? box(creatinine->number + 1) : nullptr, this);
    // The window's command keys work while the panel is the active window too.
    m_extra->addActions(m_actions.values());
    connect(m_extra, &ExtraPanel::analyteFocused, this,
            [this](const QString& code) { m_lastAdded = code; });
    connect(m_extra, &ExtraPanel::trendRequested, this, [this](const QString& code) {
        if (m_menus.value(Place::DataMenu)->menuAction()->isEnabled())
            showTrendOf(code);
    });
    connect(m_extra, &ExtraPanel::shownChanged, this,
            [this](bool shown) { action(Command::Extra)->setChecked(shown); });
    // An own range set or cleared changes what the labels' tips say.
    connect(&analytes(), &AnalyteCatalogue::changed, this, &MainRecordWindow::updateLabelTips);
}

void MainRecordWindow::updateLabelTips()
{
    for (QLabel* label : std::as_const(m_labels)) {
        if (const TestItem* item = TestCatalogue::byNumber(label->property("analyte").toInt()))
            label->setToolTip(analyteTooltip(*item));
    }
}

void MainRecordWindow::reportStoreFailure(const QString& message)
{
    showMessage(
        this,
        m_closing
            ? message +
                  QStringLiteral("\n\n入力した値を残すため、ウィンドウは閉じません。"
                                 "空き容量や書き込みの権限を確かめてから、もう一度閉じてください。")
            : message,
        QStringLiteral("Talvane"));
}

QAction* MainRecordWindow::makeAction(const CommandEntry& entry, QWidget* container)
{
    auto* action = new QAction(container);
    action->setObjectName(QString::fromLatin1(entry.name));
    if (entry.isSeparator()) {
        action->setSeparator(true);
        container->addAction(action);
        return action;
    }
    if (entry.caption)
        action->setText(fromTable(entry.caption));
    if (entry.icon)
        action->setIcon(toolIcon(*entry.icon));
    action->setCheckable(entry.checkable);
    action->setShortcuts(entry.keys.sequences());
    if (entry.keys.applicationWide)
        action->setShortcutContext(Qt::ApplicationShortcut);
    if (entry.place == Place::Toolbar && entry.tooltip)
        action->setToolTip(action->shortcut().isEmpty()
                               ? fromTable(entry.tooltip)
                               : withShortcut(fromTable(entry.tooltip), action));
    const Command command = *entry.command;
    m_actions.insert(command, action);
    connect(action, &QAction::triggered, this, [this, command] { run(command); });
    container->addAction(action);
    return action;
}

void MainRecordWindow::buildToolbar()
{
    m_toolbar = new QToolBar(QStringLiteral("Toolbar1"), this);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(24, 24));
    m_toolbar->setFixedHeight(tw(kToolbarHeight));
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    for (const CommandEntry& entry : commandTable()) {
        if (entry.place != Place::Toolbar)
            continue;
        QAction* action = makeAction(entry, m_toolbar);
        // Eight equal buttons fit the window's width beside the separators.
        if (QWidget* button = m_toolbar->widgetForAction(action); button && !entry.isSeparator())
            button->setFixedWidth(tw(900));
    }
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    // The toolbar's overflow button has no caption of its own; assistive tools need a name.
    if (auto* more = m_toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("その他のボタン"));
}

void MainRecordWindow::buildMenus()
{
    menuBar()->setAccessibleName(QStringLiteral("メニュー"));
    for (const MenuEntry& menuEntry : menuTable()) {
        QMenu* menu = menuBar()->addMenu(fromTable(menuEntry.caption));
        menu->setObjectName(QString::fromLatin1(menuEntry.name));
        m_menus.insert(menuEntry.place, menu);
        for (const CommandEntry& entry : commandTable()) {
            if (entry.place == menuEntry.place)
                makeAction(entry, menu);
        }
    }
}

void MainRecordWindow::buildKeyboardCommands()
{
    for (const CommandEntry& entry : commandTable()) {
        if (entry.place != Place::KeyboardOnly)
            continue;
        QAction* action = makeAction(entry, this);
        if (entry.presses && entry.tooltip)
            (this->*entry.presses)()->setToolTip(withShortcut(fromTable(entry.tooltip), action));
    }
}

QAction* MainRecordWindow::action(Command command) const
{
    return m_actions.value(command);
}

void MainRecordWindow::run(Command command)
{
    const CommandEntry& entry = commandEntry(command);
    if (entry.run)
        (this->*entry.run)();
    else if (entry.presses)
        (this->*entry.presses)()->click();
}

void MainRecordWindow::applyCommandStates(CommandState state)
{
    for (const CommandEntry& entry : commandTable()) {
        if (entry.isSeparator())
            continue;
        // A state is entered with the values shown black.
        const bool offered =
            entry.enabledIn.contains(state) && entry.colour != ColourRule::WhileColoured;
        action(*entry.command)->setEnabled(offered);
    }
    for (const MenuEntry& entry : menuTable()) {
        QMenu* menu = m_menus.value(entry.place);
        const bool enabled = entry.enabledIn.contains(state);
        menu->setEnabled(enabled);
        menu->menuAction()->setEnabled(enabled);
    }
}

void MainRecordWindow::offerColourPair(bool coloured) const
{
    for (const CommandEntry& entry : commandTable()) {
        if (entry.colour != ColourRule::None)
            action(*entry.command)
                ->setEnabled((entry.colour == ColourRule::WhileColoured) == coloured);
    }
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static): run through a member pointer
void MainRecordWindow::showColourLegend()
{
    forms().show<ColourLegend>();
}

// NOLINTNEXTLINE(readability-make-member-function-const): run through a member pointer
void MainRecordWindow::showLastTrend()
{
    if (!m_lastAdded.isEmpty())
        showTrendOf(m_lastAdded);
    else
        showTrend(m_lastAnalyte);
}

void MainRecordWindow::exportCsv()
{
    if (writePendingEdit())
        transfer::askAndExportCsv(this);
}

void MainRecordWindow::importCsv()
{
    if (!writePendingEdit() || !transfer::askAndImportCsv(this))
        return;
    if (m_records->isOpen() && !m_records->reloadRowSet())
        showMessage(this, m_records->lastErrorText(), QStringLiteral("CSVから読み込む"));
    refreshTrend();
}

void MainRecordWindow::importSheet()
{
    if (!writePendingEdit() || !transfer::askAndReadSheet(this))
        return;
    // The record added has the highest rowid: the last of the row set read again.
    if (m_records->isOpen() && (!m_records->reloadRowSet() || !m_records->moveLast()))
        showMessage(this, m_records->lastErrorText(), QStringLiteral("結果票から読み込む"));
    refreshTrend();
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static): run through a member pointer
void MainRecordWindow::showAnalytes()
{
    forms().show<AnalytesWindow>();
}

void MainRecordWindow::makeBackup()
{
    if (writePendingEdit())
        transfer::makeBackupNow(this);
}

void MainRecordWindow::restoreBackup()
{
    // The registered user may differ in the restored records: back to the login.
    if (writePendingEdit() && transfer::askAndRestoreBackup(this))
        forms().returnToStart();
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static): run through a member pointer
void MainRecordWindow::showManual()
{
    forms().show<HelpWindow>();
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static): run through a member pointer
void MainRecordWindow::showCredits()
{
    forms().show<CreditsWindow>();
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static): run through a member pointer
void MainRecordWindow::showVersion()
{
    forms().show<VersionWindow>();
}

QAbstractButton* MainRecordWindow::firstRowButton() const
{
    return m_navigation->firstButton();
}

QAbstractButton* MainRecordWindow::previousRowButton() const
{
    return m_navigation->previousButton();
}

QAbstractButton* MainRecordWindow::nextRowButton() const
{
    return m_navigation->nextButton();
}

QAbstractButton* MainRecordWindow::lastRowButton() const
{
    return m_navigation->lastButton();
}

QAbstractButton* MainRecordWindow::dateButton() const
{
    return m_dateButton;
}

void MainRecordWindow::buildStatusBar()
{
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    bar->setAccessibleName(QStringLiteral("ステータスバー"));
    bar->setFixedHeight(tw(kStatusBarHeight));
    auto* text = new QLabel(QStringLiteral("Talvane"), bar);
    text->setObjectName(QStringLiteral("Panel1"));
    // About 5385 wide: the text panel takes what the two 1440-wide panels and the bar's own
    // margins leave, so that the time panel ends inside the window.
    m_datePanel = new QLabel(bar);
    m_datePanel->setObjectName(QStringLiteral("Panel2"));
    m_datePanel->setFixedWidth(tw(1440));
    m_datePanel->setAlignment(Qt::AlignCenter);
    m_timePanel = new QLabel(bar);
    m_timePanel->setObjectName(QStringLiteral("Panel3"));
    m_timePanel->setFixedWidth(tw(1440));
    m_timePanel->setAlignment(Qt::AlignCenter);
    for (QLabel* panel : {text, m_datePanel, m_timePanel}) {
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        bar->addWidget(panel, panel == text ? 1 : 0);
    }
    setStatusBar(bar);
    updateClock();
    auto* clock = new QTimer(this);
    clock->setObjectName(QStringLiteral("clock"));
    connect(clock, &QTimer::timeout, this, &MainRecordWindow::updateClock);
    clock->start(1000);
}

void MainRecordWindow::updateClock()
{
    const QDateTime now = clock::now();
    const QLocale locale;
    m_datePanel->setText(locale.toString(now.date(), QLocale::ShortFormat));
    m_timePanel->setText(now.time().toString(QStringLiteral("HH:mm")));
}

void MainRecordWindow::buildValues(QWidget* central)
{
    auto* valuesGroup = new QGroupBox(QStringLiteral("Blood"), central);
    valuesGroup->setObjectName(QStringLiteral("Frame1"));
    valuesGroup->setGeometry(centralRect(120, 2040, 8175, 5655));
    auto* columnRule = new QFrame(valuesGroup);
    columnRule->setObjectName(QStringLiteral("Frame4"));
    columnRule->setFrameShape(QFrame::HLine);
    columnRule->setGeometry(twRect(5640, 0, 2535, 15));

    for (const TestItem& item : TestCatalogue::items()) {
        const int number = item.number + 1;
        const QRect boxRect = valueBoxRect(number);
        auto* edit = new QLineEdit(valuesGroup);
        edit->setObjectName(item.boxName());
        edit->setGeometry(boxRect);
        edit->setAccessibleName(item.label() + item.groupSuffix());
        auto* label = new QLabel(item.label(), valuesGroup);
        label->setObjectName(QStringLiteral("Label_%1").arg(item.boxName()));
        const int left = tw(labelLeft(number));
        label->setGeometry(left, boxRect.top(), boxRect.left() - left, boxRect.height());
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // What the analyte is, its unit and the range its values are coloured by.
        label->setToolTip(analyteTooltip(item));
        label->setBuddy(edit);
        // The trend chart opens on the analyte whose box had the focus last, or on the one
        // whose label is double-clicked.
        edit->installEventFilter(this);
        label->installEventFilter(this);
        label->setProperty("analyte", item.number);
        edit->setProperty("analyte", item.number);
        m_boxes.append(edit);
        m_labels.append(label);
    }
}

bool MainRecordWindow::eventFilter(QObject* watched, QEvent* event)
{
    const int analyte = watched->property("analyte").toInt();
    const bool keyEvent =
        event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress;
    if (auto* edit = qobject_cast<QLineEdit*>(watched);
        keyEvent && edit && m_boxes.contains(edit)) {
        const auto* key = dynamic_cast<const QKeyEvent*>(event);
        // The window's command keys win over a box's own keys of the same combination (Ctrl+Home
        // and Ctrl+End would move to the start or end of its text).
        if (event->type() == QEvent::ShortcutOverride) {
            const QKeySequence pressed(key->keyCombination());
            const QList<QAction*> actions = findChildren<QAction*>();
            for (const QAction* action : actions) {
                if (action->isEnabled() && action->shortcuts().contains(pressed))
                    return true; // not taken by the box: the shortcut runs
            }
        }
        // Enter moves to the next box, as Tab does.
        if (event->type() == QEvent::KeyPress &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            focusNextChild();
            return true;
        }
    }
    if (analyte > 0) {
        if (event->type() == QEvent::FocusIn && qobject_cast<QLineEdit*>(watched)) {
            m_lastAnalyte = analyte;
            m_lastAdded.clear();
        }
        if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<QLabel*>(watched) &&
            m_menus.value(Place::DataMenu)->menuAction()->isEnabled()) {
            showTrend(analyte);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainRecordWindow::showTrend(int analyte)
{
    if (const TestItem* item = TestCatalogue::byNumber(analyte))
        showTrendOf(item->columnName());
}

void MainRecordWindow::showTrendOf(const QString& code)
{
    // The analyte first: the chart reads its records once, when it is shown.
    forms().get<TrendWindow>()->setAnalyte(code);
    forms().show<TrendWindow>();
}

void MainRecordWindow::refreshTrend(std::optional<qint64> rowId)
{
    // One record is taken in place; a change of many is read again off the window thread.
    if (auto* window = forms().find<TrendWindow>()) {
        if (rowId)
            window->takeRecord(*rowId);
        else
            window->reloadInBackground();
    }
}

void MainRecordWindow::openCursors()
{
    openWindowCursors(this, {m_records, m_userRecord});
    if (m_records->isOpen() && m_records->isReadOnly()) {
        // Browsing and printing go on; typing would only make edits that cannot be stored.
        for (QLineEdit* edit : std::as_const(m_boxes))
            edit->setReadOnly(true);
        m_extra->setBoxesReadOnly(true);
        static bool told = false;
        if (!told) {
            told = true;
            // Said once the window is on screen, over it, rather than over the login.
            auto* later = new QTimer(this);
            later->setSingleShot(true);
            connect(later, &QTimer::timeout, this, &MainRecordWindow::tellOpenedReadOnly);
            connect(later, &QTimer::timeout, later, &QObject::deleteLater);
            later->start(0);
        }
    }
}

void MainRecordWindow::tellOpenedReadOnly()
{
    showMessage(
        this,
        QStringLiteral("データベースファイルに書き込めないため、読み取り専用で開きました。\n"
                       "記録の表示と印刷はできますが、変更は保存できません。"),
        QStringLiteral("Talvane"));
}

void MainRecordWindow::closeCursors()
{
    closeWindowCursors({m_records, m_userRecord});
}

void MainRecordWindow::writePendingEdits()
{
    if (m_state == CommandState::Adding) {
        // A new record is stored once something was entered, as "保存" stores it; an untouched
        // one has nothing to lose.
        if (m_records->controlsChanged())
            saveRecord();
        return;
    }
    writePendingEdit();
}

void MainRecordWindow::askAboutConflict(const QStringList& columns, bool* overwrite)
{
    if (nobodyToAsk()) {
        *overwrite = true; // what was typed here is what the session ends with
        return;
    }
    QStringList labels;
    for (const QString& column : columns) {
        const TestItem* item = TestCatalogue::byColumn(column);
        const Analyte* analyte = item ? nullptr : analytes().byCode(column);
        labels << (item ? item->label() : analyte ? analyte->caption : column);
    }
    *overwrite =
        showMessage(
            this,
            QStringLiteral("表示中の記録の次の値は、別のプログラムで変更されています。\n%1\n\n"
                           "OK: 入力した値で上書きします。\n"
                           "キャンセル: 保存されている値を残して表示します。")
                .arg(labels.join(QStringLiteral("、"))),
            QStringLiteral("Talvane"), MessageButtons::OkCancel) == MessageAnswer::Ok;
}

QLineEdit* MainRecordWindow::box(int number) const
{
    if (number < 1 || number > m_boxes.size())
        return nullptr;
    return m_boxes.at(number - 1);
}

void MainRecordWindow::onValidate(RecordCursor::Action action, bool* save)
{
    offerColourPair(false);
    blackenValueBoxes([this](int number) { return box(number); });
    m_extra->blackenBoxes();
    // A row about to be deleted is not rewritten first: if the delete then fails, the row keeps
    // its values instead of the emptied boxes.
    if (action == RecordCursor::Action::Delete || m_discarding)
        *save = false;
}

void MainRecordWindow::addRecord()
{
    if (!m_records->addNew()) {
        // Without a new row, values typed now would be lost: stay browsing. Store failures have
        // been reported by the cursor already.
        if (m_records->lastError() == RecordCursor::Error::NotOpen)
            showMessage(this,
                        QStringLiteral("データベースが開かれていないため、記録を追加できません。"),
                        QStringLiteral("Talvane"));
        return;
    }
    m_records->setField(QString::fromLatin1(schema::kDateColumn), 0);
    enterState(CommandState::Adding);
    box(2)->setFocus(); // the values are typed next
}

void MainRecordWindow::cancelAdding()
{
    if (m_state != CommandState::Adding)
        return;
    if (m_records->controlsChanged() &&
        showMessage(
            this, QStringLiteral("入力中の新しい記録を保存せずに、追加する前の記録に戻ります"),
            QStringLiteral("追加 の取り消し"), MessageButtons::OkCancel) != MessageAnswer::Ok)
        return;
    if (auto* dates = forms().find<DateWindow>())
        dates->close(); // its date would go to the record shown next
    // Empty boxes remain when there was no record before; otherwise the cursor shows it.
    for (QLineEdit* edit : std::as_const(m_boxes))
        edit->setText(QString());
    m_extra->clearBoxes();
    m_discarding = true;
    const bool left = m_records->move(0); // drops the new row: the validate step keeps nothing
    m_discarding = false;
    if (left)
        enterState(CommandState::Browsing);
}

void MainRecordWindow::enterState(CommandState state)
{
    m_state = state;
    applyCommandStates(state);
    m_dateButton->setVisible(state == CommandState::Adding);
    const bool browsing = state == CommandState::Browsing;
    m_records->setEnabled(browsing);
    m_viewChoices->setEnabled(browsing);
}

void MainRecordWindow::saveRecord()
{
    const bool adding = m_records->editMode() == RecordCursor::EditMode::Adding;
    const bool stored = adding ? m_records->update() : m_records->move(0);
    if (!stored && m_records->lastError() == RecordCursor::Error::Database) {
        // The message is shown; the entry stays on screen, in the state it was in, to be saved
        // again (the validate step has switched the colour buttons meanwhile).
        enterState(m_state);
        return;
    }
    enterState(CommandState::Browsing);
}

void MainRecordWindow::deleteRecord()
{
    if (showMessage(this, QStringLiteral("表示されている項目を削除します"),
                    QStringLiteral("削除 の確認"), MessageButtons::OkCancel) != MessageAnswer::Ok)
        return;
    for (QLineEdit* edit : std::as_const(m_boxes))
        edit->setText(QString());
    m_extra->clearBoxes();
    if (!m_records->deleteRow() && m_records->lastError() == RecordCursor::Error::Database) {
        m_records->cancelEdits(); // nothing was removed: show the row again as stored
        enterState(m_state);
        return;
    }
    m_records->movePrevious();
    if (m_records->bof())
        m_records->moveFirst();
    enterState(CommandState::Browsing);
}

template <class List> void MainRecordWindow::appendShownRecord()
{
    auto* list = forms().get<List>();
    QStringList values;
    for (int number : list->boxes())
        values << box(number)->text();
    list->addRow(box(1)->text(), values);
    forms().show<List>();
}

std::optional<ViewChoice> MainRecordWindow::checkedViewChoice() const
{
    // In their numbering order, the order of the map's keys.
    for (auto it = m_viewChoiceButtons.cbegin(); it != m_viewChoiceButtons.cend(); ++it) {
        if (it.value()->isChecked())
            return it.key();
    }
    return std::nullopt;
}

void MainRecordWindow::showRecordInList()
{
    const std::optional<ViewChoice> choice = checkedViewChoice();
    if (!choice)
        return;
    switch (*choice) {
    case ViewChoice::History:
        appendShownRecord<HistoryList>();
        break;
    case ViewChoice::CoreValues:
        appendShownRecord<CoreValuesList>();
        break;
    case ViewChoice::RedCells:
        appendShownRecord<RedCellList>();
        break;
    case ViewChoice::Liver:
        appendShownRecord<LiverList>();
        break;
    case ViewChoice::Differential:
        appendShownRecord<DifferentialList>();
        break;
    case ViewChoice::Grid:
        forms().show<RecordGrid>();
        break;
    }
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static): run through a member pointer
void MainRecordWindow::showItemList()
{
    forms().show<ItemList>();
}

void MainRecordWindow::showPrintPreview()
{
    auto* sheet = forms().get<ResultSheet>();
    sheet->setCollectionDate(box(1)->text());
    for (int number = 2; number <= m_boxes.size(); ++number) {
        if (QLineEdit* target = sheet->box(number))
            target->setText(box(number)->text());
    }
    // The added analytes' values as the record holds them now (typed ones included).
    QHash<QString, QString> added;
    for (const Analyte* analyte : analytes().added(false))
        added.insert(analyte->code, m_records->currentValue(analyte->code));
    sheet->setAddedValues(added);
    forms().show<ResultSheet>();
    forms().show<PrintPanel>();
}

void MainRecordWindow::applyAbnormalColours()
{
    colourValueBoxes([this](int number) { return box(number); });
    m_extra->colourBoxes();
    offerColourPair(true);
}

void MainRecordWindow::resetColoursToBlack()
{
    blackenValueBoxes([this](int number) { return box(number); });
    m_extra->blackenBoxes();
    offerColourPair(false);
}

void MainRecordWindow::toggleExtraPanel()
{
    m_extra->setShownByUser(!m_extra->isVisible());
}

void MainRecordWindow::setDeleteOnlyState()
{
    enterState(CommandState::DeleteOnly);
}

bool MainRecordWindow::writePendingEdit()
{
    return !m_records->isOpen() || !m_records->hasCurrentRow() || m_records->move(0);
}

void MainRecordWindow::closeEvent(QCloseEvent* event)
{
    if (forms().isEnding()) {
        event->accept();
        return;
    }
    // The pending edit is written first: when it cannot be stored (a full disk, a read-only
    // file) the message says so and the window stays open with the typed values.
    m_closing = true;
    const bool written = !m_records->isOpen() || m_records->close();
    m_closing = false;
    if (!written) {
        event->ignore();
        return;
    }
    hide();
    if (auto* history = forms().find<HistoryList>())
        history->hide(); // keeps its rows while the program runs
    if (auto* dates = forms().find<DateWindow>())
        dates->close(); // the date it would write has no record to go to any more
    forms().show<ExitQuestion>();
    // The cursors write pending edits as they close.
    closeWindowCursors({m_records, m_userRecord});
    event->accept();
}

} // namespace talvane
