// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>

namespace talvane {

// A reference limit as printed: the text ("4.9") or nullptr when there is none.
struct ShippedRange {
    const char* low;
    const char* high;
    const char* lowFemale; // both female limits nullptr: one range for both sexes
    const char* highFemale;
};

struct ShippedAnalyte {
    const char* code;
    const char* caption;
    const char* name;
    const char* unit;
    const char* ucum;
    int decimals;
    const char* jlac10;
    const char* loinc;
    ShippedRange jccls;
};

class ShippedAnalytes {
public:
    static const std::array<ShippedAnalyte, 2>& items();
    static const ShippedAnalyte* byCode(const QString& code);
};

QString jcclsCitation();

} // namespace talvane
