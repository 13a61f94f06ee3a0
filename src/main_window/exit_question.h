// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace talvane {

// Exit confirmation, shown when the main window closes: "閉じる" ends the program, "戻る"
// opens a fresh main window.
class ExitQuestion : public QDialog {
    Q_OBJECT
public:
    ExitQuestion();
};

} // namespace talvane
