// SPDX-License-Identifier: GPL-3.0-or-later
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
    // A value box takes at most kMaxValueLength characters and shows a longer stored text cut,
    // with a mark (see valueForDisplay); other boxes show and write back any text whole.
    enum class Length { Whole, Value };
    explicit BoundLineEdit(QLineEdit* edit, Length length = Length::Whole);

    QString text() const override;
    void showValue(const QString& value) override;
    bool isChanged() const override { return m_changed; }

private:
    QPointer<QLineEdit> m_edit;
    Length m_length;
    bool m_changed = false;
    bool m_refreshing = false;
};

// Binds a QLabel to a cursor column: shows the value, never changes it. A masked label shows
// "******" for any stored value instead of the value itself (for secrets).
class BoundLabel : public QObject, public BoundControl {
    Q_OBJECT
public:
    enum class Mode { Plain, Masked };
    explicit BoundLabel(QLabel* label, Mode mode = Mode::Plain);

    QString text() const override;
    void showValue(const QString& value) override;
    bool isChanged() const override { return false; }

private:
    QPointer<QLabel> m_label;
    Mode m_mode;
};

} // namespace talvane
