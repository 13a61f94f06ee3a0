#pragma once

#include "store/threshold_table.h"

#include <QColor>

class QLineEdit;

namespace talvane {

// Text colours of value boxes.
inline const QColor kRed(255, 0, 0);
inline const QColor kBlack(0, 0, 0);
inline const QColor kBlue(0, 0, 250);

void setTextColour(QLineEdit* box, const QColor& colour);
QColor textColour(const QLineEdit* box);

// Colours one value box by its threshold row; an unchanged decision leaves the colour as it is.
void applyThresholdColour(QLineEdit* box, const ThresholdRow& row);

} // namespace talvane
