// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/bound_control.h"

namespace talvane::test {

// A text box stand-in bound to a cursor column: type() is the user typing.
struct TextBox : BoundControl {
    QString value;
    bool changed = false;

    QString text() const override { return value; }
    void showValue(const QString& v) override
    {
        value = v;
        changed = false;
    }
    bool isChanged() const override { return changed; }
    void type(const QString& v)
    {
        value = v;
        changed = true;
    }
};

} // namespace talvane::test
