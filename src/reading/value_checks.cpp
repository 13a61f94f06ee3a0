// SPDX-License-Identifier: GPL-3.0-or-later
#include "value_checks.h"

#include "sheet_text.h"

#include <QRegularExpression>

#include <cmath>

namespace talvane::reading {

namespace {

// A value this many times beyond a range's limit is more likely misread than measured.
constexpr double kFarOutside = 20.0;
// A printed upper limit this many times the program's says another unit.
constexpr double kOtherScale = 5.0;
// A value (with no range printed beside it) this many times below or above the program's range
// may be a count in another power of ten.
constexpr double kOtherValueScale = 3.0;

QString unitKey(const QString& unit)
{
    QString key = unit.normalized(QString::NormalizationForm_KC).toCaseFolded();
    key.remove(u' ');
    key.replace(u'μ', u'u');
    key.replace(u'µ', u'u');
    key.replace(u'×', u'x');
    key.replace(QStringLiteral("mm3"), QStringLiteral("ul"));
    return key;
}

// Moves value and printed range of a count into the analyte's power of ten.
bool convertCount(ReadValue* value, const QString& analyteUnit)
{
    const std::optional<int> from = countPower(value->unit);
    const std::optional<int> to = countPower(analyteUnit);
    if (!from || !to)
        return false;
    const int places = *from - *to;
    value->value = shiftedDecimal(value->value, places);
    if (!value->rangeLow.isEmpty())
        value->rangeLow = shiftedDecimal(value->rangeLow, places);
    if (!value->rangeHigh.isEmpty())
        value->rangeHigh = shiftedDecimal(value->rangeHigh, places);
    if (!value->rangeText.isEmpty()) {
        if (!value->rangeLow.isEmpty() && !value->rangeHigh.isEmpty())
            value->rangeText = value->rangeLow + QStringLiteral(" - ") + value->rangeHigh;
        else if (!value->rangeHigh.isEmpty())
            value->rangeText = QStringLiteral("- ") + value->rangeHigh;
        else if (!value->rangeLow.isEmpty())
            value->rangeText = value->rangeLow + QStringLiteral(" -");
    }
    value->unit = analyteUnit;
    return true;
}

// Units that name the same quantity for one analyte: for ions of one charge a millimole is a
// milliequivalent.
bool sameForAnalyte(const QString& printed, const Analyte& analyte)
{
    static const QStringList monovalent{QStringLiteral("na"), QStringLiteral("k"),
                                        QStringLiteral("cl")};
    const QStringList amounts{QStringLiteral("mmol/l"), QStringLiteral("meq/l")};
    return monovalent.contains(analyte.code) && amounts.contains(unitKey(printed)) &&
           amounts.contains(unitKey(analyte.unit));
}

void checkUnit(ReadValue* value, const Analyte& analyte)
{
    if (value->unit.isEmpty() || analyte.unit.isEmpty() || sameUnit(value->unit, analyte.unit))
        return;
    if (sameForAnalyte(value->unit, analyte)) {
        value->unit = analyte.unit;
        return;
    }
    const QString printed = value->value + u' ' + value->unit;
    const QString before = value->value;
    if (convertCount(value, analyte.unit)) {
        // Said beside the value, so that the user finds the sheet's own figure.
        if (value->reason.isEmpty() && value->value != before)
            value->reason = QStringLiteral("結果票の %1 を換算").arg(printed);
        return;
    }
    markUnsure(
        value,
        QStringLiteral("単位が違います（結果票 %1、この項目 %2）").arg(value->unit, analyte.unit));
}

// A printed range some powers of ten away from the program's own says that the sheet counts in
// another unit, though none was read.
void checkScale(ReadValue* value, const RangeInUse& range)
{
    std::optional<double> printed = numberIn(value->rangeHigh);
    const std::optional<double> number = numberIn(value->value);
    // Without a printed range the value itself tells, when it lies that far from the range.
    if (!printed && number && range.low && range.high && *number > 0.0 &&
        (*number * kOtherValueScale < *range.low || *number > *range.high * kOtherValueScale)) {
        markUnsure(value, QStringLiteral("値の桁が基準値と違います。単位を確かめてください"));
        return;
    }
    if (!printed || !range.high || *printed <= 0.0 || *range.high <= 0.0)
        return;
    const double ratio = *printed / *range.high;
    if (ratio > kOtherScale || ratio < 1.0 / kOtherScale)
        markUnsure(value, QStringLiteral("結果票の基準値の桁が違います。単位を確かめてください"));
}

void checkMark(ReadValue* value, bool sheetPrintsMarks)
{
    const std::optional<double> number = numberIn(value->value);
    if (!number || value->value.startsWith(u'<') || value->value.startsWith(u'>'))
        return;
    const std::optional<double> low = numberIn(value->rangeLow);
    const std::optional<double> high = numberIn(value->rangeHigh);
    const bool aboveRange = high && *number > *high;
    const bool belowRange = low && *number < *low;
    if (value->flag == QStringLiteral("H") && high && !aboveRange)
        markUnsure(value, QStringLiteral("H の印と値が合いません"));
    else if (value->flag == QStringLiteral("L") && low && !belowRange)
        markUnsure(value, QStringLiteral("L の印と値が合いません"));
    else if (value->flag.isEmpty() && sheetPrintsMarks && (aboveRange || belowRange))
        markUnsure(value, QStringLiteral("基準値の外ですが、結果票に印がありません"));
}

void checkDecimals(ReadValue* value)
{
    if (value->rangeLow.isEmpty() && value->rangeHigh.isEmpty())
        return;
    const int expected = std::max(decimalsOf(value->rangeLow), decimalsOf(value->rangeHigh));
    if (!numberIn(value->value) || !value->value.front().isDigit())
        return;
    if (decimalsOf(value->value) != expected)
        markUnsure(value, QStringLiteral("小数点の位置を確かめてください"));
}

void checkFarOutside(ReadValue* value, const RangeInUse& range)
{
    const std::optional<double> number = numberIn(value->value);
    if (!number || value->value.startsWith(u'<') || value->value.startsWith(u'>'))
        return;
    std::optional<double> high = numberIn(value->rangeHigh);
    std::optional<double> low = numberIn(value->rangeLow);
    if (!high && !low) {
        high = range.high;
        low = range.low;
    }
    const bool tooHigh = high && *high > 0.0 && *number > kFarOutside * *high;
    const bool tooLow = low && *low > 0.0 && *number < *low / kFarOutside;
    if (tooHigh || tooLow)
        markUnsure(value, QStringLiteral("値が基準値から大きく外れています"));
}

} // namespace

void markUnsure(ReadValue* value, const QString& reason)
{
    value->unsure = true;
    if (!value->reason.contains(reason))
        value->reason += (value->reason.isEmpty() ? QString() : QStringLiteral("。")) + reason;
}

std::optional<int> countPower(const QString& unit)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?:(?:x|\*)?10(?:\^)?([0-9]{1,2}))?/(ul|l)$)"));
    QString key = unitKey(unit);
    static const QString superscripts = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    for (QChar& c : key) {
        const qsizetype digit = superscripts.indexOf(c);
        if (digit >= 0)
            c = QChar(u'0' + static_cast<char16_t>(digit));
    }
    // Readers take the micro sign for an "h" or a "p".
    if (key.endsWith(QStringLiteral("/hl")) || key.endsWith(QStringLiteral("/pl")))
        key.replace(key.size() - 2, 1, u'u');
    const QRegularExpressionMatch match = pattern.match(key);
    if (!match.hasMatch())
        return std::nullopt;
    const int power = match.captured(1).isEmpty() ? 0 : match.captured(1).toInt();
    // Per litre is per microlitre times 10^6.
    return match.captured(2) == QStringLiteral("l") ? power - 6 : power;
}

QString shiftedDecimal(const QString& text, int places)
{
    qsizetype start = 0;
    while (start < text.size() && !text.at(start).isDigit())
        ++start;
    QString prefix = text.left(start);
    QString digits = text.mid(start);
    if (digits.isEmpty() || places == 0)
        return text;
    qsizetype point = digits.indexOf(u'.');
    if (point < 0)
        point = digits.size();
    else
        digits.remove(point, 1);
    point += places;
    while (point > digits.size())
        digits.append(u'0');
    while (point <= 0) {
        digits.prepend(u'0');
        ++point;
    }
    QString whole = digits.left(point);
    const QString fraction = digits.mid(point);
    while (whole.size() > 1 && whole.front() == u'0')
        whole.remove(0, 1);
    return prefix + whole + (fraction.isEmpty() ? QString() : QStringLiteral(".") + fraction);
}

bool sameUnit(const QString& first, const QString& second)
{
    return unitKey(first) == unitKey(second);
}

void judge(ReadValue* value, const Analyte& analyte, const RangeInUse& range,
           const ValueEvidence& evidence)
{
    // The reading is judged as printed, before any change of unit.
    if (evidence.recognised) {
        if (evidence.confidence < kSureConfidence)
            markUnsure(value, QStringLiteral("文字の読み取りが不確かです（%1%）")
                                  .arg(qRound(evidence.confidence)));
        QString second = evidence.secondReading;
        while (!second.isEmpty() && (second.back() == u'.' || second.back() == u','))
            second.chop(1);
        const std::optional<QString> again = valueText(second);
        if (numberIn(value->value) && (!again || *again != value->value))
            markUnsure(value, QStringLiteral("読み直すと「%1」になります").arg(second));
        checkDecimals(value);
    }
    checkMark(value, evidence.sheetPrintsMarks);
    const bool unitRead = !value->unit.isEmpty();
    checkUnit(value, analyte);
    if (!unitRead)
        checkScale(value, range);
    checkFarOutside(value, range);
}

} // namespace talvane::reading
