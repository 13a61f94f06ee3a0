// SPDX-License-Identifier: GPL-3.0-or-later
#include "value_colours.h"

#include "store/test_catalogue.h"

#include <QApplication>
#include <QLineEdit>

#include <cmath>

namespace talvane {

namespace {

double channel(double c)
{
    c /= 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) +
           0.0722 * channel(rgb.blue());
}

// The box's palette as the application gives it, without the text colour set on the box itself:
// its text colour is the palette's "black".
QPalette ownPalette(const QLineEdit* box)
{
    QPalette palette = QApplication::palette(box);
    palette.setColor(QPalette::Base, box->palette().color(QPalette::Base));
    return palette;
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& wanted, const QColor& background, double ratio)
{
    if (contrastRatio(wanted, background) >= ratio)
        return wanted;
    // Towards white on a background that contrasts more with white, else towards black; the hue
    // and saturation stay, so red stays red and blue stays blue.
    const bool lighten =
        contrastRatio(Qt::white, background) > contrastRatio(Qt::black, background);
    const QColor hsl = wanted.toHsl();
    double near = hsl.lightnessF();   // not readable
    double far = lighten ? 1.0 : 0.0; // readable, or as readable as any lightness can be
    for (int step = 0; step < 20; ++step) {
        const double middle = (near + far) / 2;
        const QColor tried = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), middle);
        (contrastRatio(tried, background) >= ratio ? far : near) = middle;
    }
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), far).toRgb();
}

QColor ValueColours::of(ColourDecision decision) const
{
    switch (decision) {
    case ColourDecision::Red:
        return red;
    case ColourDecision::Blue:
        return blue;
    case ColourDecision::Black:
    case ColourDecision::Unchanged:
        break;
    }
    return black;
}

bool isStandardLight(const QPalette& palette)
{
    return palette.color(QPalette::Base).toRgb() == QColor(Qt::white) &&
           palette.color(QPalette::Text).toRgb() == kBlack;
}

ValueColours valueColoursOn(const QColor& background, const QColor& text)
{
    if (background.toRgb() == QColor(Qt::white) && text.toRgb() == kBlack)
        return {}; // the program's own look, exactly as it has always been
    ValueColours colours;
    colours.black = readableOn(text, background, kValueContrast);
    colours.red = readableOn(kRed, background, kValueContrast);
    colours.blue = readableOn(kBlue, background, kValueContrast);
    return colours;
}

ValueColours valueColours(const QPalette& palette)
{
    return valueColoursOn(palette.color(QPalette::Base), palette.color(QPalette::Text));
}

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

void applyColourDecision(QLineEdit* box, ColourDecision decision)
{
    if (decision != ColourDecision::Unchanged)
        setTextColour(box, valueColours(ownPalette(box)).of(decision));
}

void applyRangeColour(QLineEdit* box, const RangeInUse& range)
{
    applyColourDecision(box, colourFor(range, box->text()));
}

void blackenValueBox(QLineEdit* box)
{
    setTextColour(box, valueColours(ownPalette(box)).black);
}

void applyThresholdColour(QLineEdit* box, const ThresholdRow& row)
{
    applyColourDecision(box, ColourForText(row, box->text()));
}

void colourValueBoxes(const ValueBoxes& boxes)
{
    const AnalyteCatalogue& catalogue = analytes();
    for (const Analyte& analyte : catalogue.all()) {
        if (!analyte.isFixed())
            continue;
        if (QLineEdit* box = boxes(analyte.number + TestCatalogue::kFirstBoxNumber - 1))
            applyRangeColour(box, catalogue.rangeFor(analyte, catalogue.sex()));
    }
}

void blackenValueBoxes(const ValueBoxes& boxes)
{
    for (const Analyte& analyte : analytes().all()) {
        if (!analyte.isFixed())
            continue;
        if (QLineEdit* box = boxes(analyte.number + TestCatalogue::kFirstBoxNumber - 1))
            blackenValueBox(box);
    }
}

} // namespace talvane
