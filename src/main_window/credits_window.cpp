// SPDX-License-Identifier: GPL-3.0-or-later
#include "credits_window.h"

#include "app/clickable_label.h"
#include "app/icons.h"
#include "app/tool_window.h"
#include "app/twips.h"

#include <QLabel>

namespace talvane {

// The picture label is created before the texts, and Qt paints later siblings over earlier ones,
// so the four labels and CLOSE stay readable on top of it.
CreditsWindow::CreditsWindow()
{
    // This window is form Form17: tests and tools find it by that name.
    setObjectName(QStringLiteral("Form17"));
    setWindowTitle(QStringLiteral("cooperation"));
    // Size and positions here and below are in twips, converted to pixels by the app helpers. The
    // window's size is fixed.
    makeFixedToolWindow(this, 6060, 4020);
    centreOnFirstShow(this);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setGeometry(twRect(0, 0, 6060, 4050));
    picture->setPixmap(backgroundPicture(Background::Credits));
    // Stretches the pixmap to the label's rectangle, whatever the picture's own pixel size.
    picture->setScaledContents(true);

    addLabel(this, "Label1",
             QStringLiteral("このプログラムにはさまざまなグラフィックが使用されています。"), 600,
             600, 4815, 255);
    addLabel(this, "Label2",
             QStringLiteral("グラフィック及びアイコン等はﾌﾘｰ素材を使用しております。"), 600, 840,
             4935, 255);
    addLabel(this, "Label3", QStringLiteral("素材を提供して頂いた皆様には感謝いたします。"), 600,
             1080, 4815, 255);
    addLabel(this, "Label4",
             QStringLiteral("使用場所　：　ツールバー（アイコン）、ページバックグラフィック"), 600,
             1440, 5055, 255);
    // CLOSE is a framed label rather than a push button. It gets an accessible name below because
    // a label gives assistive tools no role of its own, and its clicked signal closes the window.
    auto* close = new ClickableLabel(QStringLiteral("CLOSE"), this);
    close->setObjectName(QStringLiteral("Label5"));
    close->setGeometry(twRect(2280, 2880, 1320, 240));
    close->setAlignment(Qt::AlignCenter);
    close->setFrameShape(QFrame::Box);
    close->setLineWidth(1);
    close->setAccessibleName(QStringLiteral("CLOSE"));
    connect(close, &ClickableLabel::clicked, this, &QWidget::close);
}

} // namespace talvane
