// SPDX-License-Identifier: GPL-3.0-or-later
#include "bound_controls.h"

#include "store/value_text.h"

#include <QLabel>
#include <QLineEdit>

#include <limits>

namespace talvane {

BoundLineEdit::BoundLineEdit(QLineEdit* edit, Length length)
    : QObject(edit), m_edit(edit), m_length(length)
{
    // A text box cuts texts at 32767 characters by default: other stored texts must show, and
    // be written back, whole.
    edit->setMaxLength(length == Length::Value ? static_cast<int>(kMaxValueLength)
                                               : std::numeric_limits<int>::max());
    connect(edit, &QLineEdit::textChanged, this, [this] {
        if (!m_refreshing)
            m_changed = true;
    });
}

QString BoundLineEdit::text() const
{
    return m_edit ? m_edit->text() : QString();
}

void BoundLineEdit::showValue(const QString& value)
{
    m_refreshing = true;
    if (m_edit) {
        m_edit->setText(m_length == Length::Value ? valueForDisplay(value) : value);
        m_edit->setCursorPosition(0);
    }
    m_refreshing = false;
    m_changed = false;
}

BoundLabel::BoundLabel(QLabel* label, Mode mode) : QObject(label), m_label(label), m_mode(mode)
{
    label->setTextFormat(Qt::PlainText); // stored texts are shown as written, never as markup
}

QString BoundLabel::text() const
{
    return m_label ? m_label->text() : QString();
}

void BoundLabel::showValue(const QString& value)
{
    if (!m_label)
        return;
    if (m_mode == Mode::Masked)
        m_label->setText(value.isEmpty() ? QString() : QStringLiteral("******"));
    else
        m_label->setText(valueForDisplay(value));
}

} // namespace talvane
