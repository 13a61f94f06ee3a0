// SPDX-License-Identifier: GPL-3.0-or-later
#include "tool_window.h"

#include "fonts.h"
#include "screen_fit.h"
#include "twips.h"
#include "window_place.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace talvane {

void makeFixedToolWindow(QWidget* window, int widthTwips, int heightTwips)
{
    window->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    window->setFont(uiFont());
    window->setFixedSize(twSize(widthTwips, heightTwips));
}

namespace {

class Centrer : public QObject {
public:
    explicit Centrer(QWidget* window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && window) {
            const QScreen* screen = window->screen();
            if (screen && !hasRestoredPlace(window)) {
                // The frame is not known before the window is first mapped: the one assumed
                // keeps the title bar on the screen all the same.
                const QMargins frame = frameMarginsOf(window);
                QRect outer = window->geometry().marginsAdded(frame);
                outer.moveCenter(screen->availableGeometry().center());
                window->setGeometry(clientPlaceInside(outer.marginsRemoved(frame),
                                                      screen->availableGeometry(), frame));
            }
            window->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void centreOnFirstShow(QWidget* window)
{
    new Centrer(window);
}

QLabel* addLabel(QWidget* parent, const char* name, const QString& text, int left, int top,
                 int width, int height)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(twRect(left, top, width, height));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* addButton(QWidget* parent, const char* name, const QString& caption, int left, int top,
                       int width, int height)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(twRect(left, top, width, height));
    return button;
}

void wrapToFit(QLabel* label)
{
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = label->font();
    const QRect box(0, 0, label->width(), 100000);
    while (font.pointSizeF() > 7.0) {
        const QRect needed = QFontMetrics(font).boundingRect(box, Qt::TextWordWrap, label->text());
        // A text without break opportunities stays one line: its width must fit as well.
        if (needed.height() <= label->height() && needed.width() <= label->width())
            break;
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    label->setFont(font);
}

} // namespace talvane
