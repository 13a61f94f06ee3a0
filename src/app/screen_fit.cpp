// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace talvane {

namespace {

const char* const kPageName = "screenFitPage";
const char* const kFittedProperty = "talvaneFitted";

bool fits(const QSize& size, const QSize& room)
{
    return size.width() <= room.width() && size.height() <= room.height();
}

QScrollArea* newScrollArea(QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(QStringLiteral("screenFitArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(false);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return area;
}

// The designed size plus room for the scroll bars it will need inside `room`.
QSize withScrollBars(const QSize& designed, const QSize& room, const QWidget* window)
{
    const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
    QSize size = designed;
    if (designed.height() > room.height())
        size.rwidth() += bar;
    if (designed.width() > room.width())
        size.rheight() += bar;
    return size.boundedTo(room);
}

// A main window: the central widget goes into a scroll area; menu, toolbar and status bar stay.
void scrollCentral(QMainWindow* window, const QSize& room)
{
    const QSize whole = window->size();
    QWidget* central = window->takeCentralWidget();
    const QSize designed = central->size();
    auto* area = newScrollArea(window);
    area->setWidget(central);
    window->setCentralWidget(area);
    const QSize around = whole - designed; // menu, toolbar, status bar
    const QSize fitted = withScrollBars(designed, room - around, window) + around;
    window->setFixedSize(fitted.boundedTo(room));
}

// Any other window: its children move onto a page of the designed size inside a scroll area.
void scrollChildren(QWidget* window, const QSize& room)
{
    const QSize designed = window->size();
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(kPageName));
    page->setFixedSize(designed);
    // The page draws what the window drew behind its children (the print sheet's white paper).
    page->setPalette(window->palette());
    page->setAutoFillBackground(window->autoFillBackground());
    page->setBackgroundRole(window->backgroundRole());
    const QList<QWidget*> children = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child->isWindow())
            continue;
        const QRect place = child->geometry();
        const bool hidden = child->isHidden();
        child->setParent(page);
        child->setGeometry(place);
        child->setVisible(!hidden);
    }
    auto* area = newScrollArea(window);
    area->setWidget(page);
    const QSize fitted = withScrollBars(designed, room, window);
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window->setFixedSize(fitted);
    area->setGeometry(window->rect());
    area->show();
}

class ScreenFitter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !window->isWindow() || window->property(kFittedProperty).toBool())
            return false;
        const Qt::WindowType type = window->windowType();
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool)
            return false;
        window->setProperty(kFittedProperty, true);
        if (const QScreen* screen = window->screen()) {
            const QRect available = screen->availableGeometry();
            fitIntoScreen(window, available);
            // Placed by the program (centred, or where it was last): kept inside the screen.
            if (window->testAttribute(Qt::WA_Moved))
                window->setGeometry(
                    clientPlaceInside(window->geometry(), available, frameMarginsOf(window)));
        }
        return false;
    }
};

} // namespace

QMargins frameMarginsOf(const QWidget* window)
{
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return {};
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const QMargins known(client.left() - frame.left(), client.top() - frame.top(),
                         frame.right() - client.right(), frame.bottom() - client.bottom());
    return known.isNull() ? kAssumedFrame : known;
}

QSize clientSizeInside(const QSize& wanted, const QRect& available, const QMargins& frame)
{
    return wanted.boundedTo(available.marginsRemoved(frame).size());
}

QRect clientPlaceInside(const QRect& client, const QRect& available, const QMargins& frame)
{
    QRect outer = client.marginsAdded(frame);
    if (outer.right() > available.right())
        outer.moveRight(available.right());
    if (outer.bottom() > available.bottom())
        outer.moveBottom(available.bottom());
    if (outer.left() < available.left())
        outer.moveLeft(available.left());
    if (outer.top() < available.top())
        outer.moveTop(available.top());
    return outer.marginsRemoved(frame);
}

bool fitIntoScreen(QWidget* window, const QRect& available)
{
    const QSize room = clientSizeInside(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), available,
                                        frameMarginsOf(window));
    if (fits(window->size(), room) || contentOf(window) != window)
        return false;
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget()) {
        scrollCentral(main, room);
        return true;
    }
    // Windows laid out by a layout (the trend chart, message boxes) become as small as their
    // layout lets them; fixed windows of the design scroll.
    const bool fixed = window->minimumSize() == window->maximumSize();
    if (!fixed || window->layout()) {
        window->resize(window->size().boundedTo(room).expandedTo(window->minimumSize()));
        return true;
    }
    scrollChildren(window, room);
    return true;
}

QWidget* contentOf(QWidget* window)
{
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        if (auto* area = qobject_cast<QScrollArea*>(main->centralWidget());
            area && area->objectName() == QLatin1String("screenFitArea"))
            return area->widget();
        return window;
    }
    if (auto* page = window->findChild<QWidget*>(QString::fromLatin1(kPageName)))
        return page;
    return window;
}

void fitWindowsToScreens()
{
    // Once per application: the fitter is its child, found by name.
    const QString name = QStringLiteral("talvane-screen-fitter");
    if (qApp->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* fitter = new ScreenFitter(qApp);
    fitter->setObjectName(name);
    qApp->installEventFilter(fitter);
}

} // namespace talvane
