// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheet_layout.h"

#include "sheet_text.h"

#include "store/analyte_names.h"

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

struct NameMatch {
    QString code;
    qsizetype end = -1; // index of the name's last word
    QString rest;       // text of the last word after the name, when a word holds both
};

// The analyte whose name begins at word `start`: the longest run of words that names one.
NameMatch nameAt(const QList<Word>& words, qsizetype start, const AnalyteNames& names)
{
    NameMatch match;
    QString folded;
    for (qsizetype j = start; j < words.size() && j < start + kMaxNameWords; ++j) {
        if (j > start &&
            gapBetween(words[j - 1], words[j]) > kNameGap * heightOf(words[j - 1], words[j]))
            break;
        folded += AnalyteNames::fold(words[j].text);
        const QString code = names.codeForFolded(folded);
        if (!code.isEmpty()) {
            match.code = code;
            match.end = j;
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
    return match;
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
    QList<Part> parts;
};

// Splits the words of a line into rows, each beginning with an analyte's name.
QList<RowParts> rowsOfLine(const Line& line, const AnalyteNames& names)
{
    QList<RowParts> rows;
    const QList<Word>& words = line.words;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const NameMatch match = nameMayStartAt(words, i) ? nameAt(words, i, names) : NameMatch{};
        if (match.code.isEmpty()) {
            if (!rows.isEmpty())
                rows.last().parts.append({words[i].text, words[i].box, words[i].confidence});
            continue;
        }
        RowParts row;
        row.code = match.code;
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
    if (const auto unit = unitText(text)) {
        texts->unit = *unit;
        return 1;
    }
    if (text.size() > 1 && flagText(text.left(1)) && unitText(text.mid(1))) {
        texts->flag = QString(*flagText(text.left(1)));
        texts->unit = *unitText(text.mid(1));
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
    for (qsizetype k = 0; k < parts.size();)
        k += takeByForm(parts, k, &texts);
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
    const QList<Part>& values = byColumn.value(Column::Value);
    for (const Part& part : values) {
        // The value column may hold the mark too ("88 H").
        if (texts.value.isEmpty()) {
            QString value;
            QString flag;
            if (const auto parsed = valueText(part.text)) {
                takeValue(&texts, *parsed, part);
            } else if (splitMarkedValue(part.text, &value, &flag)) {
                takeValue(&texts, value, part);
                texts.flag = flag;
            }
        } else if (const auto mark = flagText(part.text)) {
            texts.flag = QString(*mark);
        }
    }
    QString joined;
    for (const Part& part : byColumn.value(Column::Range))
        joined += part.text;
    if (!joined.isEmpty())
        texts.range = rangeText(joined);
    joined.clear();
    for (const Part& part : byColumn.value(Column::Unit))
        joined += part.text;
    if (const auto unit = unitText(joined))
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

PageRows rowsOf(const QList<Line>& lines, const AnalyteNames& names, int page)
{
    PageRows result;
    QList<HeaderColumn> columns;
    for (const Line& line : lines) {
        findDate(line, &result);
        const QList<HeaderColumn> header = headerOf(line);
        if (!header.isEmpty()) {
            columns = header;
            continue;
        }
        for (const RowParts& row : rowsOfLine(line, names)) {
            const RowTexts texts =
                columns.isEmpty() ? textsByForm(row.parts) : textsByColumns(row.parts, columns);
            if (texts.value.isEmpty())
                continue;
            result.values.append(readValueOf(row, texts, page));
            result.confidences.append(std::min(row.nameConfidence, texts.valueConfidence));
        }
    }
    return result;
}

} // namespace talvane::reading
