#include "form_registry.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QVariant>

namespace talvane {

FormRegistry& forms()
{
    static FormRegistry registry;
    return registry;
}

void FormRegistry::discardAll()
{
    const auto windows = m_forms.values();
    m_forms.clear();
    m_discarding = true;
    for (const QPointer<QWidget>& window : windows)
        delete window.data(); // destructors release cursors without writing
    m_discarding = false;
}

void FormRegistry::returnToStart()
{
    // Queued: the window asking for it may be one of those destroyed.
    QMetaObject::invokeMethod(
        qApp,
        [this] {
            discardAll();
            if (m_startHook)
                m_startHook();
        },
        Qt::QueuedConnection);
}

void FormRegistry::exitNow()
{
    if (m_exitHook)
        m_exitHook();
    else
        QCoreApplication::exit(0);
}

void FormRegistry::endProgram()
{
    m_ending = true;
    discardAll();
    exitNow();
}

namespace {

const char* const kClosing = "talvaneClosing";

// Marks a window that received a close event; a new showing clears the mark.
class CloseWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            watched->setProperty(kClosing, true);
        else if (event->type() == QEvent::Show)
            watched->setProperty(kClosing, false);
        return false;
    }
};

} // namespace

QWidget* FormRegistry::loaded(std::type_index type) const
{
    const auto it = m_forms.find(type);
    if (it == m_forms.end() || !*it)
        return nullptr;
    QWidget* window = it->data();
    // Closed and waiting for its deletion: already unloaded.
    if (window->isHidden() && window->property(kClosing).toBool())
        return nullptr;
    return window;
}

void FormRegistry::watch(QWidget* window)
{
    static CloseWatcher* watcher = new CloseWatcher(qApp);
    window->installEventFilter(watcher);
    QObject::connect(window, &QObject::destroyed, qApp, [this] {
        if (m_discarding)
            return;
        // Checked once the closing has finished: a window may show another as it closes.
        QTimer::singleShot(0, qApp, [this] { endIfNoWindowVisible(); });
    });
}

void FormRegistry::endIfNoWindowVisible()
{
    if (!m_endWhenNoneVisible || m_ending)
        return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            return;
    }

    m_ending = true;
    discardAll();
    exitNow();
}

} // namespace talvane
