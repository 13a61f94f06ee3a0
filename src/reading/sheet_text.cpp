// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheet_text.h"

#include "store/shipped_analytes.h"
#include "store/test_catalogue.h"
#include "store/value_text.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <array>

namespace talvane::reading {

namespace {

// One number as sheets print it: digits, "1,234" grouped by thousands, a decimal part.
const QString kNumber = QStringLiteral("-?(?:\\d{1,3}(?:,\\d{3})+|\\d+)(?:\\.\\d+)?");

// These are the characters taken as a dash or minus sign. compact and normalisedDateText turn each
// of them into "-".
bool isMinusLike(QChar c)
{
    const char16_t code = c.unicode();
    return (code >= 0x2010 && code <= 0x2015) || code == 0x2212 || code == 0xFE63;
}

// The cell with full-width forms as ASCII (NFKC), the dashes and minus signs as "-", the wave
// dashes as "~" and every space removed.
QString compact(QStringView cell)
{
    // NFKC runs first so that full-width digits and signs become ASCII before the character tests:
    // "１，２３４" becomes "1,234".
    const QString normal = cell.toString().normalized(QString::NormalizationForm_KC);
    QString text;
    text.reserve(normal.size());
    for (const QChar c : normal) {
        // Dropping every space also joins a number that a reader split, so "5. 6" becomes "5.6"
        // and "1 234" becomes "1234".
        if (c.isSpace())
            continue;
        if (isMinusLike(c))
            text += u'-';
        else if (c == QChar(0x301C) || c == QChar(0x223C))
            text += u'~'; // "〜", "∼"
        else
            text += c;
    }
    return text;
}

// "1,234.5" -> "1234.5"; nothing for anything but one number.
std::optional<QString> plainNumber(const QString& text)
{
    // The pattern is anchored, so the whole text must be one number. Groups must have three
    // digits: "12,345" passes, while "1,2" and "12,34" give nothing.
    static const QRegularExpression number(QRegularExpression::anchoredPattern(kNumber));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    QString plain = text;
    plain.remove(u',');
    return plain;
}

// A number with the side of a bound around it: "<0.1", "≦0.1", "0.1未満", "0.1以下" are
// below ('<'), ">500", "≧500", "500以上", "500超" above ('>'); no side for a bare number.
struct Bound {
    QChar side;
    QString number;
};

// Prefixes are tried in array order, so "<=" and ">=" come before "<" and ">": "<=0.1" gives '<'
// and "0.1", not "=0.1". Suffixes are tried only when no prefix matched. The rest of the text is
// returned unchecked, and callers test it with plainNumber.
Bound splitBound(const QString& text)
{
    static const std::array<std::pair<const char16_t*, char16_t>, 8> prefixes{{
        {u"<=", u'<'},
        {u">=", u'>'},
        {u"<", u'<'},
        {u">", u'>'},
        {u"≦", u'<'},
        {u"≤", u'<'},
        {u"≧", u'>'},
        {u"≥", u'>'},
    }};
    static const std::array<std::pair<const char16_t*, char16_t>, 4> suffixes{{
        {u"未満", u'<'},
        {u"以下", u'<'},
        {u"以上", u'>'},
        {u"超", u'>'},
    }};
    for (const auto& [sign, side] : prefixes) {
        const QStringView prefix(sign);
        if (text.startsWith(prefix))
            return {QChar(side), text.mid(prefix.size())};
    }
    for (const auto& [word, side] : suffixes) {
        const QStringView suffix(word);
        if (text.endsWith(suffix))
            return {QChar(side), text.chopped(suffix.size())};
    }
    return {QChar(), text};
}

// "(-)", "陰性", "(2+)", "±": the program's form of a qualitative result.
std::optional<QString> qualitative(const QString& text)
{
    static const QHash<QString, QString> words{
        {QStringLiteral("陰性"), QStringLiteral("(-)")},
        {QStringLiteral("陽性"), QStringLiteral("(+)")},
        {QStringLiteral("疑陽性"), QStringLiteral("(±)")},
        {QStringLiteral("偽陽性"), QStringLiteral("(±)")},
        {QStringLiteral("擬陽性"), QStringLiteral("(±)")},
    };
    // Both the word and the mark are optional, so the empty text would match. This is why
    // emptiness is refused separately below.
    static const QRegularExpression pattern(
        QStringLiteral("^(陰性|陽性|疑陽性|偽陽性|擬陽性)?(?:\\((-|\\+|±|\\+-|[1-4]\\+)\\)|(\\+|±|"
                       "\\+-|[1-4]\\+|\\+{2,4}))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (text.isEmpty() || !match.hasMatch())
        return std::nullopt;
    // Group 2 is a mark in brackets and group 3 is a bare mark; at most one of them is filled.
    QString mark = match.captured(2).isEmpty() ? match.captured(3) : match.captured(2);
    if (mark == QLatin1String("+-"))
        mark = QStringLiteral("±");
    // A run of plus signs becomes a grade: "+++" becomes "3+". A single "+" is left as it is.
    if (mark.size() > 1 && mark.count(u'+') == mark.size())
        mark = QString::number(mark.size()) + u'+'; // "++" is "2+"
    const QString word = words.value(match.captured(1));
    // Marks of one character ("-", "+", "±") are put in brackets, so "+" becomes "(+)". Graded
    // marks such as "2+" stay bare.
    const QString form = mark.size() == 1 ? u'(' + mark + u')' : mark;
    // With only a word, its form is returned ("陰性" gives "(-)"). With only a mark, the mark's form
    // is returned ("(2+)" gives "2+").
    if (word.isEmpty() || mark.isEmpty())
        return word.isEmpty() ? form : word;
    // "陽性(2+)" is "2+"; "陰性(+)" says two things.
    if (word == form || (word == QLatin1String("(+)") && form.endsWith(u'+')))
        return form;
    return std::nullopt;
}

} // namespace

// Qualitative forms are tried first, so "(-)" is never taken for a number. A lone "-" passes
// neither test: no qualitative alternative is a bare "-", and plainNumber needs a digit. "0.1以下"
// becomes '<' and "0.1", which is returned as "<0.1". A text longer than kMaxValueLength is
// refused before any pattern runs.
std::optional<QString> valueText(QStringView cell)
{
    const QString text = compact(cell);
    if (text.isEmpty() || text.size() > kMaxValueLength)
        return std::nullopt;
    if (std::optional<QString> mark = qualitative(text))
        return mark;
    const Bound bound = splitBound(text);
    const std::optional<QString> number = plainNumber(bound.number);
    if (!number)
        return std::nullopt;
    return bound.side.isNull() ? *number : bound.side + *number;
}

std::optional<PrintedRange> rangeText(QStringView cell)
{
    const QString text = compact(cell);
    if (text.isEmpty() || text.size() > kMaxValueLength)
        return std::nullopt;
    if (std::optional<QString> mark = qualitative(text))
        return PrintedRange{{}, {}, *mark};
    // A between-range is a number, "-" or "~", then a number. A range given by sex, such as
    // "M13.7-16.8F11.6-14.8" once spaces are gone, matches no form at all.
    static const QRegularExpression between(QStringLiteral("^(%1)([-~])(%1)$").arg(kNumber));
    const QRegularExpressionMatch match = between.match(text);
    PrintedRange range;
    if (match.hasMatch()) {
        range.low = match.captured(1).remove(u',');
        range.high = match.captured(3).remove(u',');
        // The limits are compared as numbers, so "8.6-3.3" is refused.
        if (range.low.toDouble() > range.high.toDouble())
            return std::nullopt;
    } else if (text.startsWith(u'~') || text.endsWith(u'~')) {
        // "~5.0": at most; "4.0~": at least.
        const bool atMost = text.startsWith(u'~');
        const std::optional<QString> limit = plainNumber(atMost ? text.mid(1) : text.chopped(1));
        if (!limit)
            return std::nullopt;
        (atMost ? range.high : range.low) = *limit;
    } else {
        // Any other text must be a bound. "≦5.0" sets high to "5.0" and "4.0以上" sets low to "4.0".
        // A bare number has no side and gives nothing.
        const Bound bound = splitBound(text);
        const std::optional<QString> limit = plainNumber(bound.number);
        if (bound.side.isNull() || !limit)
            return std::nullopt;
        (bound.side == u'<' ? range.high : range.low) = *limit;
    }
    if (range.low.isEmpty())
        range.text = QStringLiteral("- ") + range.high;
    else if (range.high.isEmpty())
        range.text = range.low + QStringLiteral(" -");
    else
        range.text = range.low + QStringLiteral(" - ") + range.high;
    return range;
}

namespace {

// A unit compared: NFKC (so "³" is "3"), case folded, no spaces, "µ"/"μ" as "u", and a power of
// ten written without its "×", "x", "^" or "*" ("×10³/µL", "10^3/uL", "x10*3/ul" -> "103/ul").
QString unitKey(QStringView unit)
{
    // The steps run in this order. "×10³/µL": compact turns it into "×103/µL", case folding and
    // the two mu forms give "×103/ul", and the power pattern removes "×", giving "103/ul".
    // "10^3/uL" ends the same way, so both spellings find one entry.
    QString key = compact(unit).toCaseFolded();
    key.replace(QChar(0x03BC), u'u');
    key.replace(QChar(0x00B5), u'u');
    static const QRegularExpression power(QStringLiteral("^[x×*]?10[\\^*]?(\\d)"));
    key.replace(power, QStringLiteral("10\\1"));
    return key;
}

const QHash<QString, QString>& units()
{
    // The table is built once, on first use. Each key is unitKey of a spelling and each value the
    // program's spelling. QHash::insert replaces an earlier value for the same key, so a later
    // catalogue or shipped spelling wins over the fixed list. Case folding makes "mg/dl" and
    // "mg/dL" one key.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> byKey;
        const auto add = [&byKey](const QString& spelling, const QString& unit) {
            byKey.insert(unitKey(spelling), unit);
        };
        for (const char16_t* unit :
             {u"%",       u"‰",       u"秒",      u"fL",      u"pg",      u"g/dL",
              u"mg/dL",   u"µg/dL",   u"ng/dL",   u"g/L",     u"mg/L",    u"µg/mL",
              u"ng/mL",   u"pg/mL",   u"U/L",     u"IU/L",    u"U/mL",    u"µIU/mL",
              u"µU/mL",   u"mIU/mL",  u"mEq/L",   u"mmol/L",  u"µmol/L",  u"U",
              u"/µL",     u"×10²/µL", u"×10³/µL", u"×10⁴/µL", u"×10⁶/µL", u"mL/min/1.73m²",
              u"mOsm/kg", u"COI"}) {
            add(QString::fromUtf16(unit), QString::fromUtf16(unit));
        }
        for (const TestItem& item : TestCatalogue::items()) {
            if (!item.unit().isEmpty())
                add(item.unit(), item.unit());
        }
        for (const ShippedAnalyte& item : ShippedAnalytes::items())
            add(item.unitText(), item.unitText());
        add(QStringLiteral("sec"), QStringLiteral("秒"));
        add(QStringLiteral("千/µL"), QStringLiteral("×10³/µL"));
        add(QStringLiteral("万/µL"), QStringLiteral("×10⁴/µL"));
        add(QStringLiteral("mL/分/1.73m²"), QStringLiteral("mL/min/1.73m²"));
        return byKey;
    }();
    return table;
}

} // namespace

std::optional<QString> unitText(QStringView cell)
{
    // The brackets are stripped after the key is built, and only when something is left between
    // them. "(mg/dL)" becomes "mg/dl", which gives "mg/dL".
    QString key = unitKey(cell);
    // "(mg/dL)", "[U/L]"
    if (key.size() > 2 && ((key.front() == u'(' && key.back() == u')') ||
                           (key.front() == u'[' && key.back() == u']')))
        key = key.mid(1, key.size() - 2);
    const auto found = units().constFind(key);
    if (found == units().constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QChar> flagText(QStringView cell)
{
    QString text = compact(cell);
    // Removing "*" lets "*H" and "H*" read as "H". Upper-casing lets "h" and "ll" count.
    text.remove(u'*');
    static const QHash<QString, QChar> marks{
        {QStringLiteral("H"), u'H'},  {QStringLiteral("HH"), u'H'}, {QStringLiteral("↑"), u'H'},
        {QStringLiteral("高"), u'H'}, {QStringLiteral("L"), u'L'},  {QStringLiteral("LL"), u'L'},
        {QStringLiteral("↓"), u'L'},  {QStringLiteral("低"), u'L'},
    };
    const auto found = marks.constFind(text.toUpper());
    if (found == marks.constEnd())
        return std::nullopt;
    return *found;
}

namespace {

struct Era {
    const char16_t* name = nullptr;
    char16_t letter = 0;
    QDate first; // its first day: year 1 is this day's year
};

// The eras since the Western calendar came to Japan; an era date outside its era is no day.
const std::array<Era, 5>& eras()
{
    static const std::array<Era, 5> list{{
        {u"明治", u'M', QDate(1868, 1, 25)},
        {u"大正", u'T', QDate(1912, 7, 30)},
        {u"昭和", u'S', QDate(1926, 12, 25)},
        {u"平成", u'H', QDate(1989, 1, 8)},
        {u"令和", u'R', QDate(2019, 5, 1)},
    }};
    return list;
}

// An era matches by its name or by its letter in either case, and "元" is year 1. The Western year
// is first.year() + n − 1, so 令和7 gives 2025. 平成31年4月30日 is 2019-04-30, which lies before 令和
// begins and is accepted. H31.5.1 is 2019-05-01, which is not before the next era's first day and
// gives nothing. Year 0 and an impossible day such as month 13 are refused.
std::optional<QDate> eraDate(const QString& era, const QString& year, int month, int day)
{
    const std::array<Era, 5>& list = eras();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Era& entry = list.at(i);
        if (era != QStringView(entry.name) && era.compare(QChar(entry.letter), Qt::CaseInsensitive))
            continue;
        const int number = year == QStringLiteral("元") ? 1 : year.toInt();
        const QDate date(entry.first.year() + number - 1, month, day);
        const bool inEra = date.isValid() && date >= entry.first &&
                           (i + 1 == list.size() || date < list.at(i + 1).first);
        return inEra && number >= 1 ? std::optional<QDate>(date) : std::nullopt;
    }
    return std::nullopt;
}

// The patterns of a date at the start of a text, Western and Japanese era (the last "日" may be
// missing: readers take it for another character); with `whole` nothing
// may follow but a weekday in brackets ("(金)"), else no digit.
struct DatePatterns {
    QRegularExpression western;
    QRegularExpression japanese;
};

DatePatterns datePatterns(bool whole)
{
    // Within a line, (?!\d) stops a longer number from being cut short. In "2025/10/031" no day of
    // one or two digits is followed by a non-digit, so there is no match.
    const QString rest = whole ? QStringLiteral("(?:\\(.\\))?$") : QStringLiteral("(?!\\d)");
    const QString sep = QStringLiteral("\\s*[/.-]\\s*");
    const QString monthDay =
        QStringLiteral(
            "(?:%1(\\d{1,2})%1(\\d{1,2})|\\s*年\\s*(\\d{1,2})\\s*月\\s*(\\d{1,2})\\s*日?)\\s*%2")
            .arg(sep, rest);
    // Capture groups in the Western pattern: 1 is the year; 2 and 3 are the month and day of the
    // separator form; 4 and 5 those of the 年月日 form. The era pattern shifts these by one after the
    // era and year.
    return {QRegularExpression(QStringLiteral("^(\\d{4})") + monthDay),
            QRegularExpression(
                QStringLiteral("^(明治|大正|昭和|平成|令和|[MTSHRmtshr])\\s*(元|\\d{1,2})") +
                monthDay)};
}

// The date at the start of `text` (normalised, spaces kept).
std::optional<QDate> dateAtStart(const QString& text, bool whole)
{
    static const DatePatterns inText = datePatterns(false);
    static const DatePatterns alone = datePatterns(true);
    const QRegularExpression& western = whole ? alone.western : inText.western;
    const QRegularExpression& japanese = whole ? alone.japanese : inText.japanese;
    QRegularExpressionMatch match = western.match(text);
    if (match.hasMatch()) {
        // An empty group 2 means the 年月日 form matched, so month and day come from groups 4 and 5.
        const bool kanji = match.captured(2).isEmpty();
        const QDate date(match.captured(1).toInt(), match.captured(kanji ? 4 : 2).toInt(),
                         match.captured(kanji ? 5 : 3).toInt());
        return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    }
    match = japanese.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const bool kanji = match.captured(3).isEmpty();
    return eraDate(match.captured(1), match.captured(2), match.captured(kanji ? 5 : 3).toInt(),
                   match.captured(kanji ? 6 : 4).toInt());
}

QString normalisedDateText(QStringView text)
{
    // NFKC turns full-width digits and "：" into ASCII. Spaces are kept here, unlike in compact,
    // because the date patterns allow them between the parts.
    QString normal = text.toString().normalized(QString::NormalizationForm_KC);
    for (QChar& c : normal) {
        if (isMinusLike(c))
            c = u'-';
    }
    return normal.trimmed();
}

} // namespace

std::optional<QDate> labelledDate(QStringView line)
{
    const QString text = normalisedDateText(line);
    // The label must be followed by a colon, by spaces, or directly by a digit or the first
    // character of an era. Each occurrence is tried in turn and the first one giving a date wins.
    // In "検査日 未定 採血日 2025/10/3" that is the second label.
    static const QRegularExpression label(QStringLiteral(
        "(検査日|採血日|受診日|実施日)(?:\\s*[:：]\\s*|\\s+|(?=[0-9明大昭平令MTSHR]))"));
    QRegularExpressionMatchIterator labels = label.globalMatch(text);
    while (labels.hasNext()) {
        const QRegularExpressionMatch match = labels.next();
        if (std::optional<QDate> date = dateAtStart(text.mid(match.capturedEnd()), false))
            return date;
    }
    return std::nullopt;
}

std::optional<QDate> dateText(QStringView text)
{
    return dateAtStart(normalisedDateText(text), true);
}

// The side of a bound is dropped, so "<0.1" gives 0.1. QLocale::c() always reads "." as the
// decimal point, whatever the system locale. Qualitative texts give nothing.
std::optional<double> numberIn(QStringView text)
{
    const QString compacted = compact(text);
    const std::optional<QString> number = plainNumber(splitBound(compacted).number);
    if (!number)
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(*number, &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Decimals are counted after the point of the plain number: "1,234.5" gives 1. A text that is no
// number gives 0, the same as a whole number.
int decimalsOf(QStringView text)
{
    const std::optional<QString> number = plainNumber(splitBound(compact(text)).number);
    if (!number)
        return 0;
    const qsizetype point = number->indexOf(u'.');
    return point < 0 ? 0 : static_cast<int>(number->size() - point - 1);
}

} // namespace talvane::reading
