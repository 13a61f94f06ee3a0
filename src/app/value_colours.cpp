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

QColor textColourFor(ColourDecision decision)
{
    switch (decision) {
    case ColourDecision::Red:
        return kRed;
    case ColourDecision::Blue:
        return kBlue;
    case ColourDecision::Black:
    case ColourDecision::Unchanged:
        break;
    }
    return kBlack;
}

void applyThresholdColour(QLineEdit* box, const ThresholdRow& row)
{
    const ColourDecision decision = ColourForText(row, box->text());
    if (decision != ColourDecision::Unchanged)
        setTextColour(box, textColourFor(decision));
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
