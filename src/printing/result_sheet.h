// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/form_registry.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace talvane {

class RecordCursor;

// The one-page result sheet: the user, the collection date, today's date and the 62 values with
// their codes and ranges, in two halves. It is filled by the preview command, coloured and printed
// by the print panel; it reads nothing but the user's name, age and sex.
class ResultSheet : public QWidget, public CursorOwner {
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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void addItemRows();
    void addMarks();
    void updateMarks();

    RecordCursor* m_userRow; // the user's name, age and sex

    QList<QLineEdit*> m_boxes; // Text2..Text63
    QList<QLabel*> m_marks;    // beside the boxes, by box
    bool m_marksShown = false;
    QLabel* m_collectionDate = nullptr;
};

} // namespace talvane
