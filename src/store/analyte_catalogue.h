// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "threshold_table.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace talvane {

struct ShippedAnalyte;
struct TestItem;

// The sex registered with the user, as far as it can be read from the free text stored ("男",
// "女性", "M", "female", ...).
enum class Sex { Unknown, Male, Female };
Sex sexFromText(const QString& text);

// Lower and upper limit of a range, as typed; an empty text is no limit.
struct RangeLimits {
    QString low;
    QString high;
    bool isEmpty() const { return low.isEmpty() && high.isEmpty(); }
    bool operator==(const RangeLimits&) const = default;
};

// A range the user's own laboratory prints for an analyte: one for everybody, or with `bySex` one
// for men (`limits`) and one for women (`female`).
struct OwnRange {
    RangeLimits limits;
    bool bySex = false;
    RangeLimits female;
    bool operator==(const OwnRange&) const = default;
};

// The range that judges an analyte's values, and where it comes from.
struct RangeInUse {
    enum class Source {
        None,     // no range: values keep their colour
        Standard, // the program's own table of the 62 analytes ("標準")
        Common,   // the Japanese common reference interval of a shipped analyte
        Own       // the user's laboratory's range
    };
    Source source = Source::None;
    // The program's rule for the analyte (Standard), and for one of the 62 its special texts
    // whatever the source; nullptr for added analytes.
    const ThresholdRow* standard = nullptr;
    // Numeric limits: Common and Own (values above `high` are high, below `low` low); Standard
    // carries the table's limits here too, for drawing a band.
    std::optional<double> low;
    std::optional<double> high;
    // The range as printed beside a value ("43.0 - 80.0", "4.9 - 6.0", "- 5.0").
    QString text;
    // Where the range comes from, for the analytes window.
    QString sourceText() const;
};

// Decides the colour of one value text by the range in use. The program's own table keeps its
// rule exactly (see ColourForText); a laboratory range flags values above its upper limit red and
// below its lower limit blue, and "<0.1"-style texts by the bound they give. Pure.
ColourDecision colourFor(const RangeInUse& range, const QString& text);
ColourDecision colourForNumber(const RangeInUse& range, double value);

// The estimated glomerular filtration rate of Japanese adults (Japanese Society of Nephrology
// equation, mL/min/1.73m²) from serum creatinine (mg/dL); nothing below 18 years, for an unknown
// sex or for values that are no measurement.
std::optional<double> estimatedGfr(double creatinine, double age, Sex sex);

// One analyte: one of the 62 of the fixed catalogue, or one the user added.
struct Analyte {
    QString code;    // the column of "Blood" holding its values
    QString caption; // "WBC", "HbA1c"
    QString name;    // Japanese name
    QString unit;
    int decimals = 1;
    int number = 0; // 1..62 for the fixed analytes, 0 for added ones
    bool hidden = false;
    bool isFixed() const { return number > 0; }
    const TestItem* item() const;          // the fixed catalogue's item; nullptr when added
    const ShippedAnalyte* shipped() const; // the shipped list's entry; nullptr otherwise
    bool operator==(const Analyte&) const = default;
};

// What the user gives for a new analyte; `code` empty makes one ("user-1", ...), a shipped
// analyte's code takes that one's codes and default range.
struct NewAnalyte {
    QString code;
    QString caption;
    QString name;
    QString unit;
    int decimals = 1;
};

// Every analyte of the open database file: the 62, then the added ones in the user's order, and
// the user's own ranges. Loaded when the file is opened; every change is written to the file in
// one transaction before it is taken here. Changes are refused with a message for the user (and
// nothing changed) when a text is not acceptable or the file cannot be written.
class AnalyteCatalogue : public QObject {
    Q_OBJECT
public:
    // Upper bound of added analytes: each is a column of "Blood", and SQLite allows 2000 columns
    // to a table; beyond a few hundred the panel and the grid stop being of use anyway.
    static constexpr int kMaxAdded = 500;
    static constexpr int kMaxCaptionLength = 20;
    static constexpr int kMaxNameLength = 40;
    static constexpr int kMaxUnitLength = 20;
    static constexpr int kMaxDecimals = 4;

    // The catalogue of the database file last opened by this process.
    static AnalyteCatalogue& current();

    // Reads the added analytes and ranges of `db` (a file of this program; the tables may be
    // missing in an older or read-only file). Emits columnsChanged() when the added columns
    // differ from before, and changed().
    bool load(const QSqlDatabase& db, QString* error);
    // Reads a file's added analytes and own ranges without taking them.
    static bool read(const QSqlDatabase& db, QList<Analyte>* added, QHash<QString, OwnRange>* own,
                     QString* error);

    // The 62 then the added ones (hidden ones included), in order.
    const QList<Analyte>& all() const { return m_all; }
    QList<const Analyte*> added(bool withHidden = true) const;
    const Analyte* byCode(const QString& code) const;
    // By caption, code, or (for the 62) the label caption "WBC ："; case and width ignored.
    const Analyte* byName(const QString& text) const;
    // The same search among `among` (a copy of the catalogue's analytes taken for another thread).
    static const Analyte* byName(const QList<Analyte>& among, const QString& text);
    // "date", the 62 columns, then the added analytes' codes: the columns of "Blood".
    const QStringList& columns() const { return m_columns; }

    std::optional<OwnRange> ownRange(const QString& code) const;
    RangeInUse rangeFor(const Analyte& analyte, Sex sex) const;
    RangeInUse rangeFor(const QString& code, Sex sex) const;
    // The registered user's sex and age, as last read (see readProfile()).
    Sex sex() const { return m_sex; }
    std::optional<double> age() const { return m_age; }
    // Reads the registered sex and age from the file again (after a registration).
    void readProfile();

    // Checks a new analyte against the rules; an empty text when it may be added.
    QString problemWith(const NewAnalyte& analyte) const;
    bool add(const NewAnalyte& wanted, QString* error);
    bool rename(const QString& code, const QString& caption, const QString& name,
                const QString& unit, int decimals, QString* error);
    bool setHidden(const QString& code, bool hidden, QString* error);
    // Moves an added analyte `steps` places up (negative) or down among the added ones.
    bool move(const QString& code, int steps, QString* error);
    // How many records hold a value of `code`; nothing when the file cannot be read.
    std::optional<qint64> valueCount(const QString& code) const;
    // Removes an added analyte that holds no value in any record; refused otherwise.
    bool remove(const QString& code, QString* error);
    // Sets (or with nothing, clears: back to the default) the user's range of an analyte.
    bool setOwnRange(const QString& code, const std::optional<OwnRange>& range, QString* error);
    // The message for limits that are no numbers or low above high; empty when acceptable.
    static QString problemWith(const OwnRange& range);

signals:
    // The columns of "Blood" changed (an analyte added or removed).
    void columnsChanged();
    // Anything changed: analytes, order, names, ranges.
    void changed();

private:
    // Checks made inside the transaction before its statements; a message refuses.
    using Precondition = std::function<QString(const QSqlDatabase& db)>;
    bool write(const QStringList& statements, const QList<QVariantList>& bindings, QString* error,
               const Precondition& check = {}) const;
    void rebuild(const QList<Analyte>& added);

    QList<Analyte> m_all;
    QStringList m_columns;
    QHash<QString, OwnRange> m_own;
    Sex m_sex = Sex::Unknown;
    std::optional<double> m_age;
    bool m_readOnly = false;
};

// Shorthand for AnalyteCatalogue::current().
inline AnalyteCatalogue& analytes()
{
    return AnalyteCatalogue::current();
}

} // namespace talvane
