// SPDX-License-Identifier: GPL-3.0-or-later
#include "help_window.h"

#include "app/fonts.h"
#include "app/logging.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace talvane {

// The two paths beside the program keep their "..": for a program in /opt/t/bin the second is
// /opt/t/bin/../share/talvane/manual.html. One more candidate follows for each of the desktop's
// generic data folders, in Qt's order.
QStringList manualCandidates(const QDir& programFolder)
{
    QStringList candidates{programFolder.filePath(QStringLiteral("talvane-manual.html")),
                           programFolder.filePath(QStringLiteral("../share/talvane/manual.html"))};
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        candidates << QDir(folder).filePath(QStringLiteral("talvane/manual.html"));
    return candidates;
}

QString findManual(const QDir& programFolder)
{
    for (const QString& candidate : manualCandidates(programFolder)) {
        // isFile skips folders and missing paths. The canonical path resolves ".." and symbolic
        // links, so manualFile never contains them.
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).canonicalFilePath();
    }
    return {};
}

// The browser exists from the initializer list on, before the layout and the manual lookup use it.
HelpWindow::HelpWindow() : m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("使い方"));
    setWindowFlags(Qt::Window);
    setFont(uiFont());
    resize(760, 640);

    m_browser->setObjectName(QStringLiteral("txtManual"));
    m_browser->setAccessibleName(QStringLiteral("使い方"));
    // Links to other pages of the web open in the desktop's browser.
    m_browser->setOpenExternalLinks(true);
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addLayout(buttons);

    m_file = findManual(QDir(QCoreApplication::applicationDirPath()));
    if (!m_file.isEmpty()) {
        // Loaded by URL rather than as text, so relative links and images in the manual resolve
        // against its own folder.
        m_browser->setSource(QUrl::fromLocalFile(m_file));
    } else {
        qCInfo(lcWindows) << "the manual was not found";
        QString places;
        // The same candidates in the same order as the search, so the message lists exactly where
        // it looked.
        for (const QString& candidate :
             manualCandidates(QDir(QCoreApplication::applicationDirPath())))
            places += QStringLiteral("<li>%1</li>").arg(QDir::cleanPath(candidate).toHtmlEscaped());
        m_browser->setHtml(QStringLiteral("<p>使い方のファイル (manual.html) が見つかりません。"
                                          "次の場所を探しました。</p><ul>%1</ul>")
                               .arg(places));
    }
    m_browser->setFocus();
}

} // namespace talvane
