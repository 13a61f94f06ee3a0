#include "value_colours.h"

#include "store/test_catalogue.h"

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

void colourValueBoxes(const ValueBoxes& boxes)
{
    for (int number = 1; number <= TestCatalogue::kCount; ++number) {
        const ThresholdRow& row = *ThresholdTable::byNumber(number);
        if (row.rule == ThresholdRule::None)
            continue;
        if (QLineEdit* box = boxes(number + TestCatalogue::kFirstBoxNumber - 1))
            applyThresholdColour(box, row);
    }
}

void blackenValueBoxes(const ValueBoxes& boxes)
{
    for (int number = 1; number <= TestCatalogue::kCount; ++number) {
        if (QLineEdit* box = boxes(number + TestCatalogue::kFirstBoxNumber - 1))
            setTextColour(box, kBlack);
    }
}

} // namespace talvane
