// SPDX-License-Identifier: GPL-3.0-or-later
#include "date_window.h"

#include "main_record_window.h"

#include "app/fonts.h"
#include "app/form_registry.h"
#include "app/named_combo_box.h"
#include "app/tool_window.h"
#include "app/twips.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace talvane {

namespace {

// Editable with NoInsert: a typed text stays in the edit field but is never added to the list.
// setEditText comes after addItems because adding items to an empty combo selects the first one.
// The year combo would show "1990" without it; with it, it shows "2001".
QComboBox* makeCombo(QWidget* parent, const char* name, const QRect& rect, const QStringList& items,
                     const QString& text)
{
    auto* combo = new NamedComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setGeometry(rect);
    combo->addItems(items);
    combo->setEditText(text);
    return combo;
}

// Zero-padded decimal texts from first to last inclusive. For example, numbered(1, 12, 2) gives
// "01" … "12". If first is greater than last, the list is empty.
QStringList numbered(int first, int last, int width)
{
    QStringList list;
    for (int n = first; n <= last; ++n)
        list << QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
    return list;
}

} // namespace

DateWindow::DateWindow()
{
    // This window is form Form7: tests and tools find it by that name.
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("Date"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(uiFont());
    setFixedSize(twSize(4680, 1620));

    m_year = makeCombo(this, "Combo1", twRect(120, 480, 1335, 300), numbered(1990, 2020, 4),
                       QStringLiteral("2001"));
    addLabel(this, "Label1", QStringLiteral("年"), 1440, 600, 255, 255)->setBuddy(m_year);
    m_year->setAccessibleName(QStringLiteral("年"));
    m_month = makeCombo(this, "Combo2", twRect(1800, 480, 975, 300), numbered(1, 12, 2),
                        QStringLiteral("01"));
    addLabel(this, "Label2", QStringLiteral("月"), 2760, 600, 375, 255)->setBuddy(m_month);
    m_month->setAccessibleName(QStringLiteral("月"));
    m_day = makeCombo(this, "Combo3", twRect(3120, 480, 975, 300), numbered(1, 31, 2),
                      QStringLiteral("01"));
    addLabel(this, "Label3", QStringLiteral("日"), 4080, 600, 375, 255)->setBuddy(m_day);
    m_day->setAccessibleName(QStringLiteral("日"));
    QPushButton* inputButton =
        addButton(this, "Command1", QStringLiteral("Input"), 1440, 1200, 1695, 255);
    connect(inputButton, &QPushButton::clicked, this, &DateWindow::input);

    // Tab goes year, month, day, then Input, the same order the date is read in.
    setTabOrder(m_year, m_month);
    setTabOrder(m_month, m_day);
    setTabOrder(m_day, inputButton);
}

// currentText of an editable combo is its edit field's text, so typed values go in unchecked. For
// example, "2001", "03" and "15" give "2001/03/15".
void DateWindow::input()
{
    const QString date = m_year->currentText() + QLatin1Char('/') + m_month->currentText() +
                         QLatin1Char('/') + m_day->currentText();
    // box(1) is the main window's read-only date box. If no main window exists, the date is
    // dropped, but this window still closes.
    if (auto* main = forms().find<MainRecordWindow>())
        main->box(1)->setText(date);
    close();
}

} // namespace talvane
