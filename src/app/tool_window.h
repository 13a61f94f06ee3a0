// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace talvane {

// Makes `window` a fixed tool window: small title bar with a close box only, not resizable,
// with the given client size in twips and the program's font.
void makeFixedToolWindow(QWidget* window, int widthTwips, int heightTwips);

// Moves a window to the centre of its screen the first time it is shown, its title bar inside the
// screen's available area. A window whose place was restored (keepWindowPlace()) stays there.
void centreOnFirstShow(QWidget* window);

// A label at a position given in twips, named as the program names it.
QLabel* addLabel(QWidget* parent, const char* name, const QString& text, int left, int top,
                 int width, int height);

// A push button at a position given in twips, named as the program names it.
QPushButton* addButton(QWidget* parent, const char* name, const QString& caption, int left, int top,
                       int width, int height);

// Makes a label wrap its text inside its rectangle. The design's font is narrower than the
// Japanese fonts found on Linux: when the text does not fit, the label's font is made smaller
// (down to 7 points) instead of cutting off lines.
void wrapToFit(QLabel* label);

} // namespace talvane
