// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "test_catalogue.h"

#include <QString>

#include <array>

namespace talvane {

enum class ThresholdRule { Range, Presence, None };

// What an exact special text does instead of the numeric rule.
enum class SpecialEffect { None, KeepColour, Black };

// The colour decision for one value box (one byte: a chart keeps one per record).
enum class ColourDecision : quint8 { Unchanged, Red, Black, Blue };

struct ThresholdRow {
    int number; // the analyte's number in the catalogue, 1..62
    ThresholdRule rule;
    double upper;            // range rows: red at or above
    double lower;            // range rows: blue below
    const char* specialText; // nullptr when the row has none
    SpecialEffect specialEffect;
};

class ThresholdTable {
public:
    // One row per analyte, in catalogue order (TestCatalogue::kCount rows).
    static const std::array<ThresholdRow, TestCatalogue::kCount>& rows();
    // Row for analyte number 1..62; nullptr when out of range.
    static const ThresholdRow* byNumber(int number);
    // Row of the analyte shown in box Text2..Text63; nullptr for other names.
    static const ThresholdRow* byBox(const QString& box);
};

// The tooltip of an analyte's label: the catalogue's tooltip, then the unit and the reference
// range by which its values are coloured ("基準範囲: 43～80 ×10²/µL"), the user's own range when
// one is set ("基準範囲: 40 - 90 ×10²/µL（利用者の設定）").
QString analyteTooltip(const TestItem& item);

// Decides the text colour of a value box from its text. Pure: reads nothing but its arguments.
ColourDecision ColourForText(const ThresholdRow& row, const QString& text);
// The decision for a text that reads as `value` and is none of the row's special texts (the
// numeric part of ColourForText).
ColourDecision ColourForNumber(const ThresholdRow& row, double value);

} // namespace talvane
