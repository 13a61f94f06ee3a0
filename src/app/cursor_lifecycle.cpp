// SPDX-License-Identifier: GPL-3.0-or-later
#include "cursor_lifecycle.h"

#include "form_registry.h"
#include "message_box.h"

#include "store/record_cursor.h"

namespace talvane {

void openWindowCursors(QWidget* window, std::initializer_list<RecordCursor*> cursors)
{
    QStringList problems;
    for (RecordCursor* cursor : cursors) {
        // Every cursor is tried even after one fails, and an error text already collected is not
        // added again, so identical failures appear once in the message.
        if (!cursor->open() && !problems.contains(cursor->openError()))
            problems << cursor->openError();
    }
    if (!problems.isEmpty())
        showMessage(window, problems.join(QStringLiteral("\n\n")), QStringLiteral("Talvane"));
}

void closeWindowCursors(std::initializer_list<RecordCursor*> cursors)
{
    // While the registry is ending, no cursor is closed, so nothing is written.
    if (forms().isEnding())
        return;
    for (RecordCursor* cursor : cursors)
        cursor->close();
}

} // namespace talvane
