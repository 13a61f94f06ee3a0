// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDateTime>

// The current date and time, read in this one place so that tests can set them: the names of
// backups, the date on a printed sheet, the window's clock and the default ranges all follow it.
namespace talvane::clock {

// The local date and time now: the system's, or the one a test set.
QDateTime now();
QDate today();

// Makes now() answer `fixed` from here on; an invalid QDateTime gives the system clock back.
void setForTesting(const QDateTime& fixed);

// Sets the clock for one scope and gives the system clock back when the scope ends.
class TestOverride {
public:
    explicit TestOverride(const QDateTime& fixed) { setForTesting(fixed); }
    ~TestOverride() { setForTesting({}); }
    TestOverride(const TestOverride&) = delete;
    TestOverride& operator=(const TestOverride&) = delete;
    TestOverride(TestOverride&&) = delete;
    TestOverride& operator=(TestOverride&&) = delete;
};

} // namespace talvane::clock
