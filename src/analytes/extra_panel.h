// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace talvane {

class BoundLineEdit;
class RecordCursor;
struct Analyte;

// The analytes the user added, one row each (caption, value box, unit, range in use), in a tool
// window beside the main window. The value boxes are bound to the main window's cursor on
// "Blood", so they follow its record and are written with it like the main window's own boxes.
// The window is rebuilt whenever the catalogue changes, keeping what was typed in boxes that
// stay. It opens by itself when a record with a value in an added analyte is shown, unless the
// user closed it while that record was shown.
class ExtraPanel : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExtraPanel)
public:
    // `records`: the main window's cursor on "Blood"; `creatinine`: the main window's box of CRE,
    // from which eGFR is computed; `mainWindow`: the window the panel stays beside.
    ExtraPanel(RecordCursor* records, QLineEdit* creatinine, QWidget* mainWindow);
    ~ExtraPanel() override;

    // The value box of an added analyte shown here; nullptr otherwise.
    QLineEdit* box(const QString& code) const;
    // The value boxes, in catalogue order.
    QList<QLineEdit*> boxes() const;

    // Colours the boxes by the range in use of their analytes, as "異常変色" does.
    void colourBoxes();
    // Shows every box in the palette's text colour, as "黒色表示" does.
    void blackenBoxes();
    void clearBoxes();
    void setBoxesReadOnly(bool readOnly);

    // Shown or hidden at the user's wish (the menu item): hiding remembers the record shown, for
    // which the panel does not open by itself again.
    void setShownByUser(bool shown);
    // Moves the window beside the main window: to its right, or to its left when the screen has
    // no room on the right.
    void placeBesideMain();

signals:
    void shownChanged(bool shown);
    // The box of added analyte `code` took the focus.
    void analyteFocused(const QString& code);
    // The user double-clicked the caption of added analyte `code`: its trend chart is wanted.
    void trendRequested(const QString& code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Row {
        QLabel* caption = nullptr;
        QLineEdit* box = nullptr;
        QLabel* computed = nullptr;
        QLabel* unit = nullptr;
        QLabel* range = nullptr;
        BoundLineEdit* binding = nullptr;
    };
    class RecordWatch;

    static QList<QWidget*> widgetsOf(const Row& row);
    void rebuild();
    void makeRow(const Analyte& analyte, Row* row);
    static void updateRow(const Analyte& analyte, const Row& row);
    void dropRow(const QString& code, const Row& row);
    void layOutRows(const QList<const Analyte*>& shown);
    // Shows the eGFR computed from the CRE box while the eGFR box is empty.
    void updateComputed();
    // A record became current: opens the panel when it holds a value of an added analyte.
    void recordShown();
    bool recordHasAddedValue() const;

    QPointer<RecordCursor> m_records; // the main window's, which may go first
    QPointer<QLineEdit> m_creatinine;
    QWidget* m_main;
    RecordWatch* m_watch;
    QScrollArea* m_scroll;
    QWidget* m_rowsWidget;
    QGridLayout* m_grid;
    QLabel* m_none;
    QHash<QString, Row> m_rows;
    QStringList m_order; // codes shown, in catalogue order
    bool m_readOnly = false;
    bool m_coloured = false;
    // The record shown when the user closed the panel: it does not open by itself for it again.
    bool m_dismissed = false;
    std::optional<qint64> m_dismissedRow;
};

} // namespace talvane
