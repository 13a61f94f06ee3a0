// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QStringList>
#include <QWidget>

class QTextBrowser;

namespace talvane {

// The folders where the manual is looked for, in this order: beside the program in the build tree
// (talvane-manual.html), the installed data folder ../share/talvane/ of the program, and talvane/
// in the desktop's data folders ($XDG_DATA_HOME, $XDG_DATA_DIRS).
QStringList manualCandidates(const QDir& programFolder);
// The first candidate that exists; empty when none does.
QString findManual(const QDir& programFolder);

// "使い方": the Japanese manual shipped with the program, in a window of its own (modeless,
// resizable, one instance). Opened by "ヘルプ" → "使い方" and F1.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    HelpWindow();

    // The file shown; empty when no manual was found (the window then says where it looked).
    QString manualFile() const { return m_file; }
    QTextBrowser* browser() const { return m_browser; }

private:
    QTextBrowser* m_browser;
    QString m_file;
};

} // namespace talvane
