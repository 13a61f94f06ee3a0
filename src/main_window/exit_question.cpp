// SPDX-License-Identifier: GPL-3.0-or-later
#include "exit_question.h"

#include "main_record_window.h"

#include "app/form_registry.h"
#include "app/tool_window.h"
#include "app/twips.h"
#include "app/value_colours.h"

#include <QLabel>
#include <QPushButton>

namespace talvane {

ExitQuestion::ExitQuestion()
{
    // This window is form Form4: tests and tools find it by that name.
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("EXIT MENU"));
    makeFixedToolWindow(this, 4590, 1320);
    centreOnFirstShow(this);
    setModal(false);

    QLabel* thanks =
        addLabel(this, "Label2", QStringLiteral("Thank You For Talvane"), 960, 0, 2895, 255);
    QPalette palette = thanks->palette();
    // Red as designed; on a desktop palette other than the standard light one, red that can be
    // read on the window's background.
    const QColor red(255, 0, 0);
    palette.setColor(QPalette::WindowText,
                     isStandardLight(palette)
                         ? red
                         : readableOn(red, palette.color(QPalette::Window), kValueContrast));
    thanks->setPalette(palette);
    addLabel(this, "Label1", QStringLiteral("Talvaneプログラムを閉じてもよろしいですか？"), 240,
             360, 4335, 255);

    QPushButton* back = addButton(this, "Command2", QStringLiteral("戻る"), 720, 720, 1215, 375);
    back->setAutoDefault(false);
    connect(back, &QPushButton::clicked, this, [] { forms().show<MainRecordWindow>(); });

    QPushButton* quit = addButton(this, "Command1", QStringLiteral("閉じる"), 2280, 720, 1455, 375);
    quit->setDefault(true); // the Enter key ends the program
    connect(quit, &QPushButton::clicked, this, [] { forms().endProgram(); });
    quit->setFocus();
}

} // namespace talvane
