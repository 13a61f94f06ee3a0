// SPDX-License-Identifier: GPL-3.0-or-later
#include "secret_fields.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>

namespace talvane {

namespace {

// Name, role and state of the box, but none of its text.
class SecretAccessible : public QAccessibleWidget {
public:
    explicit SecretAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::EditableText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name || t == QAccessible::Description || t == QAccessible::Help)
            return QAccessibleWidget::text(t);
        return {};
    }
};

// Asked with the most derived class name first, so it answers before Qt's own line-edit
// interface would.
QAccessibleInterface* secretFactory(const QString& key, QObject* object)
{
    auto* box = qobject_cast<QWidget*>(object);
    if (key == QLatin1String("talvane::StoredSecretBox") && box)
        return new SecretAccessible(box);
    return nullptr;
}

} // namespace

void maskWithAsterisks(QLineEdit* edit)
{
    // The program's style (installAppearance) makes the mask character "*".
    edit->setEchoMode(QLineEdit::Password);
}

StoredSecretBox::StoredSecretBox(QWidget* parent) : QLineEdit(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(secretFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace talvane
