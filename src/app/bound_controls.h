#pragma once

#include "store/bound_control.h"

#include <QObject>
#include <QPointer>

class QLabel;
class QLineEdit;

namespace talvane {

// Binds a QLineEdit to a cursor column. Any change of its text, by typing or by code, marks it
// changed; the cursor's own refresh does not.
class BoundLineEdit : public QObject, public BoundControl {
    Q_OBJECT
public:
    explicit BoundLineEdit(QLineEdit* edit);

    QString text() const override;
    void showValue(const QString& value) override;
    bool isChanged() const override { return m_changed; }

private:
    QPointer<QLineEdit> m_edit;
    bool m_changed = false;
    bool m_refreshing = false;
};

// Binds a QLabel to a cursor column: shows the value, never changes it.
class BoundLabel : public QObject, public BoundControl {
    Q_OBJECT
public:
    explicit BoundLabel(QLabel* label);

    QString text() const override;
    void showValue(const QString& value) override;
    bool isChanged() const override { return false; }

private:
    QPointer<QLabel> m_label;
};

} // namespace talvane
