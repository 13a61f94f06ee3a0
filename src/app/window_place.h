// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>

class QSettings;
class QWidget;

namespace talvane {

// The user's own settings of the program's windows (sizes, places, last choices): QSettings
// "talvane"/"windows", in the user's configuration folder (~/.config/talvane/windows.conf), never
// in the records, so that a backup or another person's database does not carry them.
std::unique_ptr<QSettings> windowSettings();

// Gives `window` the size and place it had when it was last closed (kept under `key`) and keeps
// them again whenever it is closed or hidden. Call before the window is first shown; a window with
// a restored place is not centred.
void keepWindowPlace(QWidget* window, const QString& key);

// Whether keepWindowPlace() gave `window` a place of its last run.
bool hasRestoredPlace(const QWidget* window);

} // namespace talvane
