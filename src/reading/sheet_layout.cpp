// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheet_layout.h"

#include "sheet_text.h"
#include "value_checks.h"

#include "store/analyte_names.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace talvane::reading {

namespace {

// How far apart (in word heights) words may be to count as one name, and how far a name must
// stand from what is before it in its line.
constexpr double kNameGap = 1.5;
constexpr double kGapBeforeName = 0.8;
constexpr int kMaxNameWords = 8;
// Lines of a page read again alone at most, and the confidence below which a word is doubted.
constexpr int kMaxLinesReadAgain = 40;
// Lines above the values read again for the date at most.
constexpr int kMaxDateLines = 8;
constexpr float kSureWord = 80.0F;
// Pieces of a number closer than this (in heights) are one number.
constexpr double kNumberGap = 0.7;
// ... and a piece ending in a point and a piece of digits closer than this.
constexpr double kContinuedGap = 2.0;

double heightOf(const Word& first, const Word& second)
{
    return std::max(first.box.height(), second.box.height());
}

double gapBetween(const Word& left, const Word& right)
{
    return right.box.left() - left.box.right();
}

QRectF unite(const QRectF& box, const QRectF& more)
{
    return box.isNull() ? more : box.united(more);
}

enum class Column { None, Name, Value, Unit, Range, Flag };

struct HeaderColumn {
    Column kind = Column::None;
    double centre = 0.0;
};

Column headerKind(const QString& folded)
{
    static const QHash<QString, Column> kinds = [] {
        QHash<QString, Column> table;
        for (const char* name :
             {"項目", "検査項目", "項目名", "検査名", "test", "tests", "item", "items", "検査"})
            table.insert(AnalyteNames::fold(QString::fromUtf8(name)), Column::Name);
        for (const char* name : {"結果", "結果値", "測定値", "測定結果", "今回", "今回値",
                                 "検査結果", "result", "results", "value"})
            table.insert(AnalyteNames::fold(QString::fromUtf8(name)), Column::Value);
        for (const char* name : {"単位", "unit", "units"})
            table.insert(AnalyteNames::fold(QString::fromUtf8(name)), Column::Unit);
        for (const char* name : {"基準値", "基準範囲", "参考基準値", "基準", "正常値", "基準値範囲",
                                 "reference", "referencerange", "ref.range", "range", "refrange"})
            table.insert(AnalyteNames::fold(QString::fromUtf8(name)), Column::Range);
        for (const char* name : {"判定", "flag", "h/l", "異常", "マーク"})
            table.insert(AnalyteNames::fold(QString::fromUtf8(name)), Column::Flag);
        return table;
    }();
    return kinds.value(folded, Column::None);
}

// The columns of a header line: words (or runs of close words, for a caption read letter by
// letter) that name a column. Empty when the line is no header: it must name the value or the
// range column and one more.
QList<HeaderColumn> headerOf(const Line& line)
{
    QList<HeaderColumn> columns;
    QSet<Column> kinds;
    for (qsizetype i = 0; i < line.words.size(); ++i) {
        QString folded;
        QRectF box;
        for (qsizetype j = i; j < line.words.size() && j < i + 5; ++j) {
            if (j > i && gapBetween(line.words[j - 1], line.words[j]) >
                             heightOf(line.words[j - 1], line.words[j]))
                break;
            folded += AnalyteNames::fold(line.words[j].text);
            box = unite(box, line.words[j].box);
            const Column kind = headerKind(folded);
            if (kind != Column::None) {
                columns.append({kind, box.center().x()});
                kinds.insert(kind);
                i = j;
                break;
            }
        }
    }
    const bool valueOrRange = kinds.contains(Column::Value) || kinds.contains(Column::Range);
    if (!valueOrRange || kinds.size() < 2)
        return {};
    return columns;
}

Column nearestColumn(const QList<HeaderColumn>& columns, double x)
{
    Column kind = Column::None;
    double best = std::numeric_limits<double>::max();
    for (const HeaderColumn& column : columns) {
        const double distance = std::abs(column.centre - x);
        if (distance < best) {
            best = distance;
            kind = column.kind;
        }
    }
    return kind;
}

double distanceToColumn(const QList<HeaderColumn>& columns, Column kind, double x)
{
    double best = std::numeric_limits<double>::max();
    for (const HeaderColumn& column : columns) {
        if (column.kind == kind)
            best = std::min(best, std::abs(column.centre - x));
    }
    return best;
}

struct NameMatch {
    QString code;
    qsizetype end = -1; // index of the name's last word
    QString rest;       // text of the last word after the name, when a word holds both
    bool near = false;  // the name was read with a letter wrong
};

// The analyte whose name begins at word `start`: the longest run of words that names one;
// failing that, the longest run that names one with a letter read wrong.
NameMatch nameAt(const QList<Word>& words, qsizetype start, const AnalyteNames& names)
{
    NameMatch match;
    NameMatch near;
    QString raw;
    for (qsizetype j = start; j < words.size() && j < start + kMaxNameWords; ++j) {
        if (j > start &&
            gapBetween(words[j - 1], words[j]) > kNameGap * heightOf(words[j - 1], words[j]))
            break;
        // Folded as a whole: a long vowel "ー" read as a word of its own is one only after kana.
        raw += words[j].text;
        const QString folded = AnalyteNames::fold(raw);
        const QString code = names.codeForFolded(folded);
        if (!code.isEmpty()) {
            match.code = code;
            match.end = j;
        } else if (match.code.isEmpty()) {
            const QString nearCode = names.nearCodeFor(folded);
            if (!nearCode.isEmpty()) {
                near.code = nearCode;
                near.end = j;
                near.near = true;
            }
        }
    }
    if (!match.code.isEmpty())
        return match;
    // One word holding the name and the value ("AST(GOT)23"), as a reader may give it.
    const QString word = AnalyteNames::fold(words[start].text);
    const int length = names.longestNameAt(word);
    if (length > 0 && length < word.size()) {
        const QChar next = word.at(length);
        if (next.isDigit() || QStringLiteral("<>(+-.").contains(next)) {
            match.code = names.codeForFolded(word.left(length));
            match.end = start;
            match.rest = word.mid(length);
        }
    }
    return match.code.isEmpty() ? near : match;
}

bool nameMayStartAt(const QList<Word>& words, qsizetype index)
{
    return index == 0 || gapBetween(words[index - 1], words[index]) >=
                             kGapBeforeName * heightOf(words[index - 1], words[index]);
}

struct Part {
    QString text;
    QRectF box;
    float confidence = 100.0F;
};

struct RowParts {
    QString code;
    QString printedName;
    QRectF nameBox;
    float nameConfidence = 100.0F;
    bool nearName = false;
    QList<Part> parts;
};

// Splits the words of a line into rows, each beginning with an analyte's name.
// A unit, or a count per volume as a reader gives it when it misses the raised exponent and the
// micro sign ("x103/hL"): kept as read, to be brought into the analyte's unit.
std::optional<QString> unitIn(const QString& text)
{
    if (auto unit = unitText(text))
        return unit;
    if (countPower(text))
        return text;
    return std::nullopt;
}

// A digit, point or comma alone: what a reader makes of a number printed with wide spacing
// ("１ ５ ． ８").
bool isNumberPiece(const QString& text)
{
    static const QRegularExpression piece(QStringLiteral(R"(^[0-9０-９.,．，]+$)"));
    return piece.match(text).hasMatch();
}

// Text that stands where a name would and is none of a row's other texts: the name of
// something that is no analyte ("A/G比", "尿蛋白"), which ends the row before it.
bool looksLikeOtherName(const QString& text)
{
    static const QStringList rangeWords{QStringLiteral("以下"), QStringLiteral("以上"),
                                        QStringLiteral("未満"), QStringLiteral("超")};
    int letters = 0;
    bool wide = false;
    for (const QChar c : text) {
        if (c.isLetter())
            ++letters;
        if (c.unicode() >= 0x3000 && c.isLetter())
            wide = true;
    }
    if (!wide && letters < 2)
        return false;
    return !rangeWords.contains(text) && !valueText(text) && !unitIn(text) && !flagText(text) &&
           !rangeText(text);
}

void appendPart(RowParts* row, const Word& word)
{
    if (!row->parts.isEmpty()) {
        Part& last = row->parts.last();
        const double height = std::max(last.box.height(), word.box.height());
        const double gap = word.box.left() - last.box.right();
        // "15." then "8": a point ends the first piece, a digit begins the next.
        const bool continued = last.text.endsWith(u'.') && !word.text.isEmpty() &&
                               word.text.front().isDigit() && gap < kContinuedGap * height;
        if ((isNumberPiece(last.text) && isNumberPiece(word.text) && gap < kNumberGap * height) ||
            continued) {
            last.text += word.text;
            last.box = last.box.united(word.box);
            last.confidence = std::min(last.confidence, word.confidence);
            return;
        }
    }
    row->parts.append({word.text, word.box, word.confidence});
}

// Splits the words of a line into rows, each beginning with an analyte's name and ending at the
// next name, or at the name of something else.
QList<RowParts> rowsOfLine(const Line& line, const AnalyteNames& names)
{
    QList<RowParts> rows;
    bool open = false;
    const QList<Word>& words = line.words;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const bool mayStart = nameMayStartAt(words, i);
        const NameMatch match = mayStart ? nameAt(words, i, names) : NameMatch{};
        if (match.code.isEmpty()) {
            if (open && mayStart && !rows.last().parts.isEmpty() &&
                looksLikeOtherName(words[i].text))
                open = false;
            if (open)
                appendPart(&rows.last(), words[i]);
            continue;
        }
        RowParts row;
        row.code = match.code;
        row.nearName = match.near;
        for (qsizetype j = i; j <= match.end; ++j) {
            row.printedName +=
                (row.printedName.isEmpty() ? QString() : QStringLiteral(" ")) + words[j].text;
            row.nameBox = unite(row.nameBox, words[j].box);
            row.nameConfidence = std::min(row.nameConfidence, words[j].confidence);
        }
        if (!match.rest.isEmpty()) {
            row.printedName.chop(match.rest.size());
            row.parts.append({match.rest, words[match.end].box, words[match.end].confidence});
        }
        rows.append(row);
        open = true;
        i = match.end;
    }
    return rows;
}

bool isRangeSign(const QString& text)
{
    static const QStringList signs{QStringLiteral("-"),  QStringLiteral("～"), QStringLiteral("~"),
                                   QStringLiteral("〜"), QStringLiteral("－"), QStringLiteral("–"),
                                   QStringLiteral("−"),  QStringLiteral("ー")};
    return signs.contains(text.trimmed());
}

// A value followed or preceded by its mark in one text ("88H", "88 *", "↑88").
bool splitMarkedValue(const QString& text, QString* value, QString* flag)
{
    static const QString marks = QStringLiteral("HLhl*＊↑↓ 　");
    QString body = text.trimmed();
    QString mark;
    while (!body.isEmpty() && marks.contains(body.back())) {
        mark.prepend(body.back());
        body.chop(1);
    }
    while (!body.isEmpty() && marks.contains(body.front()) && !body.front().isLetter()) {
        mark.append(body.front());
        body.remove(0, 1);
    }
    const std::optional<QString> parsed = valueText(body);
    if (mark.trimmed().isEmpty() || !parsed)
        return false;
    *value = *parsed;
    const std::optional<QChar> parsedFlag = flagText(mark.trimmed());
    *flag = parsedFlag ? QString(*parsedFlag) : QString();
    return true;
}

struct RowTexts {
    QString value;
    QRectF valueBox;
    float valueConfidence = 100.0F;
    QString flag;
    QString unit;
    std::optional<PrintedRange> range;
    bool ambiguous = false; // more numbers than a value and a range
};

void takeValue(RowTexts* texts, const QString& value, const Part& part)
{
    texts->value = value;
    texts->valueBox = part.box;
    texts->valueConfidence = part.confidence;
}

// Takes one part (or a range of up to three) by its form; returns the parts used.
qsizetype takeByForm(const QList<Part>& parts, qsizetype k, RowTexts* texts)
{
    const qsizetype left = parts.size() - k;
    if (left >= 3 && isRangeSign(parts[k + 1].text) && numberIn(parts[k].text) &&
        numberIn(parts[k + 2].text)) {
        const QString joined = parts[k].text + parts[k + 1].text + parts[k + 2].text;
        if (const auto range = rangeText(joined)) {
            texts->range = range;
            return 3;
        }
    }
    if (left >= 2 &&
        (isRangeSign(parts[k].text.right(1)) || isRangeSign(parts[k + 1].text.left(1)))) {
        const QString joined = parts[k].text + parts[k + 1].text;
        if (const auto range = rangeText(joined)) {
            texts->range = range;
            return 2;
        }
    }
    const QString& text = parts[k].text;
    QString value;
    QString flag;
    if (texts->value.isEmpty()) {
        if (const auto parsed = valueText(text)) {
            takeValue(texts, *parsed, parts[k]);
            return 1;
        }
        if (splitMarkedValue(text, &value, &flag)) {
            takeValue(texts, value, parts[k]);
            texts->flag = flag;
            return 1;
        }
    }
    if (const auto mark = flagText(text)) {
        texts->flag = QString(*mark);
        return 1;
    }
    if (const auto unit = unitIn(text)) {
        texts->unit = *unit;
        return 1;
    }
    if (text.size() > 1 && flagText(text.left(1)) && unitIn(text.mid(1))) {
        texts->flag = QString(*flagText(text.left(1)));
        texts->unit = *unitIn(text.mid(1));
        return 1;
    }
    if (!texts->range) {
        if (const auto range = rangeText(text))
            texts->range = range;
    }
    return 1;
}

RowTexts textsByForm(const QList<Part>& parts)
{
    RowTexts texts;
    for (qsizetype k = 0; k < parts.size();) {
        const RowTexts before = texts;
        const qsizetype used = takeByForm(parts, k, &texts);
        // A number taken as nothing after the value: which one is the value is not certain (the
        // "≦" of a range lost, say).
        const bool unchanged = texts.value == before.value && texts.unit == before.unit &&
                               texts.flag == before.flag &&
                               texts.range.has_value() == before.range.has_value();
        if (!before.value.isEmpty() && unchanged && valueText(parts[k].text))
            texts.ambiguous = true;
        k += used;
    }
    return texts;
}

RowTexts textsByColumns(const QList<Part>& parts, const QList<HeaderColumn>& columns)
{
    QHash<Column, QList<Part>> byColumn;
    RowTexts texts;
    for (const Part& part : parts) {
        // A mark may stand between two columns, nearer the unit's than the value's.
        if (const auto mark = flagText(part.text)) {
            texts.flag = QString(*mark);
            continue;
        }
        byColumn[nearestColumn(columns, part.box.center().x())].append(part);
    }
    // Of the values in the value column, the one standing nearest its caption: a range whose
    // column the header lost lands there too.
    double nearest = std::numeric_limits<double>::max();
    for (const Part& part : byColumn.value(Column::Value)) {
        QString value;
        QString flag;
        if (const auto parsed = valueText(part.text))
            value = *parsed;
        else if (!splitMarkedValue(part.text, &value, &flag))
            continue;
        const double distance = distanceToColumn(columns, Column::Value, part.box.center().x());
        if (distance >= nearest)
            continue;
        nearest = distance;
        takeValue(&texts, value, part);
        if (!flag.isEmpty())
            texts.flag = flag;
    }
    QString joined;
    for (const Part& part : byColumn.value(Column::Range))
        joined += part.text;
    if (!joined.isEmpty())
        texts.range = rangeText(joined);
    joined.clear();
    for (const Part& part : byColumn.value(Column::Unit))
        joined += part.text;
    if (const auto unit = unitIn(joined))
        texts.unit = *unit;
    for (const Part& part : byColumn.value(Column::Flag)) {
        if (const auto mark = flagText(part.text))
            texts.flag = QString(*mark);
    }
    // Anything the columns left (a page without a value column): by its form.
    if (texts.value.isEmpty() && !columns.isEmpty()) {
        RowTexts byForm = textsByForm(parts);
        if (!byForm.value.isEmpty())
            return byForm;
    }
    return texts;
}

ReadValue readValueOf(const RowParts& row, const RowTexts& texts, int page)
{
    ReadValue value;
    value.code = row.code;
    value.printedName = row.printedName;
    value.value = texts.value;
    value.unit = texts.unit;
    value.flag = texts.flag;
    if (texts.range) {
        value.rangeLow = texts.range->low;
        value.rangeHigh = texts.range->high;
        value.rangeText = texts.range->text;
    }
    if (texts.ambiguous)
        markUnsure(&value, QStringLiteral("どの数字が値か確かではありません"));
    if (row.nearName)
        markUnsure(&value,
                   QStringLiteral("項目名の読み取りが不確かです（「%1」）").arg(row.printedName));
    value.page = page;
    value.valueBox = texts.valueBox;
    value.rowBox = row.nameBox;
    for (const Part& part : row.parts)
        value.rowBox = unite(value.rowBox, part.box);
    return value;
}

void findDate(const Line& line, PageRows* rows)
{
    if (rows->date.isValid())
        return;
    QString joined;
    float confidence = 100.0F;
    for (const Word& word : line.words) {
        joined += word.text;
        confidence = std::min(confidence, word.confidence);
    }
    joined.remove(u' ');
    joined.remove(u'\u3000');
    if (const auto date = labelledDate(joined)) {
        rows->date = *date;
        rows->dateBox = line.box;
        rows->dateConfidence = confidence;
    }
}

// Whether two words stand on one line: the middle of one lies within the height of the other (a
// dash or a point is much lower than the digits beside it), and the middles are less than half
// the taller word's height apart.
bool level(const Word& first, const Word& second)
{
    const double firstMiddle = first.box.center().y();
    const double secondMiddle = second.box.center().y();
    const bool within = (firstMiddle >= second.box.top() && firstMiddle <= second.box.bottom()) ||
                        (secondMiddle >= first.box.top() && secondMiddle <= first.box.bottom());
    return within && std::abs(firstMiddle - secondMiddle) <
                         0.5 * std::max(first.box.height(), second.box.height());
}

bool holdsDigit(const Line& line)
{
    return std::ranges::any_of(line.words, [](const Word& word) {
        return std::ranges::any_of(word.text, [](QChar c) { return c.isDigit(); });
    });
}

// The date, when the page's reading found none: the lines above the first value that hold a
// digit, read again alone.
void findDateAgain(const QList<Line>& lines, const LineReader& readAgain, PageRows* rows)
{
    const double firstValue = rows->values.isEmpty() ? std::numeric_limits<double>::max()
                                                     : rows->values.first().rowBox.top();
    int readsLeft = kMaxDateLines;
    for (const Line& line : lines) {
        if (line.box.bottom() > firstValue || readsLeft == 0)
            break;
        if (!holdsDigit(line))
            continue;
        --readsLeft;
        if (const std::optional<Line> again = readAgain(line))
            findDate(*again, rows);
        if (rows->date.isValid())
            return;
    }
}

// The rows of one line with a value.
PageRows lineRows(const Line& line, const AnalyteNames& names, const QList<HeaderColumn>& columns,
                  int page)
{
    PageRows rows;
    for (const RowParts& row : rowsOfLine(line, names)) {
        const RowTexts texts =
            columns.isEmpty() ? textsByForm(row.parts) : textsByColumns(row.parts, columns);
        if (texts.value.isEmpty())
            continue;
        rows.values.append(readValueOf(row, texts, page));
        rows.confidences.append(std::min(row.nameConfidence, texts.valueConfidence));
        rows.nameConfidences.append(row.nameConfidence);
    }
    return rows;
}

int unsureCount(const PageRows& rows)
{
    int count = 0;
    for (qsizetype i = 0; i < rows.values.size(); ++i) {
        if (rows.values[i].unsure || rows.confidences[i] < kSureWord)
            ++count;
    }
    return count;
}

// A line worth reading again alone: one that holds a number, and gave no value, or an unsure one.
bool doubtful(const Line& line, const PageRows& rows)
{
    return holdsDigit(line) && (rows.values.isEmpty() || unsureCount(rows) > 0);
}

bool betterThan(const PageRows& again, const PageRows& first)
{
    const qsizetype sure = again.values.size() - unsureCount(again);
    const qsizetype sureBefore = first.values.size() - unsureCount(first);
    return sure > sureBefore || (sure == sureBefore && again.values.size() > first.values.size());
}

} // namespace

QList<Line> linesOf(QList<Word> words)
{
    words.removeIf([](const Word& word) { return word.text.trimmed().isEmpty(); });
    std::stable_sort(words.begin(), words.end(),
                     [](const Word& a, const Word& b) { return a.box.left() < b.box.left(); });
    QList<Line> lines;
    for (const Word& word : words) {
        qsizetype best = -1;
        double bestDistance = std::numeric_limits<double>::max();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const Word& last = lines[i].words.last();
            if (!level(last, word))
                continue;
            const double distance = std::abs(last.box.center().y() - word.box.center().y());
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        if (best < 0) {
            lines.append(Line{{word}, word.box});
        } else {
            lines[best].words.append(word);
            lines[best].box = lines[best].box.united(word.box);
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.box.center().y() < b.box.center().y();
    });
    return lines;
}

PageRows rowsOf(const QList<Line>& lines, const AnalyteNames& names, int page,
                const LineReader& readAgain)
{
    PageRows result;
    QList<HeaderColumn> columns;
    int readsLeft = kMaxLinesReadAgain;
    for (const Line& line : lines) {
        findDate(line, &result);
        const QList<HeaderColumn> header = headerOf(line);
        if (!header.isEmpty()) {
            columns = header;
            continue;
        }
        PageRows rows = lineRows(line, names, columns, page);
        if (readAgain && readsLeft > 0 && doubtful(line, rows)) {
            --readsLeft;
            if (const std::optional<Line> again = readAgain(line)) {
                PageRows better = lineRows(*again, names, columns, page);
                if (betterThan(better, rows))
                    rows = std::move(better);
            }
        }
        result.values.append(rows.values);
        result.confidences.append(rows.confidences);
        result.nameConfidences.append(rows.nameConfidences);
    }
    if (!result.date.isValid() && readAgain)
        findDateAgain(lines, readAgain, &result);
    return result;
}

} // namespace talvane::reading
