// SPDX-License-Identifier: GPL-3.0-or-later
#include "named_combo_box.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QItemSelectionModel>
#include <QLineEdit>

namespace talvane {

namespace {

// The children are those of Qt's combo box interface: the popup's list, whose items are the
// choices, and for an editable box its line edit. Only the name differs.
enum ComboChild : int { ListChild, EditChild };

class NamedComboAccessible : public QAccessibleWidget {
public:
    explicit NamedComboAccessible(NamedComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
        addControllingSignal(QStringLiteral("activated(int)"));
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return combo()->isEditable() ? combo()->lineEdit()->text() : combo()->currentText();
        return QAccessibleWidget::text(t);
    }

    int childCount() const override
    {
        return combo()->isEditable() ? EditChild + 1 : ListChild + 1;
    }

    QAccessibleInterface* child(int index) const override
    {
        if (index == ListChild)
            return QAccessible::queryAccessibleInterface(combo()->view());
        if (index == EditChild && combo()->isEditable())
            return QAccessible::queryAccessibleInterface(combo()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (child->object() == combo()->view())
            return ListChild;
        if (combo()->isEditable() && child->object() == combo()->lineEdit())
            return EditChild;
        return -1;
    }

    // An editable box is the focus proxy of its line edit, which is still what is typed into.
    QAccessibleInterface* focusChild() const override
    {
        return combo()->isEditable() ? child(EditChild) : nullptr;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = combo()->view()->isVisible();
        s.collapsed = !s.expanded;
        s.editable = combo()->isEditable();
        return s;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == showMenuAction() || name == pressAction()) {
            if (combo()->view()->isVisible())
                combo()->hidePopup();
            else
                combo()->showPopup();
        }
    }
    QStringList keyBindingsForAction(const QString& /*action*/) const override { return {}; }

private:
    QComboBox* combo() const { return qobject_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* namedComboFactory(const QString& key, QObject* object)
{
    auto* combo = qobject_cast<NamedComboBox*>(object);
    if (key == QLatin1String("talvane::NamedComboBox") && combo)
        return new NamedComboAccessible(combo);
    return nullptr;
}

} // namespace

NamedComboBox::NamedComboBox(QWidget* parent) : QComboBox(parent)
{
    // The name no longer says the current choice, so the list does: the item shown (typed, in an
    // editable box) is the list's selected one while the popup is closed too, which is where
    // screen readers read the value.
    auto select = [this] {
        QItemSelectionModel* selection = view()->selectionModel();
        if (!selection)
            return;
        const int index = isEditable() ? findText(currentText(), Qt::MatchExactly) : currentIndex();
        if (index < 0)
            selection->clear();
        else
            selection->setCurrentIndex(model()->index(index, modelColumn(), rootModelIndex()),
                                       QItemSelectionModel::ClearAndSelect);
    };
    connect(this, &QComboBox::currentIndexChanged, this, select);
    connect(this, &QComboBox::editTextChanged, this, select);
    static const bool installed = [] {
        QAccessible::installFactory(namedComboFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace talvane
