// SPDX-License-Identifier: GPL-3.0-or-later
#include "threshold_table.h"

#include "analyte_catalogue.h"
#include "test_catalogue.h"
#include "value_text.h"

#include <QStringList>

namespace talvane {

namespace {

// Limits: red at or above the upper limit, blue below the lower limit. Two rows (crp, atlv-1)
// deliberately differ from the range texts shown in headers and on the print sheet.
// clang-format off
constexpr std::array<ThresholdRow, TestCatalogue::kCount> kRows{{
    {1, ThresholdRule::Range, 80, 43, nullptr, SpecialEffect::None},
    {2, ThresholdRule::Range, 510, 450, nullptr, SpecialEffect::None},
    {3, ThresholdRule::Range, 17.2, 12.4, nullptr, SpecialEffect::None},
    {4, ThresholdRule::Range, 54, 38, nullptr, SpecialEffect::None},
    {5, ThresholdRule::Range, 93, 83, nullptr, SpecialEffect::None},
    {6, ThresholdRule::Range, 32, 27, nullptr, SpecialEffect::None},
    {7, ThresholdRule::Range, 36, 32, nullptr, SpecialEffect::None},
    {8, ThresholdRule::Range, 1, 0, nullptr, SpecialEffect::None},
    {9, ThresholdRule::Range, 6.8, 0.2, nullptr, SpecialEffect::None},
    {10, ThresholdRule::Presence, 0, 0, nullptr, SpecialEffect::None},
    {11, ThresholdRule::Presence, 0, 0, nullptr, SpecialEffect::None},
    {12, ThresholdRule::Presence, 0, 0, nullptr, SpecialEffect::None},
    {13, ThresholdRule::Presence, 0, 0, nullptr, SpecialEffect::None},
    {14, ThresholdRule::Range, 13, 2, nullptr, SpecialEffect::None},
    {15, ThresholdRule::Range, 58, 38, nullptr, SpecialEffect::None},
    {16, ThresholdRule::Range, 46.6, 26.6, nullptr, SpecialEffect::None},
    {17, ThresholdRule::Range, 7.7, 2.3, nullptr, SpecialEffect::None},
    {18, ThresholdRule::Presence, 0, 0, nullptr, SpecialEffect::None},
    {19, ThresholdRule::Presence, 0, 0, nullptr, SpecialEffect::None},
    {20, ThresholdRule::None, 0, 0, nullptr, SpecialEffect::None},
    {21, ThresholdRule::None, 0, 0, nullptr, SpecialEffect::None},
    {22, ThresholdRule::None, 0, 0, nullptr, SpecialEffect::None},
    {23, ThresholdRule::Presence, 0, 0, nullptr, SpecialEffect::None},
    {24, ThresholdRule::None, 0, 0, nullptr, SpecialEffect::None},
    {25, ThresholdRule::Range, 11, 3, nullptr, SpecialEffect::None},
    {26, ThresholdRule::Range, 34, 18, nullptr, SpecialEffect::None},
    {27, ThresholdRule::Range, 12, 10, nullptr, SpecialEffect::None},
    {28, ThresholdRule::Range, 120, 80, nullptr, SpecialEffect::None},
    {29, ThresholdRule::None, 0, 0, nullptr, SpecialEffect::None},
    {30, ThresholdRule::Range, 42, 28, nullptr, SpecialEffect::None},
    {31, ThresholdRule::Range, 400, 200, nullptr, SpecialEffect::None},
    {32, ThresholdRule::Range, 10, 0, "<2.5", SpecialEffect::KeepColour},
    {33, ThresholdRule::Range, 0.4, 0, "<0.1", SpecialEffect::Black},
    {34, ThresholdRule::Range, 7.7, 2.3, "<16", SpecialEffect::KeepColour},
    {35, ThresholdRule::Range, 8.5, 6.5, nullptr, SpecialEffect::None},
    {36, ThresholdRule::Range, 5, 3.5, nullptr, SpecialEffect::None},
    {37, ThresholdRule::Range, 6.5, 2.5, nullptr, SpecialEffect::None},
    {38, ThresholdRule::Range, 18, 7, nullptr, SpecialEffect::None},
    {39, ThresholdRule::Range, 1.5, 0.6, nullptr, SpecialEffect::None},
    {40, ThresholdRule::Range, 150, 135, nullptr, SpecialEffect::None},
    {41, ThresholdRule::Range, 5.1, 3.8, nullptr, SpecialEffect::None},
    {42, ThresholdRule::Range, 108, 98, nullptr, SpecialEffect::None},
    {43, ThresholdRule::Range, 5, 3.5, nullptr, SpecialEffect::None},
    {44, ThresholdRule::Range, 4.3, 2.9, nullptr, SpecialEffect::None},
    {45, ThresholdRule::Range, 4, 0, nullptr, SpecialEffect::None},
    {46, ThresholdRule::Range, 12, 4, nullptr, SpecialEffect::None},
    {47, ThresholdRule::Range, 1, 0.2, nullptr, SpecialEffect::None},
    {48, ThresholdRule::Range, 0.2, 0, nullptr, SpecialEffect::None},
    {49, ThresholdRule::Range, 40, 12, nullptr, SpecialEffect::None},
    {50, ThresholdRule::Range, 45, 10, nullptr, SpecialEffect::None},
    {51, ThresholdRule::Range, 230, 80, nullptr, SpecialEffect::None},
    {52, ThresholdRule::Range, 750, 350, nullptr, SpecialEffect::None},
    {53, ThresholdRule::Range, 60, 5, nullptr, SpecialEffect::None},
    {54, ThresholdRule::Range, 70, 25, nullptr, SpecialEffect::None},
    {55, ThresholdRule::Range, 200, 40, nullptr, SpecialEffect::None},
    {56, ThresholdRule::Range, 160, 30, nullptr, SpecialEffect::None},
    {57, ThresholdRule::Range, 500, 250, nullptr, SpecialEffect::None},
    {58, ThresholdRule::Range, 220, 130, nullptr, SpecialEffect::None},
    {59, ThresholdRule::Range, 150, 50, nullptr, SpecialEffect::None},
    {60, ThresholdRule::Range, 240, 136, nullptr, SpecialEffect::None},
    {61, ThresholdRule::Range, 0.59, 0.17, nullptr, SpecialEffect::None},
    {62, ThresholdRule::Range, 105, 70, nullptr, SpecialEffect::None},
}};
// clang-format on

// One row per analyte, keyed by the analyte's number in catalogue order: the table and the
// catalogue line up by construction, which the compiler checks.
constexpr bool inCatalogueOrder()
{
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (kRows[i].number != static_cast<int>(i) + 1)
            return false;
    }
    return true;
}
static_assert(inCatalogueOrder(), "threshold rows must be numbered 1..62 in catalogue order");

} // namespace

const std::array<ThresholdRow, TestCatalogue::kCount>& ThresholdTable::rows()
{
    return kRows;
}

const ThresholdRow* ThresholdTable::byNumber(int number)
{
    if (number < 1 || number > TestCatalogue::kCount)
        return nullptr;
    return &kRows[static_cast<std::size_t>(number - 1)];
}

const ThresholdRow* ThresholdTable::byBox(const QString& box)
{
    const TestItem* item = TestCatalogue::byBox(box);
    return item ? byNumber(item->number) : nullptr;
}

ColourDecision ColourForText(const ThresholdRow& row, const QString& text)
{
    if (row.rule == ThresholdRule::None || text.isEmpty())
        return ColourDecision::Unchanged;
    // "＜０．１" is the special text "<0.1" typed with a Japanese input method.
    if (row.specialText && asciiNumberText(text) == QString::fromUtf8(row.specialText)) {
        return row.specialEffect == SpecialEffect::Black ? ColourDecision::Black
                                                         : ColourDecision::Unchanged;
    }
    const std::optional<double> value = valueFromText(text);
    if (!value)
        return ColourDecision::Red; // a text that is not a number is flagged, never passed
    return ColourForNumber(row, *value);
}

ColourDecision ColourForNumber(const ThresholdRow& row, double value)
{
    switch (row.rule) {
    case ThresholdRule::None:
        return ColourDecision::Unchanged;
    case ThresholdRule::Presence:
        return value > 0 ? ColourDecision::Red : ColourDecision::Black;
    case ThresholdRule::Range:
        break;
    }
    if (value >= row.upper)
        return ColourDecision::Red;
    if (value >= row.lower)
        return ColourDecision::Black;
    return ColourDecision::Blue;
}

QString analyteTooltip(const TestItem& item)
{
    QStringList lines;
    if (!item.tip().isEmpty())
        lines << item.tip();
    const QString unit = item.unit().isEmpty() ? QString() : QStringLiteral(" ") + item.unit();
    if (!unit.isEmpty())
        lines << QStringLiteral("単位: %1").arg(item.unit());
    // The user's own range, when set, is what colours the values.
    const AnalyteCatalogue& catalogue = analytes();
    const RangeInUse range = catalogue.rangeFor(item.columnName(), catalogue.sex());
    if (range.source == RangeInUse::Source::Own) {
        lines << QStringLiteral("基準範囲: %1%2（%3）").arg(range.text, unit, range.sourceText());
        return lines.join(QLatin1Char('\n'));
    }
    const ThresholdRow* row = ThresholdTable::byNumber(item.number);
    auto number = [](double value) { return QString::number(value, 'g', 6); };
    switch (row ? row->rule : ThresholdRule::None) {
    case ThresholdRule::Range:
        lines << QStringLiteral("基準範囲: %1～%2%3（%2 以上は高値、%1 未満は低値）")
                     .arg(number(row->lower), number(row->upper), unit);
        break;
    case ThresholdRule::Presence:
        lines << QStringLiteral("基準範囲: %1%2（%1 より大きい値は高値）")
                     .arg(number(row->upper), unit);
        break;
    case ThresholdRule::None:
        lines << QStringLiteral("基準範囲: なし（色分けしません）");
        break;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace talvane
