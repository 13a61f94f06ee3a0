// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "reading/sheet_reading.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace talvane::transfer {

// "結果票の読み込み": what was read from one result sheet, for the user to check and correct before
// anything is stored. The page on the left with a frame around every value read; on the right the
// test date and one row per value (analyte, value, unit, printed range, how sure the reader is),
// each taken or left by its check box. "この内容で追加" checks the texts, asks when the same record
// is stored already, adds the analytes of the shipped list that the rows need, adds one record
// and offers the printed ranges that differ from the ones in use as the user's own; "キャンセル"
// and the close box store nothing.
class SheetReviewWindow : public QDialog {
    Q_OBJECT
public:
    // The table's columns.
    enum Column { AnalyteColumn, ValueColumn, UnitColumn, RangeColumn, CertaintyColumn };
    // The item data of the analyte column that holds the analyte's code.
    static constexpr int kCodeRole = Qt::UserRole + 1;

    explicit SheetReviewWindow(reading::SheetReading reading, QWidget* parent = nullptr);

    // The record "この内容で追加" added; nothing before.
    std::optional<qint64> addedRowId() const { return m_addedRowId; }
    // The page shown (index into the reading's pages), -1 when there is none.
    int shownPage() const { return m_shownPage; }
    // The frame of a row's value on the page shown; nullptr when the value is on another page or
    // has no box.
    QGraphicsRectItem* frameOf(int row) const { return m_frames.value(row, nullptr); }
    // Whether a row's frame is drawn as the selected one.
    bool frameStandsOut(int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One checked row, as it will be stored.
    struct TakenValue {
        QString code;
        QString caption;
        QString value;
        QString rangeLow; // printed limits, as corrected; empty when none
        QString rangeHigh;
        QString rangeText;
        bool missing = false; // a shipped analyte the database has not added yet
    };
    struct Record {
        QString date;
        QList<TakenValue> values;
    };

    QWidget* buildPageSide();
    QWidget* buildReviewSide();
    void fillTable();
    void fillRow(int row, const reading::ReadValue& value);
    void markUnsure(int row, const QString& reason);
    void showPage(int page);
    void fitPage();
    void selectRowOfFrame(int row);
    void showFrameOfRow();
    void styleFrames();
    void updateAnalyteText(int row);

    // "この内容で追加": every step; true when the record was added.
    bool addRecord();
    QString collect(Record* record) const;
    QString collectRow(int row, TakenValue* taken) const;
    // Whether to go on when the same record is stored already; false stops (`close`: with the
    // window closed).
    bool sameRecordAllowed(const Record& record, bool* close);
    bool addMissingAnalytes(const Record& record, QStringList* added);
    bool insertRecord(const Record& record, QString* error);
    void offerRanges(const Record& record);

    reading::SheetReading m_reading;
    QGraphicsView* m_pageView = nullptr;
    QGraphicsScene* m_scene = nullptr;
    QComboBox* m_pages = nullptr;
    QLineEdit* m_date = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_missingNote = nullptr;
    QHash<int, QGraphicsRectItem*> m_frames; // by row, on the page shown
    int m_shownPage = -1;
    int m_selectedRow = -1;
    bool m_filling = false;
    std::optional<qint64> m_addedRowId;
};

} // namespace talvane::transfer
