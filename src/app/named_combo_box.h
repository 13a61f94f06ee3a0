// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>

namespace talvane {

// A combo box that assistive tools name by its accessible name ("年"), with its current text as
// the value and its list and line edit as children, as Qt's own combo box interface gives them.
// (Qt's own interface on Linux names a combo box by its current text.)
class NamedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit NamedComboBox(QWidget* parent = nullptr);
};

} // namespace talvane
