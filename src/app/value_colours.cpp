#include "value_colours.h"

#include <QLineEdit>

namespace talvane {

void setTextColour(QLineEdit* box, const QColor& colour)
{
    QPalette palette = box->palette();
    if (palette.color(QPalette::Text) == colour)
        return;
    palette.setColor(QPalette::Text, colour);
    box->setPalette(palette);
}

QColor textColour(const QLineEdit* box)
{
    return box->palette().color(QPalette::Text);
}

void applyThresholdColour(QLineEdit* box, const ThresholdRow& row)
{
    switch (ColourForText(row, box->text())) {
    case ColourDecision::Unchanged:
        break;
    case ColourDecision::Red:
        setTextColour(box, kRed);
        break;
    case ColourDecision::Black:
        setTextColour(box, kBlack);
        break;
    case ColourDecision::Blue:
        setTextColour(box, kBlue);
        break;
    }
}

} // namespace talvane
