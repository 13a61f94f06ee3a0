// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation_bar.h"

#include "store/record_cursor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace talvane {

NavigationBar::NavigationBar(RecordCursor* cursor, QWidget* parent)
    : QWidget(parent), m_cursor(cursor)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_first = makeButton(QStringLiteral("|◀"), QStringLiteral("最初"));
    m_previous = makeButton(QStringLiteral("◀"), QStringLiteral("前"));
    m_caption = new QLabel(cursor->caption(), this);
    m_caption->setObjectName(QStringLiteral("caption"));
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setFrameShape(QFrame::Panel);
    m_caption->setFrameShadow(QFrame::Sunken);
    m_next = makeButton(QStringLiteral("▶"), QStringLiteral("次"));
    m_last = makeButton(QStringLiteral("▶|"), QStringLiteral("最後"));
    layout->addWidget(m_first);
    layout->addWidget(m_previous);
    layout->addWidget(m_caption, 1);
    layout->addWidget(m_next);
    layout->addWidget(m_last);

    connect(m_first, &QToolButton::clicked, this,
            [this] { m_cursor->moveFirst(RecordCursor::Origin::Bar); });
    connect(m_previous, &QToolButton::clicked, this,
            [this] { m_cursor->movePrevious(RecordCursor::Origin::Bar); });
    connect(m_next, &QToolButton::clicked, this,
            [this] { m_cursor->moveNext(RecordCursor::Origin::Bar); });
    connect(m_last, &QToolButton::clicked, this,
            [this] { m_cursor->moveLast(RecordCursor::Origin::Bar); });
    connect(cursor, &RecordCursor::captionChanged, m_caption, &QLabel::setText);
    connect(cursor, &RecordCursor::enabledChanged, this, &NavigationBar::updateState);
    updateState(cursor->isEnabled());
}

QToolButton* NavigationBar::makeButton(const QString& glyph, const QString& name)
{
    auto* button = new QToolButton(this);
    button->setText(glyph);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    button->setFixedWidth(21);
    return button;
}

void NavigationBar::updateState(bool enabled)
{
    QWidget::setEnabled(enabled);
}

} // namespace talvane
