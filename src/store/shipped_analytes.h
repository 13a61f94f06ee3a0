// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "test_catalogue.h"

#include <QString>

#include <array>

namespace talvane {

// A reference limit as printed: the text ("4.9") or nullptr when there is none.
struct ShippedRange {
    const char* low;       // nullptr: no lower limit
    const char* high;      // nullptr: no upper limit
    const char* lowFemale; // both female limits nullptr: one range for both sexes
    const char* highFemale;
};

// One analyte of the list the user can add to the fixed catalogue: how it is stored, labelled
// and coded, and its default reference range.
struct ShippedAnalyte {
    const char* code;    // column it is stored under: lower case ASCII, digits and '-'
    const char* caption; // short caption as Japanese sheets print it ("HbA1c", "HDL-C", ...)
    const char* name;    // Japanese name ("ヘモグロビンA1c", ...)
    const char* unit;    // usual Japanese unit ("mg/dL", "µg/dL", ...)
    const char* ucum;    // the same unit in UCUM ("ug/dL", "u[IU]/mL", ...)
    int decimals;        // decimals usually printed
    const char* jlac10;  // JLAC10 analyte code (5 characters, "3D046"); nullptr when not certain
    const char* loinc;   // LOINC code ("4548-4"); nullptr when not certain
    ShippedRange jccls;  // the JCCLS common reference interval; all nullptr when it gives none

    QString codeName() const { return QString::fromLatin1(code); }
    QString captionText() const { return QString::fromUtf8(caption); }
    QString nameText() const { return QString::fromUtf8(name); }
    QString unitText() const { return QString::fromUtf8(unit); }
};

// The codes of one analyte of the fixed catalogue, for exports that name analytes by code.
struct AnalyteCodes {
    const char* jlac10; // JLAC10 analyte code; nullptr when not certain
    const char* loinc;  // LOINC code; nullptr when not certain
    const char* ucum;   // the catalogue's unit in UCUM; nullptr when it gives none or has no UCUM
                        // form (the Kunkel units of TTT and ZTT)
};

class ShippedAnalytes {
public:
    static constexpr int kCount = 25;

    // In the order they are offered.
    static const std::array<ShippedAnalyte, kCount>& items();
    // Lookup by column name, ignoring case as SQLite does; nullptr when there is none.
    static const ShippedAnalyte* byCode(const QString& code);
};

// The source cited beside a default range taken from the JCCLS common reference intervals.
QString jcclsCitation();

// Codes of the 62 fixed analytes, in catalogue order (index = number - 1).
const std::array<AnalyteCodes, TestCatalogue::kCount>& fixedAnalyteCodes();

} // namespace talvane
