#include "app/appearance.h"
#include "app/form_registry.h"
#include "main_window/form2_main.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvane"));
    talvane::installAppearance();
    talvane::forms().show<talvane::Form2>();
    return QApplication::exec();
}
