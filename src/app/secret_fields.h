// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>

namespace talvane {

// A password box: the typed text shows as one "*" per character (the program's style gives the
// character).
void maskWithAsterisks(QLineEdit* edit);

// A box that holds a stored secret (the password hash, the stored ID): assistive tools get its
// name only, never its text, whether it is shown or hidden.
class StoredSecretBox : public QLineEdit {
    Q_OBJECT
public:
    explicit StoredSecretBox(QWidget* parent = nullptr);
};

} // namespace talvane
