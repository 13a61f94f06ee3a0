#pragma once

#include "app/form_registry.h"
#include "store/record_cursor.h"

#include <QList>
#include <QMainWindow>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolBar;

namespace talvane {

class NavigationBar;
class ReviewList;

// The main record window: one record of table Blood at a time, with its toolbar commands,
// colouring, view choice, date button, user name, status bar and menus.
class MainRecordWindow : public QMainWindow, public CursorOwner {
    Q_OBJECT
public:
    static constexpr int kToolbarButtons = 15;
    // The toolbar's commands by their 1-based index among its 15 actions (the others are
    // separators).
    enum class ToolButton : int {
        Add = 1,
        Save = 2,
        Delete = 4,
        ShowInList = 6,
        ItemList = 8,
        Colour = 12,
        Black = 13,
        Preview = 15,
    };

    MainRecordWindow();
    ~MainRecordWindow() override;

    void openCursors() override;
    void closeCursors() override;
    void writePendingEdits() override;

    // Toolbar button by its 1-based index; separators are actions too.
    QAction* toolbarButton(int index) const;
    // The toolbar's click handler: runs the command of the button with this index.
    void toolbarButtonClick(int index);

    void addRecord();
    void saveRecord();
    void deleteRecord();
    void showRecordInList();
    void showItemList();
    void showPrintPreview();
    void applyAbnormalColours();
    void resetColoursToBlack();
    // Escape while adding: asks whether to leave the new record unsaved (when anything was
    // entered) and, on yes, drops it and shows the record shown before.
    void cancelAdding();
    // The restricted state the login sets: only "削除" is usable.
    void setDeleteOnlyState();

    // The three command states: browsing rows, entering one new row, or only "削除" usable.
    enum class CommandState { Browsing, Adding, DeleteOnly };
    CommandState commandState() const { return m_state; }

    // Text1 (date) and Text2..Text63 (analytes 1..62) by box number; nullptr out of range.
    QLineEdit* box(int number) const;
    RecordCursor* data1() const { return m_data1; }
    RecordCursor* data2() const { return m_data2; }

    // Opens the trend chart on analyte 1..62.
    void showTrend(int analyte);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    void buildMenus();
    // The keyboard shortcuts of the commands, with their tooltips.
    void buildShortcuts();
    // The window's action named `name` (toolbar, menus or keyboard only), or nullptr.
    QAction* command(const QString& name) const;
    void buildStatusBar();
    void buildValues(QWidget* central);
    void onValidate(RecordCursor::Action action, bool* save);
    void setButtonsEnabled(std::initializer_list<ToolButton> buttons, bool enabled);
    // Sets every control that the command states switch, for `state`.
    void enterState(CommandState state);
    void askAboutConflict(const QStringList& columns, bool* overwrite);
    void setNavigationEnabled(bool enabled);
    template <class List> void appendShownRecord();
    void updateClock();
    void refreshTrend();
    // Writes the changed boxes of the current record (before work on the whole file); false
    // when they cannot be stored (the user has been told).
    bool writePendingEdit();

    RecordCursor* m_data1;
    RecordCursor* m_data2;
    QToolBar* m_toolbar = nullptr;
    QList<QAction*> m_buttons;
    QMenu* m_mnuHyu = nullptr;
    QMenu* m_mnuData = nullptr;
    QMenu* m_mnuHelp = nullptr;
    QGroupBox* m_frame3 = nullptr;
    QList<QRadioButton*> m_options;
    QPushButton* m_command1 = nullptr;
    NavigationBar* m_navigation = nullptr;
    QLabel* m_label64 = nullptr;
    QList<QLineEdit*> m_boxes; // index 0 is Text1
    QLabel* m_datePanel = nullptr;
    QLabel* m_timePanel = nullptr;
    CommandState m_state = CommandState::Browsing;
    int m_lastAnalyte = 1;     // the analyte whose box had the focus last
    bool m_closing = false;    // a close is writing the pending edit
    bool m_discarding = false; // cancelAdding() is dropping the new record
    // Commands reached only by the keyboard (moves, date window, cancel): usable while browsing
    // or while adding.
    QList<QAction*> m_browsingKeys;
    QList<QAction*> m_addingKeys;
};

} // namespace talvane
