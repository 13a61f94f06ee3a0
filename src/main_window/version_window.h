// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/form_registry.h"

#include <QWidget>

namespace talvane {

class RecordCursor;

// Version window: program facts and the registered ID; the password only masked.
class VersionWindow : public QWidget, public CursorOwner {
    Q_OBJECT
public:
    VersionWindow();
    void openCursors() override;
    void closeCursors() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    RecordCursor* m_userRecord; // the registered user's row of table pass
};

} // namespace talvane
