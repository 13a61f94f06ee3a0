// SPDX-License-Identifier: GPL-3.0-or-later
#include "clickable_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>

namespace talvane {

namespace {

// Assistive tools see a button they can press, named by the label's caption.
class ClickableLabelAccessible : public QAccessibleWidget {
public:
    // The accessible role is Button, so assistive tools present the label as a pressable control
    // instead of static text.
    explicit ClickableLabelAccessible(ClickableLabel* label)
        : QAccessibleWidget(label, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        // A name set explicitly on the widget wins; the caption is used only when the Name text
        // comes back empty.
        QString text = QAccessibleWidget::text(t);
        auto* label = qobject_cast<ClickableLabel*>(widget());
        if (t == QAccessible::Name && text.isEmpty() && label)
            return label->text();
        return text;
    }
    // Press is the only action offered, and doAction routes it to click(), so it emits the same
    // clicked() signal as a mouse click.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        auto* label = qobject_cast<ClickableLabel*>(widget());
        if (name == pressAction() && label)
            label->click();
    }
    QStringList keyBindingsForAction(const QString& /*action*/) const override { return {}; }
};

// Returning nullptr for any other key or object leaves those widgets to Qt's other factories.
QAccessibleInterface* clickableLabelFactory(const QString& key, QObject* object)
{
    auto* label = qobject_cast<ClickableLabel*>(object);
    if (key == QLatin1String("talvane::ClickableLabel") && label)
        return new ClickableLabelAccessible(label);
    return nullptr;
}

} // namespace

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // A function-local static runs the installation only once per process, on the first label
    // constructed, however many labels follow.
    static const bool installed = [] {
        QAccessible::installFactory(clickableLabelFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setCursor(Qt::PointingHandCursor);
}

void ClickableLabel::click()
{
    emit clicked();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // The signal fires only when the left button is released inside the label, so pressing and
    // then dragging off it cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace talvane
