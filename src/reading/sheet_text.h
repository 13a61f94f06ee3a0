// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

#include <optional>

namespace talvane::reading {

// The texts a result sheet prints beside an analyte's name, read into the forms the program
// stores. Pure functions over one cell's text (as printed or as a character reader gave it).

// A value as it will be stored: "5.6", "1234" (from "1,234" or "1，234"), "<0.1" (from "＜0.1",
// "0.1未満"), ">500", "(-)" (from "（－）", "(−)", "陰性"), "(+)", "(±)", "2+" (from "(2+)",
// "２＋"). Nothing when the text is no value of a sheet.
std::optional<QString> valueText(QStringView cell);

// A printed reference range: "3.3 - 8.6", "3.3～8.6", "3.3-8.6", "≦5.0", "5.0以下", "<5.0",
// "4.0以上", "(-)". `low`/`high` hold the limits as printed ("3.3"), empty where the range has no
// such limit; `text` is the range in the program's form ("3.3 - 8.6", "- 5.0", "4.0 -", "(-)").
struct PrintedRange {
    QString low;
    QString high;
    QString text;
};
std::optional<PrintedRange> rangeText(QStringView cell);

// A unit as printed ("mg/dL", "U/L", "×10³/μL", "10^4/uL", "%", "g/dL", "mEq/L", "mmol/L",
// "IU/L", "ng/mL", "秒", "fL", "pg", ...), in the program's spelling ("µ" for μ/u, "×10³/µL");
// nothing when the text is no unit.
std::optional<QString> unitText(QStringView cell);

// The mark a sheet prints beside a value out of range: "H" (H, ↑, 高, ＊H, H*) or "L" (L, ↓,
// 低); nothing for any other text.
std::optional<QChar> flagText(QStringView cell);

// The date in a line that holds one of "検査日", "採血日", "受診日", "実施日" (followed by
// "：", ":" or spaces), in Western or Japanese-era form: "2025/10/03", "2025-10-3",
// "2025年10月3日", "令和7年10月3日", "令和元年5月1日", "R7.10.3", "R07/10/03", "H31.4.30",
// "平成31年4月30日". Nothing when the line has no such label or the date is not a real day.
std::optional<QDate> labelledDate(QStringView line);
// The same for a text that is only a date (no label).
std::optional<QDate> dateText(QStringView text);

// The number a value or limit text means ("5.6", "<0.1" -> 0.1), for plausibility checks.
std::optional<double> numberIn(QStringView text);
// Decimals a number text is printed with ("5.60" -> 2, "452" -> 0).
int decimalsOf(QStringView text);

} // namespace talvane::reading
