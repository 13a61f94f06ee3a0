// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>

class QWidget;

namespace talvane {

class RecordCursor;

// Opens a window's cursors after its load step. Files or tables that cannot be used are reported
// in one message box; the window goes on without their rows.
void openWindowCursors(QWidget* window, std::initializer_list<RecordCursor*> cursors);

// Closes a window's cursors as it unloads, writing their pending changes; does nothing while the
// program is ending, when nothing may be written any more.
void closeWindowCursors(std::initializer_list<RecordCursor*> cursors);

} // namespace talvane
