// SPDX-License-Identifier: GPL-3.0-or-later
#include "queued_call.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimerEvent>

namespace talvane {

namespace {

QEvent::Type queuedCallEvent()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// One call waiting in the event queue. A child of the application, so that a call still queued
// when the program ends goes with it; it is deleted once its call has run.
class QueuedCall : public QObject {
public:
    QueuedCall(QObject* context, std::function<void()> call)
        : QObject(QCoreApplication::instance()), m_context(context), m_call(std::move(call))
    {
        setObjectName(QStringLiteral("queuedCall"));
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != queuedCallEvent())
            return QObject::event(event);
        run();
        return true;
    }

    void timerEvent(QTimerEvent* event) override
    {
        killTimer(event->timerId());
        run();
    }

private:
    void run()
    {
        // Deleted when control is back in this event loop, after the call, even if the call
        // runs a loop of its own.
        deleteLater();
        if (m_context)
            m_call();
    }

    QPointer<QObject> m_context;
    std::function<void()> m_call;
};

} // namespace

void callQueued(QObject* context, std::function<void()> call)
{
    auto* queued = new QueuedCall(context, std::move(call));
    QCoreApplication::postEvent(queued, new QEvent(queuedCallEvent()));
}

void callLater(QObject* context, int delayMs, std::function<void()> call)
{
    auto* queued = new QueuedCall(context, std::move(call));
    queued->startTimer(delayMs);
}

} // namespace talvane
