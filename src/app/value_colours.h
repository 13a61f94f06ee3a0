#pragma once

#include "store/threshold_table.h"

#include <QColor>

#include <functional>

class QLineEdit;

namespace talvane {

// Text colours of value boxes.
inline const QColor kRed(255, 0, 0);
inline const QColor kBlack(0, 0, 0);
inline const QColor kBlue(0, 0, 250);

// The RGB colour of a colour decision (an unchanged decision reads as black).
QColor textColourFor(ColourDecision decision);

void setTextColour(QLineEdit* box, const QColor& colour);
QColor textColour(const QLineEdit* box);

// Colours one value box by its threshold row; an unchanged decision leaves the colour as it is.
void applyThresholdColour(QLineEdit* box, const ThresholdRow& row);

// The value boxes of a window by box number (2..63); nullptr for a box the window lacks.
using ValueBoxes = std::function<QLineEdit*(int boxNumber)>;

// Colours every value box whose threshold row has a rule, in catalogue order. The main window
// and the print sheet both colour through this.
void colourValueBoxes(const ValueBoxes& boxes);
// Sets all 62 value boxes black, texts unread.
void blackenValueBoxes(const ValueBoxes& boxes);

} // namespace talvane
