// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

namespace talvane {

// A label that acts as a button: a left click emits clicked().
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(const QString& text, QWidget* parent = nullptr);
    // What a click does; also the press action that assistive tools offer.
    void click();

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace talvane
