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
class Form15 : public QWidget, public CursorOwner {
    Q_OBJECT
public:
    Form15();
    void openCursors() override;
    void closeCursors() override;

    // The value box Text2..Text63 by box number; nullptr out of range.
    QLineEdit* box(int number) const;
    // Sets the collection date shown under the name.
    void setCollectionDate(const QString& date);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    RecordCursor* m_data1;
    QList<QLineEdit*> m_boxes; // Text2..Text63
    QLabel* m_collectionDate;
};

} // namespace talvane
