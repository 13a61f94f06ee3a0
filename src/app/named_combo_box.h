#pragma once

#include <QComboBox>

namespace talvane {

// A combo box that assistive tools name by its accessible name ("年") and whose value is the
// shown text. (Qt's own interface on Linux names a combo box by its current text.)
class NamedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit NamedComboBox(QWidget* parent = nullptr);
};

} // namespace talvane
