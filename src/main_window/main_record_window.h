// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "main_commands.h"

#include "app/form_registry.h"
#include "store/record_cursor.h"

#include <QList>
#include <QMainWindow>
#include <QMap>

#include <optional>
#include <span>

class QAbstractButton;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolBar;

namespace talvane {

class ExtraPanel;
class NavigationBar;

// The ways "データ表示" shows the current record, by the program's numbering of its choices
// (Option1..Option6), which is not their order on screen.
enum class ViewChoice { History, CoreValues, RedCells, Liver, Differential, Grid };

// The main record window: one record of table Blood at a time, with its toolbar commands,
// colouring, view choice, date button, user name, status bar and menus.
class MainRecordWindow : public QMainWindow, public CursorOwner {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainRecordWindow)
public:
    using CommandState = talvane::CommandState;

    MainRecordWindow();
    ~MainRecordWindow() override;

    void openCursors() override;
    void closeCursors() override;
    void writePendingEdits() override;

    // The command table (main_commands.cpp): every toolbar button and separator, menu item and
    // keyboard-only command, in the order they are shown; and the menus, left to right.
    static std::span<const CommandEntry> commandTable();
    static std::span<const MenuEntry> menuTable();
    static const CommandEntry& commandEntry(Command command);

    // The action of a command (on the toolbar, in a menu or keyboard only).
    QAction* action(Command command) const;
    // Runs a command as its action does, whether the action is enabled or not.
    void run(Command command);

    void addRecord();
    void saveRecord();
    void deleteRecord();
    void showRecordInList();
    void showItemList();
    void showPrintPreview();
    void applyAbnormalColours();
    void resetColoursToBlack();
    // "追加項目": shows the panel of added analytes, or hides it.
    void toggleExtraPanel();
    // The panel of added analytes beside the window (hidden until asked for or needed).
    ExtraPanel* extraPanel() const { return m_extra; }
    // Escape while adding: asks whether to leave the new record unsaved (when anything was
    // entered) and, on yes, drops it and shows the record shown before.
    void cancelAdding();
    // The restricted state the login sets: only "削除" is usable.
    void setDeleteOnlyState();

    CommandState commandState() const { return m_state; }

    // Text1 (date) and Text2..Text63 (analytes 1..62) by box number; nullptr out of range.
    QLineEdit* box(int number) const;
    // The rows of table Blood, one shown at a time.
    RecordCursor* records() const { return m_records; }
    // The registered user's row of table pass, whose name the window shows.
    RecordCursor* userRecord() const { return m_userRecord; }

    // Opens the trend chart on analyte 1..62.
    static void showTrend(int analyte);
    // Opens the trend chart on the analyte stored in column `code` (one of the 62 or an added one).
    static void showTrendOf(const QString& code);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The parts of the command table.
    static std::span<const CommandEntry> toolbarCommands();
    static std::span<const CommandEntry> menuCommands();
    static std::span<const CommandEntry> keyboardCommands();

    void buildToolbar();
    void buildMenus();
    void buildDateGroup(QWidget* central);
    void buildViewChoices(QWidget* central);
    void buildUserGroup(QWidget* central);
    // The keyboard-only commands, and the tips of the buttons they press.
    void buildKeyboardCommands();
    // An action made from its table row, connected to its command.
    QAction* makeAction(const CommandEntry& entry, QWidget* container);
    void bindCursors();
    void buildStatusBar();
    void buildValues(QWidget* central);
    void buildExtraPanel();
    // The labels' tooltips again, for the ranges in use.
    void updateLabelTips();
    void onValidate(RecordCursor::Action action, bool* save);
    void reportStoreFailure(const QString& message);
    // Enables the commands and menus that `state` offers, by the table.
    void applyCommandStates(CommandState state);
    // The colour pair by the table's colour rules: "黒色表示" while coloured, else "異常変色".
    void offerColourPair(bool coloured) const;
    // Sets every control that the command states switch, for `state`.
    void enterState(CommandState state);
    void askAboutConflict(const QStringList& columns, bool* overwrite);
    template <class List> void appendShownRecord();
    // The first checked view choice, in their numbering order.
    std::optional<ViewChoice> checkedViewChoice() const;
    void tellOpenedReadOnly();
    void updateClock();
    // Shows the change of record `rowId` on the trend chart, or of many records without one.
    static void refreshTrend(std::optional<qint64> rowId = std::nullopt);
    // Writes the changed boxes of the current record (before work on the whole file); false
    // when they cannot be stored (the user has been told).
    bool writePendingEdit();

    // What the menu items and keys run.
    void showColourLegend();
    void showLastTrend();
    void exportCsv();
    void importCsv();
    void importSheet();
    void makeBackup();
    void restoreBackup();
    void showAnalytes();
    void showManual();
    void showCredits();
    void showVersion();
    QAbstractButton* firstRowButton() const;
    QAbstractButton* previousRowButton() const;
    QAbstractButton* nextRowButton() const;
    QAbstractButton* lastRowButton() const;
    QAbstractButton* dateButton() const;

    RecordCursor* m_records;
    RecordCursor* m_userRecord;
    QToolBar* m_toolbar = nullptr;
    QMap<Command, QAction*> m_actions;
    QMap<Place, QMenu*> m_menus;
    QGroupBox* m_viewChoices = nullptr;
    QMap<ViewChoice, QRadioButton*> m_viewChoiceButtons;
    QPushButton* m_dateButton = nullptr; // "Deta": the date window, shown while adding
    NavigationBar* m_navigation = nullptr;
    QLabel* m_userName = nullptr;
    QList<QLineEdit*> m_boxes; // index 0 is Text1
    QList<QLabel*> m_labels;   // of Text2 onwards, in catalogue order
    ExtraPanel* m_extra = nullptr;
    QLabel* m_datePanel = nullptr;
    QLabel* m_timePanel = nullptr;
    CommandState m_state = CommandState::Browsing;
    int m_lastAnalyte = 1;     // the analyte whose box had the focus last
    QString m_lastAdded;       // the added analyte whose box had it after that; empty when none
    bool m_closing = false;    // a close is writing the pending edit
    bool m_discarding = false; // cancelAdding() is dropping the new record
};

} // namespace talvane
