#include "bound_controls.h"

#include <QLabel>
#include <QLineEdit>

#include <limits>

namespace talvane {

BoundLineEdit::BoundLineEdit(QLineEdit* edit) : QObject(edit), m_edit(edit)
{
    // A text box cuts texts at 32767 characters by default: stored texts of any length must
    // show, and be written back, whole.
    edit->setMaxLength(std::numeric_limits<int>::max());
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
        m_edit->setText(value);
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
        m_label->setText(value);
}

} // namespace talvane
