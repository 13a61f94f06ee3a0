#include "threshold_table.h"

#include "value_text.h"

namespace talvane {

namespace {

// Limits: red at or above the upper limit, blue below the lower limit. Two rows (crp, atlv-1)
// deliberately differ from the range texts shown in headers and on the print sheet.
// clang-format off
constexpr std::array<ThresholdRow, ThresholdTable::kCount> kRows{{
    {"Text2", ThresholdRule::Range, 80, 43, nullptr, SpecialEffect::None},
    {"Text3", ThresholdRule::Range, 510, 450, nullptr, SpecialEffect::None},
    {"Text4", ThresholdRule::Range, 17.2, 12.4, nullptr, SpecialEffect::None},
    {"Text5", ThresholdRule::Range, 54, 38, nullptr, SpecialEffect::None},
    {"Text6", ThresholdRule::Range, 93, 83, nullptr, SpecialEffect::None},
    {"Text7", ThresholdRule::Range, 32, 27, nullptr, SpecialEffect::None},
    {"Text8", ThresholdRule::Range, 36, 32, nullptr, SpecialEffect::None},
    {"Text9", ThresholdRule::Range, 1, 0, nullptr, SpecialEffect::None},
    {"Text10", ThresholdRule::Range, 6.8, 0.2, nullptr, SpecialEffect::None},
    {"Text11", ThresholdRule::Presence, 0, 0, nullptr, SpecialEffect::None},
    {"Text12", ThresholdRule::Presence, 0, 0, nullptr, SpecialEffect::None},
    {"Text13", ThresholdRule::Presence, 0, 0, nullptr, SpecialEffect::None},
    {"Text14", ThresholdRule::Presence, 0, 0, nullptr, SpecialEffect::None},
    {"Text15", ThresholdRule::Range, 13, 2, nullptr, SpecialEffect::None},
    {"Text16", ThresholdRule::Range, 58, 38, nullptr, SpecialEffect::None},
    {"Text17", ThresholdRule::Range, 46.6, 26.6, nullptr, SpecialEffect::None},
    {"Text18", ThresholdRule::Range, 7.7, 2.3, nullptr, SpecialEffect::None},
    {"Text19", ThresholdRule::Presence, 0, 0, nullptr, SpecialEffect::None},
    {"Text20", ThresholdRule::Presence, 0, 0, nullptr, SpecialEffect::None},
    {"Text21", ThresholdRule::None, 0, 0, nullptr, SpecialEffect::None},
    {"Text22", ThresholdRule::None, 0, 0, nullptr, SpecialEffect::None},
    {"Text23", ThresholdRule::None, 0, 0, nullptr, SpecialEffect::None},
    {"Text24", ThresholdRule::Presence, 0, 0, nullptr, SpecialEffect::None},
    {"Text25", ThresholdRule::None, 0, 0, nullptr, SpecialEffect::None},
    {"Text26", ThresholdRule::Range, 11, 3, nullptr, SpecialEffect::None},
    {"Text27", ThresholdRule::Range, 34, 18, nullptr, SpecialEffect::None},
    {"Text28", ThresholdRule::Range, 12, 10, nullptr, SpecialEffect::None},
    {"Text29", ThresholdRule::Range, 120, 80, nullptr, SpecialEffect::None},
    {"Text30", ThresholdRule::None, 0, 0, nullptr, SpecialEffect::None},
    {"Text31", ThresholdRule::Range, 42, 28, nullptr, SpecialEffect::None},
    {"Text32", ThresholdRule::Range, 400, 200, nullptr, SpecialEffect::None},
    {"Text33", ThresholdRule::Range, 10, 0, "<2.5", SpecialEffect::KeepColour},
    {"Text34", ThresholdRule::Range, 0.4, 0, "<0.1", SpecialEffect::Black},
    {"Text35", ThresholdRule::Range, 7.7, 2.3, "<16", SpecialEffect::KeepColour},
    {"Text36", ThresholdRule::Range, 8.5, 6.5, nullptr, SpecialEffect::None},
    {"Text37", ThresholdRule::Range, 5, 3.5, nullptr, SpecialEffect::None},
    {"Text38", ThresholdRule::Range, 6.5, 2.5, nullptr, SpecialEffect::None},
    {"Text39", ThresholdRule::Range, 18, 7, nullptr, SpecialEffect::None},
    {"Text40", ThresholdRule::Range, 1.5, 0.6, nullptr, SpecialEffect::None},
    {"Text41", ThresholdRule::Range, 150, 135, nullptr, SpecialEffect::None},
    {"Text42", ThresholdRule::Range, 5.1, 3.8, nullptr, SpecialEffect::None},
    {"Text43", ThresholdRule::Range, 108, 98, nullptr, SpecialEffect::None},
    {"Text44", ThresholdRule::Range, 5, 3.5, nullptr, SpecialEffect::None},
    {"Text45", ThresholdRule::Range, 4.3, 2.9, nullptr, SpecialEffect::None},
    {"Text46", ThresholdRule::Range, 4, 0, nullptr, SpecialEffect::None},
    {"Text47", ThresholdRule::Range, 12, 4, nullptr, SpecialEffect::None},
    {"Text48", ThresholdRule::Range, 1, 0.2, nullptr, SpecialEffect::None},
    {"Text49", ThresholdRule::Range, 0.2, 0, nullptr, SpecialEffect::None},
    {"Text50", ThresholdRule::Range, 40, 12, nullptr, SpecialEffect::None},
    {"Text51", ThresholdRule::Range, 45, 10, nullptr, SpecialEffect::None},
    {"Text52", ThresholdRule::Range, 230, 80, nullptr, SpecialEffect::None},
    {"Text53", ThresholdRule::Range, 750, 350, nullptr, SpecialEffect::None},
    {"Text54", ThresholdRule::Range, 60, 5, nullptr, SpecialEffect::None},
    {"Text55", ThresholdRule::Range, 70, 25, nullptr, SpecialEffect::None},
    {"Text56", ThresholdRule::Range, 200, 40, nullptr, SpecialEffect::None},
    {"Text57", ThresholdRule::Range, 160, 30, nullptr, SpecialEffect::None},
    {"Text58", ThresholdRule::Range, 500, 250, nullptr, SpecialEffect::None},
    {"Text59", ThresholdRule::Range, 220, 130, nullptr, SpecialEffect::None},
    {"Text60", ThresholdRule::Range, 150, 50, nullptr, SpecialEffect::None},
    {"Text61", ThresholdRule::Range, 240, 136, nullptr, SpecialEffect::None},
    {"Text62", ThresholdRule::Range, 0.59, 0.17, nullptr, SpecialEffect::None},
    {"Text63", ThresholdRule::Range, 105, 70, nullptr, SpecialEffect::None},
}};
// clang-format on

} // namespace

const std::array<ThresholdRow, ThresholdTable::kCount>& ThresholdTable::rows()
{
    return kRows;
}

const ThresholdRow* ThresholdTable::byNumber(int number)
{
    if (number < 1 || number > kCount)
        return nullptr;
    return &kRows[static_cast<std::size_t>(number - 1)];
}

const ThresholdRow* ThresholdTable::byBox(const QString& box)
{
    for (const ThresholdRow& row : kRows) {
        if (box == QLatin1String(row.box))
            return &row;
    }
    return nullptr;
}

ColourDecision ColourForText(const ThresholdRow& row, const QString& text)
{
    if (row.rule == ThresholdRule::None || text.isEmpty())
        return ColourDecision::Unchanged;
    if (row.specialText && text == QString::fromUtf8(row.specialText)) {
        return row.specialEffect == SpecialEffect::Black ? ColourDecision::Black
                                                         : ColourDecision::Unchanged;
    }
    const std::optional<double> value = valueFromText(text);
    if (!value)
        return ColourDecision::Red; // a text that is not a number is flagged, never passed
    if (row.rule == ThresholdRule::Presence)
        return *value > 0 ? ColourDecision::Red : ColourDecision::Black;
    if (*value >= row.upper)
        return ColourDecision::Red;
    if (*value >= row.lower)
        return ColourDecision::Black;
    return ColourDecision::Blue;
}

} // namespace talvane
