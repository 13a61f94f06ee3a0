#pragma once

#include <QString>

#include <array>

namespace talvane {

enum class ThresholdRule { Range, Presence, None };

// What an exact special text does instead of the numeric rule.
enum class SpecialEffect { None, KeepColour, Black };

// The colour decision for one value box.
enum class ColourDecision { Unchanged, Red, Black, Blue };

struct ThresholdRow {
    const char* box; // Text2..Text63
    ThresholdRule rule;
    double upper; // range rows: red at or above
    double lower; // range rows: blue below
    const char* specialText; // nullptr when the row has none
    SpecialEffect specialEffect;
};

class ThresholdTable {
public:
    static constexpr int kCount = 62;
    // One row per analyte, in catalogue order.
    static const std::array<ThresholdRow, kCount>& rows();
    // Row for analyte number 1..62; nullptr when out of range.
    static const ThresholdRow* byNumber(int number);
    static const ThresholdRow* byBox(const QString& box);
};

// Decides the text colour of a value box from its text. Pure: reads nothing but its arguments.
ColourDecision ColourForText(const ThresholdRow& row, const QString& text);

} // namespace talvane
