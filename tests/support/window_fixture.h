// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/test_support.h"

#include "app/message_box.h"

#include <QList>

#include <functional>
#include <memory>

namespace talvane::test {

// What every test program of windows sets up around its cases: the program's appearance, a
// fresh working directory per case (for its own blood.mdb), message boxes recorded and answered
// from a script, the program's end counted instead of leaving the event loop, and every window
// gone afterwards. Call its initTestCase(), init() and cleanup() from the slots of those names.
class WindowFixture {
public:
    // Once per program: fonts, style and palette as the program sets them.
    void initTestCase();
    // Before each case: a new working directory; no messages, no script, no ending counted; the
    // message and exit hooks are this fixture's again (a case may have replaced them).
    void init();
    // After each case: every window discarded without writing, the registry no longer ending,
    // the file and choice hooks removed, the working directory deleted.
    void cleanup();

    std::unique_ptr<WorkDir> dir;
    // Every message shown, in order.
    QList<MessageRecord> messages;
    // The answers to the next messages, taken in order; `answer` once they are used up.
    QList<MessageAnswer> answers;
    MessageAnswer answer = MessageAnswer::Ok;
    // Called with each message as it is shown, before it is answered.
    std::function<void(const MessageRecord&)> onMessage;
    // How often the program ended (forms().endProgram() and the like).
    int ended = 0;
};

} // namespace talvane::test
