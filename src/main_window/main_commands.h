// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/icons.h"

#include <QKeyCombination>
#include <QKeySequence>
#include <QList>

#include <optional>

class QAbstractButton;

namespace talvane {

class MainRecordWindow;

// The main window's commands by role: its toolbar buttons, menu items and the commands that only
// the keyboard reaches. Each is declared once, in the table of main_commands.cpp.
enum class Command {
    // Toolbar.
    Add,
    Save,
    Delete,
    ShowInList,
    ItemList,
    Colour,
    Black,
    Preview,
    // "表示".
    ItemListFromMenu,
    ColourLegend,
    Extra,
    // "データ".
    Trend,
    ExportCsv,
    ImportCsv,
    ImportSheet,
    Backup,
    Restore,
    Analytes,
    // "ヘルプ".
    Manual,
    Credits,
    Version,
    // Keyboard only.
    First,
    Previous,
    Next,
    Last,
    DateWindow,
    CancelAdd,
};

// The three command states: browsing rows, entering one new row, or only "削除" usable.
enum class CommandState { Browsing, Adding, DeleteOnly };

// The command states in which a command or menu is enabled.
struct StateSet {
    bool browsing = false;
    bool adding = false;
    bool deleteOnly = false;

    constexpr bool contains(CommandState state) const
    {
        switch (state) {
        case CommandState::Browsing:
            return browsing;
        case CommandState::Adding:
            return adding;
        case CommandState::DeleteOnly:
            return deleteOnly;
        }
        return false;
    }
};

inline constexpr StateSet kBrowsingOnly{.browsing = true};
inline constexpr StateSet kAddingOnly{.adding = true};
inline constexpr StateSet kEveryState{.browsing = true, .adding = true, .deleteOnly = true};

// Where a command appears.
enum class Place { Toolbar, ViewMenu, DataMenu, HelpMenu, KeyboardOnly };

// The colour pair: "異常変色" is offered while the values are shown black, "黒色表示" while they
// are coloured. Each switches the other, in whatever state the window is; entering a state
// offers "異常変色" (where the state has it) and never "黒色表示".
enum class ColourRule { None, WhileBlack, WhileColoured };

// A command's keys: a platform's standard key, or one fixed combination.
struct CommandKeys {
    QKeySequence::StandardKey standard = QKeySequence::UnknownKey; // UnknownKey: `key` instead
    QKeyCombination key = Qt::Key_unknown;                         // Key_unknown: no key
    bool applicationWide = false; // also while another of the program's windows is active

    QList<QKeySequence> sequences() const;
};

// One row of the command table: a command, or a separator (no command) between toolbar buttons
// or menu items. Texts are UTF-8.
struct CommandEntry {
    std::optional<Command> command = std::nullopt;
    const char* name = nullptr; // the action's objectName, by which tests and tools find it
    const char* caption = nullptr;
    std::optional<ToolIcon> icon = std::nullopt;
    // The tip shown with the shortcut: on the toolbar button, or on the button that a
    // keyboard-only command presses.
    const char* tooltip = nullptr;
    CommandKeys keys = {};
    StateSet enabledIn = kEveryState;
    Place place = Place::KeyboardOnly;
    ColourRule colour = ColourRule::None;
    bool checkable = false; // a menu item with a check mark: shown or not
    void (MainRecordWindow::*run)() = nullptr;
    // Keyboard only: the window's button that the command presses instead of `run`.
    QAbstractButton* (MainRecordWindow::*presses)() const = nullptr;

    bool isSeparator() const { return !command.has_value(); }
};

// One of the menu bar's menus, left to right.
struct MenuEntry {
    Place place = Place::ViewMenu;
    const char* name = nullptr; // the menu's objectName
    const char* caption = nullptr;
    StateSet enabledIn = kBrowsingOnly;
};

} // namespace talvane
