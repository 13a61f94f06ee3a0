#include "access/form3_login.h"
#include "app/appearance.h"
#include "app/form_registry.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvane"));
    // The program ends when its last window goes away, however that window is closed.
    QApplication::setQuitOnLastWindowClosed(false);
    talvane::forms().setEndWhenNoWindowVisible(true);
    talvane::installAppearance();
    talvane::forms().show<talvane::Form3>();
    return QApplication::exec();
}
