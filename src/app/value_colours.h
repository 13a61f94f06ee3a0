// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/analyte_catalogue.h"
#include "store/threshold_table.h"

#include <QColor>
#include <QPalette>

#include <functional>

class QLineEdit;

namespace talvane {

// Text colours of value boxes on the standard light palette (black text on white).
inline const QColor kRed(255, 0, 0);
inline const QColor kBlack(0, 0, 0);
inline const QColor kBlue(0, 0, 250);

// The contrast ratio of two colours as the accessibility guidelines define it (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);

// `wanted`, or when it has less than `ratio` contrast against `background`, the colour of the same
// hue made lighter (on a dark background) or darker (on a light one) just enough to reach it.
QColor readableOn(const QColor& wanted, const QColor& background, double ratio = 4.5);

// The contrast value colours are picked for. Above the 4.5:1 asked of text: the strokes of small
// characters are smoothed at their edges and drawn a little lighter or darker than their colour.
inline constexpr double kValueContrast = 5.0;

// The three value colours used against one background.
struct ValueColours {
    QColor red = kRed;
    QColor black = kBlack;
    QColor blue = kBlue;

    QColor of(ColourDecision decision) const;
};

// Whether `palette` is the standard light one (black text on white boxes), for which the program
// keeps its designed colours exactly.
bool isStandardLight(const QPalette& palette);

// The value colours for text drawn on `background` with the palette's own text colour `text`.
// Black text on white keeps the program's colours exactly; on any other background "black" is the
// palette's text colour, and red and blue are picked to keep kValueContrast against it.
ValueColours valueColoursOn(const QColor& background, const QColor& text);
// The same for text drawn in boxes (base and text colours) of `palette`.
ValueColours valueColours(const QPalette& palette);

void setTextColour(QLineEdit* box, const QColor& colour);
QColor textColour(const QLineEdit* box);

// Colours one value box as `decision` says, in the colours of the box's palette (see
// valueColours()); an unchanged decision leaves the colour as it is.
void applyColourDecision(QLineEdit* box, ColourDecision decision);
// Colours one value box by its threshold row, in the colours of the box's palette (see
// valueColours()); an unchanged decision leaves the colour as it is.
void applyThresholdColour(QLineEdit* box, const ThresholdRow& row);

// Colours one value box by the range in use of its analyte (see colourFor()), in the colours of
// the box's palette; an unchanged decision leaves the colour as it is.
void applyRangeColour(QLineEdit* box, const RangeInUse& range);
// Shows one value box in its palette's text colour.
void blackenValueBox(QLineEdit* box);

// The value boxes of a window by box number (2..63); nullptr for a box the window lacks.
using ValueBoxes = std::function<QLineEdit*(int boxNumber)>;

// Colours every value box of the 62 by the range in use of its analyte (the user's own range, else
// the program's table), in catalogue order. The main window and the print sheet both colour
// through this.
void colourValueBoxes(const ValueBoxes& boxes);
// Sets all 62 value boxes black (the palette's text colour), texts unread.
void blackenValueBoxes(const ValueBoxes& boxes);

} // namespace talvane
