#include "main_record_window.h"

#include "credits_window.h"
#include "date_window.h"
#include "exit_question.h"
#include "help_window.h"
#include "version_window.h"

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
#include "store/clock.h"
#include "store/table_schema.h"
#include "store/test_catalogue.h"
#include "transfer/data_actions.h"
#include "trends/trend_window.h"
#include "views/item_list.h"
#include "views/record_grid.h"
#include "views/review_list.h"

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

struct ButtonSpec {
    const char* caption; // nullptr: separator
    const char* tooltip;
    ToolIcon icon;
};

// clang-format off
const ButtonSpec kButtons[MainRecordWindow::kToolbarButtons] = {
    {"追加", "追加", ToolIcon::Add},
    {"保存", "保存", ToolIcon::Save},
    {nullptr, nullptr, ToolIcon::Add},
    {"削除", "削除", ToolIcon::Delete},
    {nullptr, nullptr, ToolIcon::Add},
    {"データ表示", "データを一列にして表示", ToolIcon::List},
    {nullptr, nullptr, ToolIcon::Add},
    {"項目", "データ項目(Blood Cell List)", ToolIcon::Items},
    {nullptr, nullptr, ToolIcon::Add},
    {nullptr, nullptr, ToolIcon::Add},
    {nullptr, nullptr, ToolIcon::Add},
    {"異常変色", "異常数値　高→赤、低→青、標準→黒", ToolIcon::Colour},
    {"黒色表示", "すべてのデータを黒色表示", ToolIcon::Black},
    {nullptr, nullptr, ToolIcon::Add},
    {"ﾌﾟﾚﾋﾞｭｰ", "印刷　ﾌﾟﾚﾋﾞｭｰ", ToolIcon::Preview},
};

struct OptionSpec {
    const char* name;
    const char* caption;
    int left;
    int width;
};

// Left to right; the numbering is the program's, not the screen order.
const OptionSpec kOptions[] = {
    {"Option1", "すべてを表示", 120, 1335},
    {"Option2", "基本を表示", 1560, 1215},
    {"Option3", "BCCの表示", 2880, 1215},
    {"Option5", "ANAの表示", 4200, 1215},
    {"Option4", "肝臓の表示", 5520, 1335},
    {"Option6", "全登録表示", 6840, 1215},
};

// The keyboard shortcuts of the window's commands, by the object name of their action: the
// toolbar's buttons, the menu items and the commands that only the keyboard reaches (the
// navigation bar's moves, the date window while adding, leaving a new record). F1 is kept for
// the help.
struct CommandKey {
    const char* action;
    QKeySequence::StandardKey standard; // UnknownKey: `key` instead
    QKeyCombination key;
};

const CommandKey kCommandKeys[] = {
    {"Button1",      QKeySequence::New,                   {}},                        // 追加
    {"Button2",      QKeySequence::Save,                  {}},                        // 保存
    {"Button4",      QKeySequence::UnknownKey,            Qt::CTRL | Qt::Key_Delete}, // 削除
    {"Button12",     QKeySequence::UnknownKey,            Qt::CTRL | Qt::Key_R},      // 異常変色
    {"Button13",     QKeySequence::UnknownKey,            Qt::CTRL | Qt::Key_B},      // 黒色表示
    {"mnuTrend",     QKeySequence::UnknownKey,            Qt::CTRL | Qt::Key_T},      // 推移グラフ
    {"keyFirst",     QKeySequence::MoveToStartOfDocument, {}},                        // Ctrl+Home
    {"keyPrevious",  QKeySequence::MoveToPreviousPage,    {}},                        // PgUp
    {"keyNext",      QKeySequence::MoveToNextPage,        {}},                        // PgDn
    {"keyLast",      QKeySequence::MoveToEndOfDocument,   {}},                        // Ctrl+End
    {"keyDeta",      QKeySequence::UnknownKey,            Qt::CTRL | Qt::Key_D},      // "Deta"
    {"keyCancelAdd", QKeySequence::Cancel,                {}},                        // Escape
};
// clang-format on

QList<QKeySequence> keysOf(const CommandKey& entry)
{
    if (entry.standard != QKeySequence::UnknownKey)
        return QKeySequence::keyBindings(entry.standard);
    return {QKeySequence(entry.key)};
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
    : m_data1(new RecordCursor(QString::fromLatin1(schema::kBloodTable), this)),
      m_data2(new RecordCursor(QString::fromLatin1(schema::kPassTable), this))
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
    m_data1->setObjectName(QStringLiteral("Data1Cursor"));
    m_data2->setObjectName(QStringLiteral("Data2"));

    buildToolbar();
    buildMenus();

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("client"));
    central->setFixedSize(twSize(kClientWidth, kClientHeight - kToolbarHeight - kStatusBarHeight));
    setCentralWidget(central);

    m_frame3 = new QGroupBox(QStringLiteral("データを一列にして表示する方法"), central);
    m_frame3->setObjectName(QStringLiteral("Frame3"));
    m_frame3->setGeometry(centralRect(120, 960, 8175, 495));
    for (const OptionSpec& spec : kOptions) {
        auto* option = new QRadioButton(QString::fromUtf8(spec.caption), m_frame3);
        option->setObjectName(QString::fromLatin1(spec.name));
        option->setGeometry(twRect(spec.left, 240, spec.width, 180));
        m_options.append(option);
    }

    auto* frame2 = new QGroupBox(QStringLiteral("Date"), central);
    frame2->setObjectName(QStringLiteral("Frame2"));
    frame2->setGeometry(centralRect(120, 1440, 3855, 615));
    auto* label1 = new QLabel(QStringLiteral("年月日："), frame2);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(twRect(120, 240, 735, 255));
    label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* text1 = new QLineEdit(frame2);
    text1->setObjectName(QStringLiteral("Text1"));
    text1->setGeometry(twRect(840, 240, 1935, 270));
    text1->setReadOnly(true); // locked: only the date window and the cursor change it
    text1->setAccessibleName(QStringLiteral("年月日："));
    label1->setBuddy(text1);
    text1->installEventFilter(this); // the window's command keys and Enter, as in the value boxes
    m_boxes.append(text1);
    m_command1 = new QPushButton(QStringLiteral("Deta"), frame2);
    m_command1->setObjectName(QStringLiteral("Command1"));
    m_command1->setGeometry(twRect(2880, 240, 855, 255));
    m_command1->hide();
    connect(m_command1, &QPushButton::clicked, this, [] { forms().show<DateWindow>(); });

    m_navigation = new NavigationBar(m_data1, central);
    m_navigation->setObjectName(QStringLiteral("Data1"));
    m_navigation->setGeometry(centralRect(3960, 1560, 1740, 525));

    auto* frame5 = new QGroupBox(QStringLiteral("USER"), central);
    frame5->setObjectName(QStringLiteral("Frame5"));
    frame5->setGeometry(centralRect(5760, 1440, 2535, 615));
    m_label64 = new QLabel(frame5);
    m_label64->setObjectName(QStringLiteral("Label64"));
    m_label64->setGeometry(twRect(240, 240, 1935, 255));

    buildValues(central);
    buildStatusBar();
    buildShortcuts();

    // Bindings of both cursors.
    m_data1->bind(QString::fromLatin1(schema::kDateColumn),
                  new BoundLineEdit(text1, BoundLineEdit::Length::Value));
    for (const TestItem& item : TestCatalogue::items())
        m_data1->bind(item.columnName(),
                      new BoundLineEdit(box(item.number + 1), BoundLineEdit::Length::Value));
    m_data2->bind(QStringLiteral("name"), new BoundLabel(m_label64));
    connect(m_data1, &RecordCursor::validate, this, &MainRecordWindow::onValidate);
    connect(m_data1, &RecordCursor::storeFailed, this, [this](const QString& message) {
        showMessage(
            this,
            m_closing
                ? message + QStringLiteral(
                                "\n\n入力した値を残すため、ウィンドウは閉じません。"
                                "空き容量や書き込みの権限を確かめてから、もう一度閉じてください。")
                : message,
            QStringLiteral("Talvane"));
    });
    connect(m_data1, &RecordCursor::rowGone, this, [this](const QString& message) {
        showMessage(this, message, QStringLiteral("Talvane"));
    });
    connect(m_data1, &RecordCursor::conflict, this, &MainRecordWindow::askAboutConflict);

    // Load step.
    for (QLineEdit* edit : std::as_const(m_boxes))
        edit->setText(QString());
    m_data1->setCaption(m_data1->recordSource());
    m_options.first()->setChecked(true);
    setButtonsEnabled({ToolButton::Save, ToolButton::Black}, false);

    // The client area below the menu bar is the designed size.
    setFixedSize(tw(kClientWidth), menuBar()->sizeHint().height() + tw(kClientHeight));
}

MainRecordWindow::~MainRecordWindow() = default;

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
    for (int i = 0; i < kToolbarButtons; ++i) {
        const ButtonSpec& spec = kButtons[i];
        QAction* action = nullptr;
        if (spec.caption) {
            action = m_toolbar->addAction(toolIcon(spec.icon), QString::fromUtf8(spec.caption));
            action->setToolTip(QString::fromUtf8(spec.tooltip));
        } else {
            action = m_toolbar->addSeparator();
        }
        action->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        m_buttons.append(action);
        // Eight equal buttons fit the window's width beside the separators.
        if (QWidget* button = m_toolbar->widgetForAction(action); button && spec.caption)
            button->setFixedWidth(tw(900));
    }
    connect(m_toolbar, &QToolBar::actionTriggered, this, [this](QAction* action) {
        toolbarButtonClick(static_cast<int>(m_buttons.indexOf(action)) + 1);
    });
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    // The toolbar's overflow button has no caption of its own; assistive tools need a name.
    if (auto* more = m_toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("その他のボタン"));
}

void MainRecordWindow::buildMenus()
{
    menuBar()->setAccessibleName(QStringLiteral("メニュー"));
    m_mnuHyu = menuBar()->addMenu(QStringLiteral("表示"));
    m_mnuHyu->setObjectName(QStringLiteral("mnuHyu"));
    QAction* bloodList = m_mnuHyu->addAction(QStringLiteral("Blood Cell List"));
    bloodList->setObjectName(QStringLiteral("mnuBloodlist"));
    connect(bloodList, &QAction::triggered, this, &MainRecordWindow::showItemList);
    QAction* colours = m_mnuHyu->addAction(QStringLiteral("文字の変色"));
    colours->setObjectName(QStringLiteral("mnuiro"));
    connect(colours, &QAction::triggered, this, [] { forms().show<ColourLegend>(); });

    // Features of their own: the trend chart, CSV files, backups.
    m_mnuData = menuBar()->addMenu(QStringLiteral("データ"));
    m_mnuData->setObjectName(QStringLiteral("mnuData"));
    QAction* trend = m_mnuData->addAction(QStringLiteral("推移グラフ"));
    trend->setObjectName(QStringLiteral("mnuTrend"));
    connect(trend, &QAction::triggered, this, [this] { showTrend(m_lastAnalyte); });
    m_mnuData->addSeparator()->setObjectName(QStringLiteral("mnuDataSep1"));
    QAction* exportCsv = m_mnuData->addAction(QStringLiteral("CSVに書き出す..."));
    exportCsv->setObjectName(QStringLiteral("mnuExportCsv"));
    connect(exportCsv, &QAction::triggered, this, [this] {
        if (writePendingEdit())
            transfer::askAndExportCsv(this);
    });
    QAction* importCsv = m_mnuData->addAction(QStringLiteral("CSVから読み込む..."));
    importCsv->setObjectName(QStringLiteral("mnuImportCsv"));
    connect(importCsv, &QAction::triggered, this, [this] {
        if (!writePendingEdit() || !transfer::askAndImportCsv(this))
            return;
        if (m_data1->isOpen() && !m_data1->reloadRowSet())
            showMessage(this, m_data1->lastErrorText(), QStringLiteral("CSVから読み込む"));
        refreshTrend();
    });
    m_mnuData->addSeparator()->setObjectName(QStringLiteral("mnuDataSep2"));
    QAction* backup = m_mnuData->addAction(QStringLiteral("バックアップを作成..."));
    backup->setObjectName(QStringLiteral("mnuBackup"));
    connect(backup, &QAction::triggered, this, [this] {
        if (writePendingEdit())
            transfer::makeBackupNow(this);
    });
    QAction* restore = m_mnuData->addAction(QStringLiteral("バックアップから復元..."));
    restore->setObjectName(QStringLiteral("mnuRestore"));
    connect(restore, &QAction::triggered, this, [this] {
        // The registered user may differ in the restored records: back to the login.
        if (writePendingEdit() && transfer::askAndRestoreBackup(this))
            forms().returnToStart();
    });

    m_mnuHelp = menuBar()->addMenu(QStringLiteral("ヘルプ"));
    m_mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    QAction* use = m_mnuHelp->addAction(QStringLiteral("使い方"));
    use->setObjectName(QStringLiteral("mnuUse"));
    // The manual shipped with the program, also by F1 from any of its windows.
    use->setShortcut(QKeySequence(Qt::Key_F1));
    use->setShortcutContext(Qt::ApplicationShortcut);
    connect(use, &QAction::triggered, this, [] { forms().show<HelpWindow>(); });
    QAction* credits = m_mnuHelp->addAction(QStringLiteral("ｸﾞﾗﾌｨｯｸ協力"));
    credits->setObjectName(QStringLiteral("mnuKYOU"));
    connect(credits, &QAction::triggered, this, [] { forms().show<CreditsWindow>(); });
    QAction* separator = m_mnuHelp->addSeparator();
    separator->setObjectName(QStringLiteral("mnuSep3"));
    QAction* version = m_mnuHelp->addAction(QStringLiteral("バージョン情報"));
    version->setObjectName(QStringLiteral("mnuVer"));
    connect(version, &QAction::triggered, this, [] { forms().show<VersionWindow>(); });
}

void MainRecordWindow::buildShortcuts()
{
    auto keyOnly = [this](const char* name, auto run) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        addAction(action);
        connect(action, &QAction::triggered, this, run);
        return action;
    };
    // The moves press the navigation bar's buttons, which do nothing while it is disabled.
    m_browsingKeys = {
        keyOnly("keyFirst", [this] { m_navigation->firstButton()->click(); }),
        keyOnly("keyPrevious", [this] { m_navigation->previousButton()->click(); }),
        keyOnly("keyNext", [this] { m_navigation->nextButton()->click(); }),
        keyOnly("keyLast", [this] { m_navigation->lastButton()->click(); }),
    };
    m_addingKeys = {
        keyOnly("keyDeta", [this] { m_command1->click(); }),
        keyOnly("keyCancelAdd", [this] { cancelAdding(); }),
    };
    for (QAction* action : std::as_const(m_addingKeys))
        action->setEnabled(false);
    for (const CommandKey& entry : kCommandKeys) {
        if (QAction* action = command(QString::fromLatin1(entry.action)))
            action->setShortcuts(keysOf(entry));
    }

    for (int index = 1; index <= kToolbarButtons; ++index) {
        QAction* action = toolbarButton(index);
        if (!action->shortcut().isEmpty())
            action->setToolTip(
                withShortcut(QString::fromUtf8(kButtons[index - 1].tooltip), action));
    }
    const std::pair<QAbstractButton*, const char*> keyed[] = {
        {m_navigation->firstButton(), "keyFirst"},
        {m_navigation->previousButton(), "keyPrevious"},
        {m_navigation->nextButton(), "keyNext"},
        {m_navigation->lastButton(), "keyLast"},
    };
    for (const auto& [button, name] : keyed)
        button->setToolTip(
            withShortcut(button->accessibleName(), command(QString::fromLatin1(name))));
    m_command1->setToolTip(withShortcut(m_command1->text(), command(QStringLiteral("keyDeta"))));
}

QAction* MainRecordWindow::command(const QString& name) const
{
    return findChild<QAction*>(name);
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
    auto* frame1 = new QGroupBox(QStringLiteral("Blood"), central);
    frame1->setObjectName(QStringLiteral("Frame1"));
    frame1->setGeometry(centralRect(120, 2040, 8175, 5655));
    auto* frame4 = new QFrame(frame1);
    frame4->setObjectName(QStringLiteral("Frame4"));
    frame4->setFrameShape(QFrame::HLine);
    frame4->setGeometry(twRect(5640, 0, 2535, 15));

    for (const TestItem& item : TestCatalogue::items()) {
        const int number = item.number + 1;
        const QRect boxRect = valueBoxRect(number);
        auto* edit = new QLineEdit(frame1);
        edit->setObjectName(item.boxName());
        edit->setGeometry(boxRect);
        edit->setAccessibleName(item.label() + item.groupSuffix());
        auto* label = new QLabel(item.label(), frame1);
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
    }
}

bool MainRecordWindow::eventFilter(QObject* watched, QEvent* event)
{
    const int analyte = watched->property("analyte").toInt();
    const bool keyEvent =
        event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress;
    if (auto* edit = qobject_cast<QLineEdit*>(watched);
        keyEvent && edit && m_boxes.contains(edit)) {
        const auto* key = static_cast<QKeyEvent*>(event);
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
        if (event->type() == QEvent::FocusIn && qobject_cast<QLineEdit*>(watched))
            m_lastAnalyte = analyte;
        if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<QLabel*>(watched) &&
            m_mnuData->menuAction()->isEnabled()) {
            showTrend(analyte);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainRecordWindow::showTrend(int analyte)
{
    TrendWindow* window = forms().show<TrendWindow>();
    window->setAnalyte(analyte);
}

void MainRecordWindow::refreshTrend()
{
    if (TrendWindow* window = forms().find<TrendWindow>())
        window->reload();
}

void MainRecordWindow::openCursors()
{
    openWindowCursors(this, {m_data1, m_data2});
    if (m_data1->isOpen() && m_data1->isReadOnly()) {
        // Browsing and printing go on; typing would only make edits that cannot be stored.
        for (QLineEdit* edit : std::as_const(m_boxes))
            edit->setReadOnly(true);
        static bool told = false;
        if (!told) {
            told = true;
            // Said once the window is on screen, over it, rather than over the login.
            QTimer::singleShot(0, this, [this] {
                showMessage(
                    this,
                    QStringLiteral(
                        "データベースファイルに書き込めないため、読み取り専用で開きました。\n"
                        "記録の表示と印刷はできますが、変更は保存できません。"),
                    QStringLiteral("Talvane"));
            });
        }
    }
}

void MainRecordWindow::closeCursors()
{
    closeWindowCursors({m_data1, m_data2});
}

void MainRecordWindow::writePendingEdits()
{
    if (m_state == CommandState::Adding) {
        // A new record is stored once something was entered, as "保存" stores it; an untouched
        // one has nothing to lose.
        if (m_data1->controlsChanged())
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
        labels << (item ? item->label() : column);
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

QAction* MainRecordWindow::toolbarButton(int index) const
{
    if (index < 1 || index > m_buttons.size())
        return nullptr;
    return m_buttons.at(index - 1);
}

QLineEdit* MainRecordWindow::box(int number) const
{
    if (number < 1 || number > m_boxes.size())
        return nullptr;
    return m_boxes.at(number - 1);
}

void MainRecordWindow::setButtonsEnabled(std::initializer_list<ToolButton> buttons, bool enabled)
{
    for (ToolButton button : buttons) {
        if (QAction* action = toolbarButton(static_cast<int>(button)))
            action->setEnabled(enabled);
    }
}

void MainRecordWindow::setNavigationEnabled(bool enabled)
{
    m_data1->setEnabled(enabled);
    for (QMenu* menu : {m_mnuHyu, m_mnuData, m_mnuHelp}) {
        menu->setEnabled(enabled);
        menu->menuAction()->setEnabled(enabled);
    }
    // A disabled menu does not stop the shortcut of an item in it.
    if (QAction* trend = command(QStringLiteral("mnuTrend")))
        trend->setEnabled(enabled);
    m_frame3->setEnabled(enabled);
}

void MainRecordWindow::toolbarButtonClick(int index)
{
    switch (static_cast<ToolButton>(index)) {
    case ToolButton::Add:
        addRecord();
        break;
    case ToolButton::Save:
        saveRecord();
        break;
    case ToolButton::Delete:
        deleteRecord();
        break;
    case ToolButton::ShowInList:
        showRecordInList();
        break;
    case ToolButton::ItemList:
        showItemList();
        break;
    case ToolButton::Preview:
        showPrintPreview();
        break;
    case ToolButton::Colour:
        applyAbnormalColours();
        break;
    case ToolButton::Black:
        resetColoursToBlack();
        break;
    default: // separators
        break;
    }
}

void MainRecordWindow::onValidate(RecordCursor::Action action, bool* save)
{
    setButtonsEnabled({ToolButton::Colour}, true);
    setButtonsEnabled({ToolButton::Black}, false);
    blackenValueBoxes([this](int number) { return box(number); });
    // A row about to be deleted is not rewritten first: if the delete then fails, the row keeps
    // its values instead of the emptied boxes.
    if (action == RecordCursor::Action::Delete || m_discarding)
        *save = false;
}

void MainRecordWindow::addRecord()
{
    if (!m_data1->addNew()) {
        // Without a new row, values typed now would be lost: stay browsing. Store failures have
        // been reported by the cursor already.
        if (m_data1->lastError() == RecordCursor::Error::NotOpen)
            showMessage(this,
                        QStringLiteral("データベースが開かれていないため、記録を追加できません。"),
                        QStringLiteral("Talvane"));
        return;
    }
    m_data1->setField(QString::fromLatin1(schema::kDateColumn), 0);
    enterState(CommandState::Adding);
    box(2)->setFocus(); // the values are typed next
}

void MainRecordWindow::cancelAdding()
{
    if (m_state != CommandState::Adding)
        return;
    if (m_data1->controlsChanged() &&
        showMessage(
            this, QStringLiteral("入力中の新しい記録を保存せずに、追加する前の記録に戻ります"),
            QStringLiteral("追加 の取り消し"), MessageButtons::OkCancel) != MessageAnswer::Ok)
        return;
    if (DateWindow* dates = forms().find<DateWindow>())
        dates->close(); // its date would go to the record shown next
    // Empty boxes remain when there was no record before; otherwise the cursor shows it.
    for (QLineEdit* edit : std::as_const(m_boxes))
        edit->setText(QString());
    m_discarding = true;
    const bool left = m_data1->move(0); // drops the new row: the validate step keeps nothing
    m_discarding = false;
    if (left)
        enterState(CommandState::Browsing);
}

void MainRecordWindow::enterState(CommandState state)
{
    m_state = state;
    // The commands each state offers; every other toolbar command is disabled.
    QList<ToolButton> offered;
    switch (state) {
    case CommandState::Browsing:
        offered = {ToolButton::Add,      ToolButton::Delete, ToolButton::ShowInList,
                   ToolButton::ItemList, ToolButton::Colour, ToolButton::Preview};
        break;
    case CommandState::Adding:
        offered = {ToolButton::Save};
        break;
    case CommandState::DeleteOnly:
        offered = {ToolButton::Delete};
        break;
    }
    for (ToolButton button :
         {ToolButton::Add, ToolButton::Save, ToolButton::Delete, ToolButton::ShowInList,
          ToolButton::ItemList, ToolButton::Colour, ToolButton::Black, ToolButton::Preview})
        setButtonsEnabled({button}, offered.contains(button));
    m_command1->setVisible(state == CommandState::Adding);
    setNavigationEnabled(state == CommandState::Browsing);
    for (QAction* action : std::as_const(m_browsingKeys))
        action->setEnabled(state == CommandState::Browsing);
    for (QAction* action : std::as_const(m_addingKeys))
        action->setEnabled(state == CommandState::Adding);
}

void MainRecordWindow::saveRecord()
{
    const bool stored = m_data1->editMode() == 2 ? m_data1->update() : m_data1->move(0);
    if (!stored && m_data1->lastError() == RecordCursor::Error::Database) {
        // The message is shown; the entry stays on screen, in the state it was in, to be saved
        // again (the validate step has switched the colour buttons meanwhile).
        enterState(m_state);
        return;
    }
    enterState(CommandState::Browsing);
    refreshTrend();
}

void MainRecordWindow::deleteRecord()
{
    if (showMessage(this, QStringLiteral("表示されている項目を削除します"),
                    QStringLiteral("削除 の確認"), MessageButtons::OkCancel) != MessageAnswer::Ok)
        return;
    for (QLineEdit* edit : std::as_const(m_boxes))
        edit->setText(QString());
    if (!m_data1->deleteRow() && m_data1->lastError() == RecordCursor::Error::Database) {
        m_data1->cancelEdits(); // nothing was removed: show the row again as stored
        enterState(m_state);
        return;
    }
    m_data1->movePrevious();
    if (m_data1->bof())
        m_data1->moveFirst();
    enterState(CommandState::Browsing);
    refreshTrend();
}

template <class List> void MainRecordWindow::appendShownRecord()
{
    List* list = forms().get<List>();
    QStringList values;
    for (int number : list->boxes())
        values << box(number)->text();
    list->addRow(box(1)->text(), values);
    forms().show<List>();
}

void MainRecordWindow::showRecordInList()
{
    // The view choices are tested in their numbering order; the first selected one decides.
    for (int option = 1; option <= 6; ++option) {
        const auto* button = findChild<QRadioButton*>(QStringLiteral("Option%1").arg(option));
        if (!button || !button->isChecked())
            continue;
        switch (option) {
        case 1:
            appendShownRecord<HistoryList>();
            break;
        case 2:
            appendShownRecord<CoreValuesList>();
            break;
        case 3:
            appendShownRecord<RedCellList>();
            break;
        case 4:
            appendShownRecord<LiverList>();
            break;
        case 5:
            appendShownRecord<DifferentialList>();
            break;
        case 6:
            forms().show<RecordGrid>();
            break;
        }
        return;
    }
}

void MainRecordWindow::showItemList()
{
    forms().show<ItemList>();
}

void MainRecordWindow::showPrintPreview()
{
    ResultSheet* sheet = forms().get<ResultSheet>();
    sheet->setCollectionDate(box(1)->text());
    for (int number = 2; number <= m_boxes.size(); ++number) {
        if (QLineEdit* target = sheet->box(number))
            target->setText(box(number)->text());
    }
    forms().show<ResultSheet>();
    forms().show<PrintPanel>();
}

void MainRecordWindow::applyAbnormalColours()
{
    colourValueBoxes([this](int number) { return box(number); });
    setButtonsEnabled({ToolButton::Black}, true);
    setButtonsEnabled({ToolButton::Colour}, false);
}

void MainRecordWindow::resetColoursToBlack()
{
    blackenValueBoxes([this](int number) { return box(number); });
    setButtonsEnabled({ToolButton::Black}, false);
    setButtonsEnabled({ToolButton::Colour}, true);
}

void MainRecordWindow::setDeleteOnlyState()
{
    enterState(CommandState::DeleteOnly);
}

bool MainRecordWindow::writePendingEdit()
{
    return !m_data1->isOpen() || !m_data1->hasCurrentRow() || m_data1->move(0);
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
    const bool written = !m_data1->isOpen() || m_data1->close();
    m_closing = false;
    if (!written) {
        event->ignore();
        return;
    }
    hide();
    if (HistoryList* history = forms().find<HistoryList>())
        history->hide(); // keeps its rows while the program runs
    if (DateWindow* dates = forms().find<DateWindow>())
        dates->close(); // the date it would write has no record to go to any more
    forms().show<ExitQuestion>();
    // The cursors write pending edits as they close.
    closeWindowCursors({m_data1, m_data2});
    event->accept();
}

} // namespace talvane
