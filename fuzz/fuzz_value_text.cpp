// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: value texts through the number reading and the colour decision of every row.

#include "store/threshold_table.h"
#include "store/value_text.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<double> value = talvane::valueFromText(text);
    if (value && !std::isfinite(*value))
        std::abort(); // only finite numbers may come out
    for (const talvane::ThresholdRow& row : talvane::ThresholdTable::rows()) {
        const talvane::ColourDecision decision = talvane::ColourForText(row, text);
        if (text.isEmpty() && decision != talvane::ColourDecision::Unchanged)
            std::abort(); // an empty box keeps its colour
        if (row.rule == talvane::ThresholdRule::None &&
            decision != talvane::ColourDecision::Unchanged)
            std::abort();
        if (!text.isEmpty() && !value && decision == talvane::ColourDecision::Blue)
            std::abort(); // a text that is no number is never taken for a low value
    }
    return 0;
}
