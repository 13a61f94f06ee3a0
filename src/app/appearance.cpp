#include "appearance.h"

#include "fonts.h"

#include <QApplication>
#include <QLocale>

namespace talvane {

void installAppearance()
{
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QApplication::setFont(uiFont());
    qApp->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid #a0a0a0; border-radius: 0px; margin-top: 7px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 6px; padding: 0px 2px; }"));
}

} // namespace talvane
