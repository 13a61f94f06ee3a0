#include "form_registry.h"

#include <QApplication>
#include <QTimer>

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
    for (const QPointer<QWidget>& window : windows)
        delete window.data(); // destructors release cursors without writing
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

void FormRegistry::watch(QWidget* window)
{
    QObject::connect(window, &QObject::destroyed, qApp, [this] {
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
