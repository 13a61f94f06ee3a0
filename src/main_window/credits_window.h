// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace talvane {

// Credits for the pictures; its "CLOSE" label closes it.
class CreditsWindow : public QWidget {
    Q_OBJECT
public:
    CreditsWindow();
};

} // namespace talvane
