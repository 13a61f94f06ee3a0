// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace talvane {

// A control that shows one column of a cursor's current row. The store reaches controls only
// through this interface, so it needs no widgets.
class BoundControl {
public:
    BoundControl() = default;
    virtual ~BoundControl() = default;
    BoundControl(const BoundControl&) = delete;
    BoundControl& operator=(const BoundControl&) = delete;
    BoundControl(BoundControl&&) = delete;
    BoundControl& operator=(BoundControl&&) = delete;
    // What the control shows now, as typed or set by code.
    virtual QString text() const = 0;
    // Shows a value read from the row and clears the changed mark.
    virtual void showValue(const QString& value) = 0;
    // True when the text was changed (by typing or by code) since the last showValue().
    // Controls that cannot be edited (labels) always answer false.
    virtual bool isChanged() const = 0;
};

} // namespace talvane
