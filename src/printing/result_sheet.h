// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/form_registry.h"
#include "app/page_printing.h"

#include <QHash>
#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace talvane {

class AddedValuesPage;
class RecordCursor;

// The result sheet: the user, the collection date, today's date and the 62 values with their
// codes and ranges (the range in use: the user's own once set), in two halves. The analytes the
// user added that hold a value in the record follow on pages of their own, printed after the
// sheet. It is filled by the preview command, coloured and printed by the print panel; it reads
// nothing but the user's name, age and sex.
class ResultSheet : public QWidget, public CursorOwner, public PagedWindow {
    Q_OBJECT
public:
    ResultSheet();
    void openCursors() override;
    void closeCursors() override;

    // The value box Text2..Text63 by box number; nullptr out of range.
    QLineEdit* box(int number) const;
    // Sets the collection date shown under the name.
    void setCollectionDate(const QString& date);
    // Puts "H" beside each high value and "L" beside each low one (by the colour rule), so that
    // a grey-scale print still tells them apart; kept up to date as the values change. Off when
    // the sheet opens.
    void setHighLowMarks(bool shown);
    bool highLowMarks() const { return m_marksShown; }
    // The mark beside value box Text2..Text63; nullptr out of range.
    QLabel* mark(int number) const;

    // The values of the added analytes in the record, by code. Those shown in the catalogue
    // (not hidden) with a value are listed after the 62, as many pages as they need.
    void setAddedValues(const QHash<QString, QString>& values);
    // Colours every value by the range in use of its analyte, or (false) draws them all black.
    void colourValues(bool coloured);
    // The sheet, then the pages of added analytes.
    QList<QWidget*> printedPages() override;
    // The range label beside value box Text2..Text63; nullptr out of range.
    QLabel* rangeLabel(int number) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void addItemRows();
    void addMarks();
    void updateMarks();
    // The ranges in use, and the pages of added analytes, after a change of the catalogue.
    void followCatalogue();
    void showRanges();
    void layOutAddedPages();
    QList<QLineEdit*> addedBoxes() const;

    RecordCursor* m_userRow; // the user's name, age and sex

    QList<QLineEdit*> m_boxes; // Text2..Text63
    QList<QLabel*> m_marks;    // beside the boxes, by box
    QList<QLabel*> m_ranges;   // beside the boxes, by box
    bool m_marksShown = false;
    bool m_coloured = false;
    QLabel* m_name = nullptr;
    QLabel* m_collectionDate = nullptr;
    QHash<QString, QString> m_addedValues;
    QList<AddedValuesPage*> m_addedPages;
};

} // namespace talvane
