// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sheet_reading.h"

#include "store/analyte_catalogue.h"

#include <QString>

#include <optional>

namespace talvane::reading {

// A count unit as a power of ten per microlitre: "×10³/µL" -> 3, "/µL" and "/mm³" -> 0,
// "×10⁹/L" -> 3, "×10¹²/L" -> 6. Nothing for any other unit.
std::optional<int> countPower(const QString& unit);

// `text` (a value or a limit, "5.6", "<0.1") with its decimal point moved `places` to the right
// (left when negative): "5.6", 1 -> "56"; "452", -2 -> "4.52". The digits printed are kept.
QString shiftedDecimal(const QString& text, int places);

// Marks a value unsure, adding `reason` to the reasons it has (once).
void markUnsure(ReadValue* value, const QString& reason);

// Whether two unit texts name the same unit (µ/u/μ, letter case and spaces aside).
bool sameUnit(const QString& first, const QString& second);

// What the reader knows of one value beyond its text.
struct ValueEvidence {
    bool recognised = false;       // read by character recognition
    float confidence = 100.0F;     // the lowest of its name's and value's words (0..100)
    QString secondReading;         // the value read again alone; empty when not read again
    bool sheetPrintsMarks = false; // the sheet marks values out of range (H/L) somewhere
};

// Below this confidence a recognised word is not trusted.
constexpr float kSureConfidence = 80.0F;

// Brings a value read for `analyte` into the analyte's unit where the sheet gives a count in
// another power of ten, and marks it unsure, with the reason, where the reading or the sheet
// leaves a doubt: an unsure word, a second reading that differs, another unit, a mark that does
// not fit the value, a decimal point that does not fit the printed range, a value far outside
// any range.
void judge(ReadValue* value, const Analyte& analyte, const RangeInUse& range,
           const ValueEvidence& evidence);

} // namespace talvane::reading
