// SPDX-License-Identifier: GPL-3.0-or-later
#include "form_registry.h"

#include "message_box.h"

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

void FormRegistry::resetEnding()
{
    m_ending = false;
    m_unattended = false;
    setNobodyToAsk(false);
}

QList<CursorOwner*> FormRegistry::cursorOwners() const
{
    QList<CursorOwner*> owners;
    for (auto it = m_forms.cbegin(); it != m_forms.cend(); ++it) {
        if (auto* owner = dynamic_cast<CursorOwner*>(loaded(it.key())))
            owners << owner;
    }
    return owners;
}

void FormRegistry::endUnattended()
{
    if (m_unattended || m_ending)
        return;
    m_unattended = true;
    setNobodyToAsk(true);
    // Leaving the loops, rather than destroying windows here: this may run inside a dialog or a
    // long task of a window, whose code must finish first (its questions are now answered at
    // once, as if closed).
    exitNow();
}

void FormRegistry::closeAllCursors()
{
    if (m_ending)
        return;
    m_unattended = true;
    setNobodyToAsk(true);
    for (CursorOwner* owner : cursorOwners())
        owner->closeCursors();
}

void FormRegistry::unloadAll()
{
    if (m_forms.isEmpty())
        return;
    closeAllCursors();
    m_ending = true;
    discardAll();
}

void FormRegistry::writePendingEdits()
{
    if (m_ending || m_unattended)
        return;
    const bool nobodyBefore = nobodyToAsk();
    setNobodyToAsk(true);
    for (CursorOwner* owner : cursorOwners())
        owner->writePendingEdits();
    setNobodyToAsk(nobodyBefore);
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
    if (!m_closeWatcher)
        m_closeWatcher = new CloseWatcher(qApp);
    window->installEventFilter(m_closeWatcher);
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
