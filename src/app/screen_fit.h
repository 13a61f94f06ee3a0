// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace talvane {

// The room a window frame takes around the client area while the window system has not told it
// yet (before the first map): a title bar and thin borders.
inline constexpr QMargins kAssumedFrame(8, 36, 8, 8);

// The frame around a window's client area as the window system gives it, kAssumedFrame while it
// has not told it yet.
QMargins frameMarginsOf(const QWidget* window);

// The client size a window that wants `wanted` gets inside the screen area `available` when its
// frame takes `frame`: `wanted` when it fits, else cut to the room there is.
QSize clientSizeInside(const QSize& wanted, const QRect& available, const QMargins& frame);

// The client area `client` moved the least so that it and its frame lie inside `available`; when
// it is too large, its title bar (top left) stays visible.
QRect clientPlaceInside(const QRect& client, const QRect& available, const QMargins& frame);

// Makes a top-level window fit into `available`. A window that fits is left as it is. A fixed
// window larger than the room keeps its content at the designed size and shows it in a scroll
// area (the menu, toolbar and status bar of a main window stay outside it); a resizable one is
// made smaller. Returns whether the window was changed.
bool fitIntoScreen(QWidget* window, const QRect& available);

// The widget that holds the designed content of `window`: the window itself, or the page inside
// the scroll area fitIntoScreen() put in.
QWidget* contentOf(QWidget* window);

// From now on every window is fitted into the available area of its screen when it is first
// shown, and kept inside it.
void fitWindowsToScreens();

} // namespace talvane
