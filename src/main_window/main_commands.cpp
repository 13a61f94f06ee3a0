// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_commands.h"

#include "main_record_window.h"

#include <QAbstractButton>

#include <algorithm>
#include <array>
#include <vector>

namespace talvane {

// A standard key wins over key: keyBindings returns the platform's list for it, which may hold
// several sequences or none. Otherwise key gives one sequence, such as Ctrl+Del for "削除".
// Key_unknown gives an empty list, and the action then has no shortcut.
QList<QKeySequence> CommandKeys::sequences() const
{
    if (standard != QKeySequence::UnknownKey)
        return QKeySequence::keyBindings(standard);
    if (key.key() == Qt::Key_unknown)
        return {};
    return {QKeySequence(key)};
}

namespace {

using C = Command;
using P = Place;
using W = MainRecordWindow;

// Only key is set, so standard stays UnknownKey and sequences() falls through to the fixed
// combination.
constexpr CommandKeys ctrl(Qt::Key key)
{
    return CommandKeys{.key = Qt::CTRL | key};
}

// Only standard is set. key stays Key_unknown, but sequences() never reaches it while standard is
// known.
constexpr CommandKeys standard(QKeySequence::StandardKey key)
{
    return CommandKeys{.standard = key};
}

// "削除" is offered while browsing and in the delete-only state, never while adding.
constexpr StateSet kDeleteStates{.browsing = true, .deleteOnly = true};

} // namespace

// Every command of the main window, once: the toolbar's buttons and separators left to right,
// then each menu's items top to bottom, then the commands that only the keyboard reaches.
std::span<const CommandEntry> MainRecordWindow::commandTable()
{
    // Built on the first call and kept for the program's run. The order toolbar, menus, keyboard
    // matters: buildToolbar, buildMenus and buildKeyboardCommands filter this one list by place,
    // so the order within a place is the order on screen.
    static const std::vector<CommandEntry> kCommands = [] {
        std::vector<CommandEntry> all;
        for (std::span<const CommandEntry> part :
             {toolbarCommands(), menuCommands(), keyboardCommands()})
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }();
    return kCommands;
}

// Rows with only a name and a place are toolbar separators. Button9 to Button11 are three in a
// row. Rows without keys get no shortcut, and their tooltip stays plain. "黒色表示" is WhileColoured,
// so applyCommandStates leaves it disabled until "異常変色" colours the values.
std::span<const CommandEntry> MainRecordWindow::toolbarCommands()
{
    // clang-format off
    static constexpr auto kRows = std::to_array<CommandEntry>({
        {.command = C::Add, .name = "Button1", .caption = "追加",
         .icon = ToolIcon::Add, .tooltip = "追加", .keys = standard(QKeySequence::New),
         .enabledIn = kBrowsingOnly, .place = P::Toolbar, .run = &W::addRecord},
        {.command = C::Save, .name = "Button2", .caption = "保存",
         .icon = ToolIcon::Save, .tooltip = "保存", .keys = standard(QKeySequence::Save),
         .enabledIn = kAddingOnly, .place = P::Toolbar, .run = &W::saveRecord},
        {.name = "Button3", .place = P::Toolbar},
        {.command = C::Delete, .name = "Button4", .caption = "削除",
         .icon = ToolIcon::Delete, .tooltip = "削除", .keys = ctrl(Qt::Key_Delete),
         .enabledIn = kDeleteStates, .place = P::Toolbar, .run = &W::deleteRecord},
        {.name = "Button5", .place = P::Toolbar},
        {.command = C::ShowInList, .name = "Button6", .caption = "データ表示",
         .icon = ToolIcon::List, .tooltip = "データを一列にして表示",
         .enabledIn = kBrowsingOnly, .place = P::Toolbar, .run = &W::showRecordInList},
        {.name = "Button7", .place = P::Toolbar},
        {.command = C::ItemList, .name = "Button8", .caption = "項目",
         .icon = ToolIcon::Items, .tooltip = "データ項目(Blood Cell List)",
         .enabledIn = kBrowsingOnly, .place = P::Toolbar, .run = &W::showItemList},
        {.name = "Button9", .place = P::Toolbar},
        {.name = "Button10", .place = P::Toolbar},
        {.name = "Button11", .place = P::Toolbar},
        {.command = C::Colour, .name = "Button12", .caption = "異常変色",
         .icon = ToolIcon::Colour, .tooltip = "異常数値　高→赤、低→青、標準→黒",
         .keys = ctrl(Qt::Key_R), .enabledIn = kBrowsingOnly, .place = P::Toolbar,
         .colour = ColourRule::WhileBlack, .run = &W::applyAbnormalColours},
        {.command = C::Black, .name = "Button13", .caption = "黒色表示",
         .icon = ToolIcon::Black, .tooltip = "すべてのデータを黒色表示",
         .keys = ctrl(Qt::Key_B), .enabledIn = kBrowsingOnly, .place = P::Toolbar,
         .colour = ColourRule::WhileColoured, .run = &W::resetColoursToBlack},
        {.name = "Button14", .place = P::Toolbar},
        {.command = C::Preview, .name = "Button15", .caption = "ﾌﾟﾚﾋﾞｭｰ",
         .icon = ToolIcon::Preview, .tooltip = "印刷　ﾌﾟﾚﾋﾞｭｰ",
         .enabledIn = kBrowsingOnly, .place = P::Toolbar, .run = &W::showPrintPreview},
    });
    // clang-format on
    return kRows;
}

// Rows go to their menu by place, in order; separators carry no command. "Blood Cell List" runs
// the same method as the toolbar's "項目" under its own Command, because actions are kept by
// command. Items without enabledIn default to every state and rely on their menu being disabled.
// F1 is application-wide, so it opens the manual from any of the program's windows.
std::span<const CommandEntry> MainRecordWindow::menuCommands()
{
    // clang-format off
    static constexpr auto kRows = std::to_array<CommandEntry>({
        {.command = C::ItemListFromMenu, .name = "mnuBloodlist", .caption = "Blood Cell List",
         .place = P::ViewMenu, .run = &W::showItemList},
        {.command = C::ColourLegend, .name = "mnuiro", .caption = "文字の変色",
         .place = P::ViewMenu, .run = &W::showColourLegend},
        // The panel of the analytes the user added, beside the window.
        {.command = C::Extra, .name = "mnuExtra", .caption = "追加項目",
         .place = P::ViewMenu, .checkable = true, .run = &W::toggleExtraPanel},

        // A disabled menu does not stop the shortcut of an item in it: the trend chart's item
        // has the states of its menu.
        {.command = C::Trend, .name = "mnuTrend", .caption = "推移グラフ",
         .keys = ctrl(Qt::Key_T), .enabledIn = kBrowsingOnly, .place = P::DataMenu,
         .run = &W::showLastTrend},
        {.name = "mnuDataSep1", .place = P::DataMenu},
        {.command = C::ExportCsv, .name = "mnuExportCsv", .caption = "CSVに書き出す...",
         .place = P::DataMenu, .run = &W::exportCsv},
        {.command = C::ImportCsv, .name = "mnuImportCsv", .caption = "CSVから読み込む...",
         .place = P::DataMenu, .run = &W::importCsv},
        {.command = C::ImportSheet, .name = "mnuImportSheet", .caption = "結果票から読み込む...",
         .place = P::DataMenu, .run = &W::importSheet},
        {.name = "mnuDataSep2", .place = P::DataMenu},
        {.command = C::Backup, .name = "mnuBackup", .caption = "バックアップを作成...",
         .place = P::DataMenu, .run = &W::makeBackup},
        {.command = C::Restore, .name = "mnuRestore", .caption = "バックアップから復元...",
         .place = P::DataMenu, .run = &W::restoreBackup},
        {.name = "mnuDataSep3", .place = P::DataMenu},
        {.command = C::Analytes, .name = "mnuAnalytes", .caption = "項目と基準範囲...",
         .place = P::DataMenu, .run = &W::showAnalytes},

        // The manual shipped with the program, also by F1 from any of its windows.
        {.command = C::Manual, .name = "mnuUse", .caption = "使い方",
         .keys = {.key = Qt::Key_F1, .applicationWide = true}, .place = P::HelpMenu,
         .run = &W::showManual},
        {.command = C::Credits, .name = "mnuKYOU", .caption = "ｸﾞﾗﾌｨｯｸ協力",
         .place = P::HelpMenu, .run = &W::showCredits},
        {.name = "mnuSep3", .place = P::HelpMenu},
        {.command = C::Version, .name = "mnuVer", .caption = "バージョン情報",
         .place = P::HelpMenu, .run = &W::showVersion},
    });
    // clang-format on
    return kRows;
}

// The navigation bar's moves, the date window while adding, leaving a new record.
std::span<const CommandEntry> MainRecordWindow::keyboardCommands()
{
    // clang-format off
    static constexpr auto kRows = std::to_array<CommandEntry>({
        // The moves press the navigation bar's buttons, which do nothing while it is disabled.
        {.command = C::First, .name = "keyFirst", .tooltip = "最初",
         .keys = standard(QKeySequence::MoveToStartOfDocument), .enabledIn = kBrowsingOnly,
         .presses = &W::firstRowButton},
        {.command = C::Previous, .name = "keyPrevious", .tooltip = "前",
         .keys = standard(QKeySequence::MoveToPreviousPage), .enabledIn = kBrowsingOnly,
         .presses = &W::previousRowButton},
        {.command = C::Next, .name = "keyNext", .tooltip = "次",
         .keys = standard(QKeySequence::MoveToNextPage), .enabledIn = kBrowsingOnly,
         .presses = &W::nextRowButton},
        {.command = C::Last, .name = "keyLast", .tooltip = "最後",
         .keys = standard(QKeySequence::MoveToEndOfDocument), .enabledIn = kBrowsingOnly,
         .presses = &W::lastRowButton},
        {.command = C::DateWindow, .name = "keyDeta", .tooltip = "Deta",
         .keys = ctrl(Qt::Key_D), .enabledIn = kAddingOnly, .presses = &W::dateButton},
        {.command = C::CancelAdd, .name = "keyCancelAdd",
         .keys = standard(QKeySequence::Cancel), .enabledIn = kAddingOnly,
         .run = &W::cancelAdding},
    });
    // clang-format on
    return kRows;
}

// Left to right on the menu bar. Each menu is enabled only while browsing, so adding or the
// delete-only state disables all three, both the menu and its menu-bar action.
std::span<const MenuEntry> MainRecordWindow::menuTable()
{
    // Usable only while browsing; "データ" holds the features of their own: the trend chart, CSV
    // files, backups.
    static constexpr auto kMenus = std::to_array<MenuEntry>({
        {Place::ViewMenu, "mnuHyu", "表示", kBrowsingOnly},
        {Place::DataMenu, "mnuData", "データ", kBrowsingOnly},
        {Place::HelpMenu, "mnuHelp", "ヘルプ", kBrowsingOnly},
    });
    return kMenus;
}

// A linear search of the combined table. Separators have no command and never match. Each Command
// appears in exactly one row, so the first match is the only one.
const CommandEntry& MainRecordWindow::commandEntry(Command command)
{
    const std::span<const CommandEntry> table = commandTable();
    const auto found =
        std::find_if(table.begin(), table.end(),
                     [command](const CommandEntry& entry) { return entry.command == command; });
    // Precondition: the command must be in the table. The check exists only in debug builds.
    Q_ASSERT(found != table.end());
    return *found;
}

} // namespace talvane
