// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the item file reader on arbitrary bytes.

#include "store/list_input.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList items = talvane::readListItems(text);
    qsizetype characters = 0;
    for (const QString& item : items)
        characters += item.size();
    if (characters > text.size()) // items are pieces of the text, never more
        std::abort();
    if (items.size() > text.size())
        std::abort();
    return 0;
}
