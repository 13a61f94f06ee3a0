// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheet_score.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace talvane::sheet_score {

namespace {

// Names and limits compared as a reader may fairly give them: NFKC (full-width digits, the
// radicals some PDFs map CJK glyphs to), letter case, spaces inside.
QString folded(const QString& text)
{
    // Full-width forms become ASCII under NFKC before case folding, so a printed "ＡＬＴ" and a given
    // "alt" both fold to "alt".
    QString result = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    // Spaces anywhere are dropped, so "Total Protein" and "TotalProtein" compare equal.
    result.removeIf([](QChar c) { return c.isSpace(); });
    return result;
}

// Gives a read value as code, quoted printed name and value: code "ast", name "AST" and value "25"
// become ast ("AST" 25).
QString describe(const reading::ReadValue& value)
{
    return value.code % QStringLiteral(" (\"") % value.printedName % QStringLiteral("\" ") %
           value.value % u')';
}

// What the truth knows of a sheet, looked up by code and by printed name.
struct Lookup {
    // Points into truth.values, so a Lookup must not outlive the SheetTruth it was built from, nor
    // be used after that list changes.
    QHash<QString, const TruthValue*> byCode;
    // When two analytes fold to the same printed name, insert keeps the later one; byCode does the
    // same for a code given twice.
    QHash<QString, QString> codeByName; // folded printed name -> code
    QSet<QString> notAssigned;          // folded names of lines that are no blood test

    explicit Lookup(const SheetTruth& truth)
    {
        for (const TruthValue& value : truth.values) {
            byCode.insert(value.code, &value);
            codeByName.insert(folded(value.printedName), value.code);
        }
        for (const QString& line : truth.notAssigned)
            notAssigned.insert(folded(line));
    }
};

// Why `value` is no reading of its analyte's row, or empty when it is one.
QString misassignment(const Lookup& lookup, const QSet<QString>& seen,
                      const reading::ReadValue& value)
{
    // The checks run in this order, so a line listed as no blood test is reported as such even
    // when its code is known or already seen.
    const QString name = folded(value.printedName);
    if (lookup.notAssigned.contains(name))
        return QStringLiteral("a line that is no blood test given to ") % describe(value);
    if (!lookup.byCode.contains(value.code))
        return QStringLiteral("an analyte the sheet lacks: ") % describe(value);
    // Seen holds only codes that passed every check, so the first fitting value of an analyte is
    // scored and each later one is misassigned.
    if (seen.contains(value.code))
        return QStringLiteral("an analyte given twice: ") % describe(value);
    // value() gives an empty string for a name the truth does not know, so an unknown printed name
    // is let through; only a name that belongs to another code counts against the value.
    const QString rowCode = lookup.codeByName.value(name);
    if (!rowCode.isEmpty() && rowCode != value.code)
        return QStringLiteral("the row of ") % rowCode % QStringLiteral(" given to ") %
               describe(value);
    return {};
}

void scoreValue(const TruthValue& truth, const reading::ReadValue& value, SheetScore* score)
{
    // Values are compared exactly, not folded, so "5.0" read for a printed "5" is wrong.
    if (value.value == truth.value) {
        ++score->right;
    } else {
        ++(value.unsure ? score->wrongUnsure : score->wrongSure);
        score->faults.append((value.unsure ? QStringLiteral("wrong, marked unsure: ")
                                           : QStringLiteral("wrong, not marked: ")) %
                             describe(value) % QStringLiteral(", printed ") % truth.value);
    }
    // Limits and marks are scored whether or not the value was right, and both limits must match
    // after folding for the range to count.
    if (folded(value.rangeLow) == folded(truth.low) &&
        folded(value.rangeHigh) == folded(truth.high))
        ++score->rangesRight;
    // An empty read mark against an empty printed mark counts as right.
    if (value.flag == truth.flag)
        ++score->flagsRight;
}

// A count with its share of `of` to one decimal: share(3, 4) gives "3 (75.0 %)"; with `of` 0 only
// the count is given, so there is no division by zero.
QString share(int count, int of)
{
    if (of == 0)
        return QString::number(count);
    return QString::number(count) % QStringLiteral(" (") %
           QString::number(100.0 * count / of, 'f', 1) % QStringLiteral(" %)");
}

} // namespace

double SheetScore::rightShare() const
{
    // A sheet that prints no analytes counts as fully right.
    return expected == 0 ? 1.0 : static_cast<double>(right) / expected;
}

bool loadTruth(const QString& path, SheetTruth* truth, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path % QStringLiteral(": ") % file.errorString();
        return false;
    }
    // Unreadable or malformed JSON yields an empty object here, so it is reported below as no date
    // or no values rather than as a parse error.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject values = root.value(QStringLiteral("values")).toObject();
    truth->sheet = root.value(QStringLiteral("sheet")).toString();
    truth->date = QDate::fromString(root.value(QStringLiteral("date")).toString(),
                                    QStringLiteral("yyyy/MM/dd"));
    // The date must be given as yyyy/MM/dd; on this failure sheet and date are already overwritten
    // while values and notAssigned keep their old content.
    if (values.isEmpty() || !truth->date.isValid()) {
        *error = path % QStringLiteral(": no date or no values");
        return false;
    }
    truth->values.clear();
    // Each key of "values" is an analyte's code; QJsonObject iterates its keys in sorted order,
    // which sets the order of truth.values and so of the missing faults.
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QJsonObject value = it.value().toObject();
        truth->values.append({it.key(), value.value(QStringLiteral("printedName")).toString(),
                              value.value(QStringLiteral("value")).toString(),
                              value.value(QStringLiteral("low")).toString(),
                              value.value(QStringLiteral("high")).toString(),
                              value.value(QStringLiteral("flag")).toString()});
    }
    truth->notAssigned.clear();
    for (const QJsonValue& line : root.value(QStringLiteral("notAssigned")).toArray())
        truth->notAssigned.append(line.toString());
    return true;
}

SheetScore scoreSheet(const QString& file, const SheetTruth& truth,
                      const reading::SheetReading& reading)
{
    const Lookup lookup(truth);
    SheetScore score;
    score.file = file;
    score.expected = static_cast<int>(truth.values.size());
    // A reading without a valid date is always wrong, and its fault line then shows an empty read
    // date.
    score.dateRight = reading.date.isValid() && reading.date == truth.date;
    if (!score.dateRight)
        score.faults.append(
            QStringLiteral("date read as ") % reading.date.toString(QStringLiteral("yyyy/MM/dd")) %
            QStringLiteral(", printed ") % truth.date.toString(QStringLiteral("yyyy/MM/dd")));
    QSet<QString> seen;
    for (const reading::ReadValue& value : reading.values) {
        const QString why = misassignment(lookup, seen, value);
        if (!why.isEmpty()) {
            ++score.misassigned;
            score.faults.append(QStringLiteral("misassigned: ") % why);
            // A misassigned value is not put into seen, so its analyte is also counted missing
            // unless another value holds it.
            continue;
        }
        seen.insert(value.code);
        // byCode surely holds the code here, because misassignment returns empty only after that
        // check, so the pointer is not null.
        scoreValue(*lookup.byCode.value(value.code), value, &score);
    }
    for (const TruthValue& value : truth.values) {
        if (!seen.contains(value.code)) {
            ++score.missing;
            score.faults.append(QStringLiteral("missing: ") % value.code % QStringLiteral(" (\"") %
                                value.printedName % QStringLiteral("\" ") % value.value % u')');
        }
    }
    return score;
}

QString scoreTable(const QList<SheetScore>& scores, const QStringList& extraHeaders,
                   const QList<QStringList>& extraCells)
{
    QStringList headers{QStringLiteral("sheet"),           QStringLiteral("values"),
                        QStringLiteral("right"),           QStringLiteral("wrong, unsure"),
                        QStringLiteral("wrong, unmarked"), QStringLiteral("missing"),
                        QStringLiteral("misassigned"),     QStringLiteral("ranges right"),
                        QStringLiteral("flags right"),     QStringLiteral("date")};
    headers += extraHeaders;
    // The header row, then a separator with one "---|" per column: ten fixed columns and six
    // extras give "|" followed by sixteen of them.
    QString table = QStringLiteral("| ") % headers.join(QStringLiteral(" | ")) %
                    QStringLiteral(" |\n|") % QStringLiteral("---|").repeated(headers.size()) %
                    u'\n';
    for (qsizetype i = 0; i < scores.size(); ++i) {
        const SheetScore& s = scores[i];
        QStringList cells{s.file,
                          QString::number(s.expected),
                          share(s.right, s.expected),
                          QString::number(s.wrongUnsure),
                          QString::number(s.wrongSure),
                          QString::number(s.missing),
                          QString::number(s.misassigned),
                          share(s.rangesRight, s.expected),
                          share(s.flagsRight, s.expected),
                          s.dateRight ? QStringLiteral("right") : QStringLiteral("wrong")};
        // A row past the end of extraCells gets only the ten fixed cells; callers keep extraCells
        // as long as scores and each row as long as extraHeaders.
        if (i < extraCells.size())
            cells += extraCells[i];
        table += QStringLiteral("| ") % cells.join(QStringLiteral(" | ")) % QStringLiteral(" |\n");
    }
    return table;
}

} // namespace talvane::sheet_score
