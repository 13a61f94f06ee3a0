#pragma once

#include <QWidget>

namespace talvane {

// Credits for the pictures; its "CLOSE" label closes it.
class Form17 : public QWidget {
    Q_OBJECT
public:
    Form17();
};

} // namespace talvane
