// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

#include <optional>

namespace talvane::reading {

// The texts a result sheet prints beside an analyte's name, read into the forms the program
// stores. Pure functions over one cell's text (as printed or as a character reader gave it).

// A value as it will be stored: "5.6", "5.60" (decimals as printed), "1234" (from "1,234" or
// "1，234"; "1,2" is no value), "<0.1" (from "＜0.1", "0.1未満"), ">500", "(-)" (from "（－）",
// "(−)", "陰性"), "(+)", "(±)" (from "(+-)", "疑陽性"), "2+" (from "(2+)", "２＋", "++",
// "陽性(2+)"). Nothing when the text is no value of a sheet; a lone "-" is none either (sheets
// print it where nothing was measured).
// A bound has one form on each side, the one the colouring reads (colourFor() and the special
// texts of the fixed analytes, such as "<0.1" of CRP): "<" for "<", "≦", "未満" and "以下", ">"
// for ">", "≧", "以上" and "超". A sheet prints "0.1以下" and "<0.1" alike for a value below
// what the method measures; the program stores no "<=".
std::optional<QString> valueText(QStringView cell);

// A printed reference range: "3.3 - 8.6", "3.3～8.6", "3.3-8.6", "≦5.0", "5.0以下", "<5.0",
// "4.0以上", "～5.0", "40～", "(-)". `low`/`high` hold the limits as printed ("3.3", group
// commas removed), empty where the range has no such limit; `text` is the range in the program's
// form ("3.3 - 8.6", "- 5.0", "4.0 -", "(-)"). Nothing for a low limit above the high one or for
// ranges by sex ("M 13.7-16.8 F 11.6-14.8").
struct PrintedRange {
    QString low;
    QString high;
    QString text;
};
std::optional<PrintedRange> rangeText(QStringView cell);

// A unit as printed ("mg/dL", "U/L", "×10³/μL", "10^4/uL", "%", "g/dL", "mEq/L", "mmol/L",
// "IU/L", "ng/mL", "秒", "fL", "pg", ...), in the program's spelling ("µ" for μ/u, "×10³/µL"
// for "10^3/uL" and "x10*3/μL", "×10⁴/µL" for "万/μL", "秒" for "sec"; case aside, "mg/dl" is
// "mg/dL"); nothing when the text is no unit the program knows (the catalogue's and the shipped
// list's units and the common ones of Japanese laboratories).
std::optional<QString> unitText(QStringView cell);

// The mark a sheet prints beside a value out of range: "H" (H, ↑, 高, ＊H, H*) or "L" (L, ↓,
// 低); nothing for any other text.
std::optional<QChar> flagText(QStringView cell);

// The date in a line that holds one of "検査日", "採血日", "受診日", "実施日" (followed by
// "：", ":" or spaces), in Western or Japanese-era form: "2025/10/03", "2025-10-3",
// "2025年10月3日", "令和7年10月3日", "令和元年5月1日", "R7.10.3", "R07/10/03", "H31.4.30",
// "平成31年4月30日", full width too; time or other text may follow the date. Nothing when the
// line has no such label or the date is not a real day. An era date must lie in its era (明治
// from 1868/01/25, 大正 1912/07/30, 昭和 1926/12/25, 平成 1989/01/08, 令和 2019/05/01; "元年" is
// year 1): "H31.5.1" and "令和元年4月30日" are no days. Years of two digits are not read.
std::optional<QDate> labelledDate(QStringView line);
// The same for a text that is only a date (no label), a weekday in brackets ("(金)") allowed.
std::optional<QDate> dateText(QStringView text);

// The number a value or limit text means ("5.6", "<0.1" -> 0.1), for plausibility checks.
std::optional<double> numberIn(QStringView text);
// Decimals a number text is printed with ("5.60" -> 2, "452" -> 0).
int decimalsOf(QStringView text);

} // namespace talvane::reading
