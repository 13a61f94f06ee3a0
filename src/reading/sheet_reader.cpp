// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheet_reader.h"

#include "character_reader.h"
#include "logging.h"
#include "sheet_layout.h"
#include "sheet_source.h"
#include "value_checks.h"

#include "store/analyte_names.h"
#include "store/clock.h"
#include "store/shipped_analytes.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

namespace talvane::reading {

namespace {

// Pages shown in the review are kept at most this large (a 300-dpi A4 page); boxes follow.
constexpr qint64 kMaxShownPixels = 9'000'000;
// Names of at most this many letters are trusted from this confidence on, longer ones from the
// next.
constexpr qsizetype kShortName = 3;
constexpr float kShortNameConfidence = 75.0F;
constexpr float kNameConfidence = 40.0F;
// Note attached to every reading of an analyte that shows up more than once in the sheet, across
// all its pages, through markUnsure in judgeRows.
const QString kTwice = QStringLiteral("結果票に同じ項目がもう一つあります");
// Pieces of work a page counts for in the progress.
constexpr int kStepsPerPage = 100;

// Scales the page image down to at most kMaxShownPixels, keeping its aspect, and scales each
// value's boxes and the date box by the same factor so they still frame their text. A page already
// small enough is left untouched.
void shrinkForShowing(PageWords* page, PageRows* rows)
{
    const qint64 pixels = qint64{page->image.width()} * page->image.height();
    if (pixels <= kMaxShownPixels)
        return;
    // Area grows with the square of the side, so the side factor is the square root. A 6000×3000
    // page (18,000,000 pixels) gets sqrt(0.5) ≈ 0.707 and becomes about 4243×2121, close to
    // 9,000,000 pixels.
    const double factor = std::sqrt(static_cast<double>(kMaxShownPixels) / pixels);
    page->image = page->image.scaled(page->image.size() * factor, Qt::KeepAspectRatio,
                                     Qt::SmoothTransformation);
    // Corner and size are both multiplied, scaling about the origin, so each box stays on the same
    // text of the shrunk image.
    const auto scaled = [factor](const QRectF& box) {
        return QRectF(box.topLeft() * factor, box.size() * factor);
    };
    for (ReadValue& value : rows->values) {
        value.valueBox = scaled(value.valueBox);
        value.rowBox = scaled(value.rowBox);
    }
    rows->dateBox = scaled(rows->dateBox);
}

// A recognised name is trusted enough to put its row before the user: a short one (a reader
// makes "CEA" of a smudge easily) only when read with confidence, a longer one unless read
// with hardly any.
bool trustedName(const ReadValue& value, float confidence)
{
    // Letters are counted after AnalyteNames::fold. A name folding to 3 letters and read at 60 is
    // dropped, since 60 < 75. One folding to 4 letters and read at 60 is kept, since 60 >= 40.
    const qsizetype letters = AnalyteNames::fold(value.printedName).size();
    return confidence >= (letters <= kShortName ? kShortNameConfidence : kNameConfidence);
}

// True when any row of the page carried a mark (a non-empty flag). Judging takes this as evidence
// of whether the sheet prints marks at all.
bool printsMarks(const PageRows& rows)
{
    return std::ranges::any_of(rows.values,
                               [](const ReadValue& value) { return !value.flag.isEmpty(); });
}

} // namespace

// Gathers the fixed analytes, then the added ones, and looks up each one's range for the current
// sex. Shipped analytes missing from that list also get a range, looked up through analyteOf, so
// judging has a range for any code it is given.
SheetReader::SheetReader(QList<Analyte> added) : m_added(std::move(added))
{
    const Sex sex = analytes().sex();
    for (const Analyte& analyte : analytes().all()) {
        if (analyte.isFixed())
            m_analytes.append(analyte);
    }
    // Added analytes follow the fixed ones. Because analyteOf returns the first match by code, a
    // fixed analyte wins over an added one with the same code.
    m_analytes.append(m_added);
    for (const Analyte& analyte : m_analytes)
        m_ranges.insert(analyte.code, analytes().rangeFor(analyte, sex));
    for (const ShippedAnalyte& shipped : ShippedAnalytes::items()) {
        const std::optional<Analyte> analyte = analyteOf(shipped.codeName());
        // Skips codes already given a range above.
        if (analyte && !m_ranges.contains(analyte->code))
            m_ranges.insert(analyte->code, analytes().rangeFor(*analyte, sex));
    }
}

// The analyte of a code: one of the database, or one of the shipped list not added yet.
std::optional<Analyte> SheetReader::analyteOf(const QString& code) const
{
    for (const Analyte& analyte : m_analytes) {
        if (analyte.code == code)
            return analyte;
    }
    // An analyte from the shipped list is built afresh from its texts and decimals; its other
    // fields keep their defaults.
    if (const ShippedAnalyte* shipped = ShippedAnalytes::byCode(code)) {
        Analyte analyte;
        analyte.code = shipped->codeName();
        analyte.caption = shipped->captionText();
        analyte.name = shipped->nameText();
        analyte.unit = shipped->unitText();
        analyte.decimals = shipped->decimals;
        return analyte;
    }
    return std::nullopt;
}

// State shared by read, readPage and judgeRows for one file. It holds the progress callback, the
// output and error pointers, the opened source and the names to match. It also holds the character
// reader, started only once, on the first page that needs recognising. `seen` holds every code
// already kept on any page, so repeats can be found.
struct SheetReader::Work {
    const SheetReader& reader;
    const Step& step;
    SheetReading* result;
    QString* error;
    SheetSource source;
    AnalyteNames names;
    CharacterReader characters;
    bool charactersStarted = false;
    QSet<QString> seen;
};

// Pages are read in order, and progress is reported as page*100 of pageCount*100. For 3 pages the
// reports are 0, 100 and 200 of 300 before the pages, 50, 150 and 250 midway through recognition,
// and 300 at the end. A false from step, or a page that fails, ends the read with false.
bool SheetReader::read(const QString& path, const Step& step, SheetReading* result,
                       QString* error) const
{
    error->clear();
    *result = SheetReading{};
    Work work{*this, step, result, error, {}, AnalyteNames(m_added), {}, false, {}};
    if (!work.source.open(path, error))
        return false;
    result->pageCount = work.source.pageCount();
    const int total = result->pageCount * kStepsPerPage;
    for (int page = 0; page < result->pageCount; ++page) {
        if (step && !step(page * kStepsPerPage, total))
            return false;
        if (!readPage(work, page))
            return false;
    }
    if (step)
        step(total, total);
    qCInfo(lcReading) << "read" << result->values.size() << "values from" << result->pageCount
                      << "pages";
    return true;
}

bool SheetReader::readPage(Work& work, int page) const
{
    PageWords words;
    QImage picture;
    if (!work.source.page(page, &words, &picture, work.error))
        return false;
    if (!picture.isNull()) {
        if (!work.charactersStarted && !work.characters.start(work.error))
            return false;
        work.charactersStarted = true;
        const int total = work.result->pageCount * kStepsPerPage;
        // Lets recognition be cancelled through the progress callback, reporting the middle of
        // this page.
        const std::function<bool()> stop = [&work, page, total] {
            return work.step && !work.step(page * kStepsPerPage + kStepsPerPage / 2, total);
        };
        if (!work.characters.read(picture, stop, &words, work.error))
            return false;
        work.result->method = SheetReading::Method::Characters;
    }
    LineReader readAgain;
    // Lines are read again only on recognised pages. Otherwise readAgain stays empty and rowsOf
    // takes each line as first read.
    if (words.recognised) {
        readAgain = [&work](const Line& line) -> std::optional<Line> {
            const QList<Line> again = linesOf(work.characters.readLine(line.box));
            if (again.isEmpty())
                return std::nullopt;
            // The strip may catch the edge of a neighbouring line: the fullest line is this one.
            return *std::ranges::max_element(again, {},
                                             [](const Line& l) { return l.words.size(); });
        };
    }
    PageRows rows = rowsOf(linesOf(words.words), work.names, page, readAgain);
    judgeRows(work, words.recognised, &rows);
    shrinkForShowing(&words, &rows);
    // The first page with a valid date sets the sheet's date, and later dates are ignored. The
    // date is unsure when it lies in the future or before 1900. On a recognised page it is also
    // unsure when read with less than kSureConfidence.
    if (!work.result->date.isValid() && rows.date.isValid()) {
        work.result->date = rows.date;
        work.result->datePage = page;
        work.result->dateBox = rows.dateBox;
        const QDate today = clock::today();
        work.result->dateUnsure = rows.date > today || rows.date.year() < 1900 ||
                                  (words.recognised && rows.dateConfidence < kSureConfidence);
    }
    work.result->values.append(rows.values);
    work.result->pages.append(words.image);
    return true;
}

// Rebuilds the page's rows from the kept ones only. A row is dropped when its code gives no
// analyte, or when, on a recognised page, its name is not trusted. A repeated code marks every
// earlier reading unsure and is dropped itself. The rest are judged against their range, with
// confidences kept in step.
void SheetReader::judgeRows(Work& work, bool recognised, PageRows* rows) const
{
    const bool marks = printsMarks(*rows);
    PageRows kept;
    for (qsizetype i = 0; i < rows->values.size(); ++i) {
        ReadValue& value = rows->values[i];
        const std::optional<Analyte> analyte = analyteOf(value.code);
        // A missing confidence counts as 100, so a value with no recorded confidence is never
        // doubted for it.
        const float confidence = rows->confidences.value(i, 100.0F);
        if (!analyte || (recognised && !trustedName(value, rows->nameConfidences.value(i, 100.0F))))
            continue;
        if (work.seen.contains(value.code)) {
            // The same analyte twice: which is meant is not known.
            for (ReadValue& earlier : work.result->values)
                if (earlier.code == value.code)
                    markUnsure(&earlier, kTwice);
            for (ReadValue& earlier : kept.values)
                if (earlier.code == value.code)
                    markUnsure(&earlier, kTwice);
            continue;
        }
        work.seen.insert(value.code);
        ValueEvidence evidence;
        evidence.recognised = recognised;
        evidence.confidence = confidence;
        evidence.sheetPrintsMarks = marks;
        if (recognised)
            evidence.secondReading = work.characters.readAgain(value.valueBox);
        judge(&value, *analyte, m_ranges.value(analyte->code), evidence);
        kept.values.append(value);
        kept.confidences.append(confidence);
        kept.nameConfidences.append(rows->nameConfidences.value(i, 100.0F));
    }
    kept.date = rows->date;
    kept.dateBox = rows->dateBox;
    kept.dateConfidence = rows->dateConfidence;
    *rows = std::move(kept);
}

} // namespace talvane::reading
