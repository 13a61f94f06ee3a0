// SPDX-License-Identifier: GPL-3.0-or-later
#include "version_window.h"

#include "app/bound_controls.h"
#include "app/cursor_lifecycle.h"
#include "app/form_registry.h"
#include "app/icons.h"
#include "app/tool_window.h"
#include "app/twips.h"
#include "store/record_cursor.h"
#include "store/table_schema.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <array>

namespace talvane {

namespace {

struct Row {
    int top;
    const char* captionName;
    const char* caption;
    int captionEnd; // right edge of the caption label
    int valueLeft;
    const char* valueName;
    const char* value;
};

// clang-format off
constexpr auto kRows = std::to_array<Row>({
    {360,  "Label1",  "Soft ：",      1815, 2040, "Label6",  "Talvane"},
    {840,  "Label2",  "Version ：",   1815, 2040, "Label7",  "1.00"},
    {1080, "Label3",  "ＩＤ　：",     1815, 2040, "Label8",  ""},
    {1320, "Label17", "Password ：",  1815, 2040, "Label18", ""},
    {1560, "Label4",  "Movement ：",  1815, 2040, "Label9",  "Windows95,Windows98,Windows98se,WindowsMe"},
    {1800, "Label11", "CPU ：",       2535, 2760, "Label13", "ﾌﾟﾛｾｯｻ300MHz以上推定"},
    {2040, "Label12", "HDD ：",       2535, 2760, "Label15", "650KB以上　最低→552KB必要"},
    {2400, "Label5",  "Author ：",    1815, 2040, "Label10", "Talvane team"},
});
// clang-format on

} // namespace

VersionWindow::VersionWindow()
    : m_userRecord(new RecordCursor(QString::fromLatin1(schema::kPassTable), this))
{
    // This window is form Form6: tests and tools find it by that name.
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Version"));
    makeFixedToolWindow(this, 6705, 3795);
    centreOnFirstShow(this);

    auto* frame = new QGroupBox(QStringLiteral("Talvane"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(twRect(120, 240, 6375, 3015));
    auto* picture = new QLabel(frame);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setGeometry(twRect(120, 720, 600, 600));
    picture->setPixmap(programIcon().pixmap(32, 32));
    picture->setScaledContents(true);
    for (const Row& row : kRows) {
        // Beside the icon (120..720 wide, 720..1320 high) captions start right of it; below it
        // they may use the whole width.
        const int captionLeft = row.top < 1320 ? 780 : 120;
        QLabel* caption = addLabel(frame, row.captionName, QString::fromUtf8(row.caption),
                                   captionLeft, row.top, row.captionEnd - captionLeft, 255);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QLabel* value = addLabel(frame, row.valueName, QString::fromUtf8(row.value), row.valueLeft,
                                 row.top, 6330 - row.valueLeft, 255);
        wrapToFit(value); // the long platform line must not be cut off
        if (QByteArray(row.valueName) == "Label8")
            m_userRecord->bind(QStringLiteral("id"), new BoundLabel(value));
        else if (QByteArray(row.valueName) == "Label18")
            m_userRecord->bind(QStringLiteral("password"),
                               new BoundLabel(value, BoundLabel::Mode::Masked));
    }

    QPushButton* ok = addButton(this, "Command1", QStringLiteral("OK"), 2280, 3360, 2055, 375);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
}

void VersionWindow::openCursors()
{
    openWindowCursors(this, {m_userRecord});
}

void VersionWindow::closeCursors()
{
    closeWindowCursors({m_userRecord});
}

void VersionWindow::closeEvent(QCloseEvent* event)
{
    closeCursors();
    event->accept();
}

} // namespace talvane
