// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace talvane {

// One analyte of the fixed catalogue: where it is shown, where it is stored and how it is labelled.
struct TestItem {
    int number;                // 1..62, catalogue order
    const char* box;           // text box on the main window and the print sheet: Text2..Text63
    const char* column;        // column of table Blood
    const char* labelCaption;  // label beside the box on the main window
    const char* tooltip;       // tooltip of that label; empty when there is none
    const char* historyHeader; // column header of the history list
    const char* printRange;    // range text printed beside the value on the print sheet

    QString boxName() const { return QString::fromLatin1(box); }
    QString columnName() const { return QString::fromUtf8(column); }
    QString label() const { return QString::fromUtf8(labelCaption); }
    QString tip() const { return QString::fromUtf8(tooltip); }
    QString header() const { return QString::fromUtf8(historyHeader); }
    QString range() const { return QString::fromUtf8(printRange); }
    // Two analytes share the caption "OTHER ："; for assistive tools, which read a box by its
    // caption alone, their group tells them apart: " (白血球分類)" or " (赤血球形態)". Empty for
    // every other analyte.
    QString groupSuffix() const;
    // The unit the reference range is given in ("g/dL"); empty for analytes without one (cell
    // shapes, a ratio such as PT-INR).
    QString unit() const;
};

class TestCatalogue {
public:
    static constexpr int kCount = 62;
    // Box number of analyte n is n + 1; Text1 holds the date.
    static constexpr int kFirstBoxNumber = 2;

    static const std::array<TestItem, kCount>& items();
    // Lookup by number 1..62; nullptr when out of range.
    static const TestItem* byNumber(int number);
    static const TestItem* byBox(const QString& box);
    static const TestItem* byColumn(const QString& column);
};

} // namespace talvane
