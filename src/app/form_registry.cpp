#include "form_registry.h"

#include <QCoreApplication>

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

void FormRegistry::endProgram()
{
    m_ending = true;
    discardAll();
    if (m_exitHook)
        m_exitHook();
    else
        QCoreApplication::exit(0);
}

} // namespace talvane
