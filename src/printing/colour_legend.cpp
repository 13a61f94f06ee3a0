// SPDX-License-Identifier: GPL-3.0-or-later
#include "colour_legend.h"

#include "app/fonts.h"
#include "app/icons.h"
#include "app/tool_window.h"
#include "app/twips.h"
#include "app/value_colours.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTimer>

#include <array>

namespace talvane {

namespace {

struct LegendLabel {
    const char* name;
    const char* text;
    int left;
    int top;
    int width;
    int height;
    double points;
    bool bold;
    QRgb colour; // 0: the standard label colour
};

// clang-format off
const std::array<LegendLabel, 12> kLabels{{
    {"Label1", "異常変色の表示", 600, 360, 4455, 255, 12, true, 0},
    {"Label2", "異常値", 720, 840, 975, 255, 12, false, 0},
    {"Label3", "基本値より高い→", 960, 1320, 1815, 255, 12, false, 0},
    {"Label4", "赤", 3000, 1320, 735, 255, 12, true, qRgb(255, 0, 0)},
    {"Label5", "基準値より低い→", 960, 1800, 1935, 255, 12, false, 0},
    {"Label6", "青", 3000, 1800, 495, 255, 12, true, qRgb(0, 0, 255)},
    {"Label7", "標準値", 720, 2280, 855, 255, 12, false, 0},
    {"Label8", "基本値　　→", 1560, 2640, 1455, 255, 12, false, 0},
    {"Label9", "黒", 3000, 2640, 495, 255, 12, true, 0},
    {"Label10", "黒色表示", 360, 3120, 1815, 255, 12, true, 0},
    {"Label11", "このボタンをクリックするとすべての数値が黒色表示されます。また[blood]ボタンを押すだけでも黒色に表示されます。", 360, 3600, 6255, 735, 12, false, 0},
    {"Label12", "このwindow(back color chang)は自然に閉じます。", 720, 4560, 5535, 255, 9.75, true, 0},
}};
// clang-format on

// The darkest colour of `picture` inside `area`: the background a dark text must stand out from.
QColor darkestIn(const QImage& picture, const QRect& area)
{
    QColor darkest = Qt::white;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.lightness() < darkest.lightness())
                darkest = c;
        }
    }
    return darkest;
}

} // namespace

ColourLegend::ColourLegend() : m_timer(new QTimer(this))
{
    // This window is form Form13: tests and tools find it by that name.
    setObjectName(QStringLiteral("Form13"));
    setWindowTitle(QStringLiteral("back color chang"));
    makeFixedToolWindow(this, 6840, 5280);
    centreOnFirstShow(this);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(128, 255, 255));
    setPalette(background);
    setAutoFillBackground(true);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setGeometry(twRect(0, 0, 6855, 5295));
    picture->setPixmap(backgroundPicture(Background::Legend));
    picture->setScaledContents(true);
    // On the standard light palette the legend keeps its designed colours. On any other the
    // texts take the palette's text colour and the samples red and blue, each made dark or light
    // enough to read on the picture behind it.
    const QPalette desktop = QApplication::palette(this);
    const bool standard = isStandardLight(desktop);
    const QImage drawn = standard ? QImage() : picture->pixmap().toImage().scaled(picture->size());

    for (const LegendLabel& entry : kLabels) {
        QLabel* label = addLabel(this, entry.name, QString::fromUtf8(entry.text), entry.left,
                                 entry.top, entry.width, entry.height);
        label->setFont(uiFont(entry.points, entry.bold));
        if (entry.height > 255)
            wrapToFit(label);
        // Japanese fallback fonts have taller lines than the design's font: never clip a line.
        if (label->height() < label->fontMetrics().height())
            label->resize(label->width(), label->fontMetrics().height());
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QColor colour = entry.colour ? QColor::fromRgb(entry.colour) : QColor();
        if (!standard) {
            const QColor wanted = colour.isValid() ? colour : desktop.color(QPalette::WindowText);
            colour = readableOn(wanted, darkestIn(drawn, label->geometry()), kValueContrast);
        }
        if (colour.isValid()) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, colour);
            label->setPalette(palette);
        }
    }

    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &QWidget::close);
    m_timer->start(kLifetimeMs);
}

} // namespace talvane
