// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_fixture.h"

#include "app/appearance.h"
#include "app/form_registry.h"

namespace talvane::test {

void WindowFixture::initTestCase()
{
    installAppearance();
}

void WindowFixture::init()
{
    dir = std::make_unique<WorkDir>();
    messages.clear();
    answers.clear();
    answer = MessageAnswer::Ok;
    ended = 0;
    // Each message is recorded and passed to onMessage. It is then answered by the next scripted
    // answer, or by `answer` once none are left. With answers {Cancel} and answer Ok, the first
    // message gets Cancel and all later ones get Ok.
    setMessageHook([this](const MessageRecord& message) {
        messages << message;
        if (onMessage)
            onMessage(message);
        return answers.isEmpty() ? answer : answers.takeFirst();
    });
    forms().setExitHook([this] { ++ended; });
}

void WindowFixture::cleanup()
{
    // Windows are discarded before dir is reset, while the case's working directory still exists.
    forms().discardAll();
    forms().setExitHook([this] { ++ended; }); // never one of a case that is over
    forms().resetEnding();
    forms().setEndWhenNoWindowVisible(false);
    setSaveFileHook({});
    setOpenFileHook({});
    setChoiceHook({});
    dir.reset();
}

} // namespace talvane::test
