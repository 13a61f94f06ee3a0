// SPDX-License-Identifier: GPL-3.0-or-later
#include "icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace talvane {

namespace {

// The drop is symmetric: its tip is at the top centre and two cubic curves meet at the bottom
// centre. For QRectF(6, 1.5, 20, 29), the tip is (16, 1.5) and the bottom is (16, 30.5).
QPainterPath dropPath(const QRectF& r)
{
    QPainterPath path;
    const QPointF tip(r.center().x(), r.top());
    path.moveTo(tip);
    path.cubicTo(QPointF(r.left() + r.width() * 0.15, r.top() + r.height() * 0.45),
                 QPointF(r.left(), r.bottom() - r.height() * 0.1),
                 QPointF(r.center().x(), r.bottom()));
    path.cubicTo(QPointF(r.right(), r.bottom() - r.height() * 0.1),
                 QPointF(r.right() - r.width() * 0.15, r.top() + r.height() * 0.45), tip);
    return path;
}

// The pen and brush stay set after this call, so each caller sets its own before drawing over the
// sheet.
void drawSheet(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(r);
}

// Each icon is drawn on a 24 x 24 transparent pixmap with antialiasing. A kind without a case
// gives a fully transparent pixmap.
QPixmap paint(ToolIcon kind)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case ToolIcon::Add:
        drawSheet(p, QRectF(4, 2.5, 14, 19));
        // The plus is drawn after the sheet, centred at (17, 16), so it lies over the sheet's
        // lower right corner and reaches past its edge to x = 22.
        p.setPen(QPen(QColor(0, 140, 60), 3));
        p.drawLine(QPointF(17, 11), QPointF(17, 21));
        p.drawLine(QPointF(12, 16), QPointF(22, 16));
        break;
    case ToolIcon::Save:
        p.setPen(QPen(QColor(20, 40, 110), 1.2));
        p.setBrush(QColor(50, 90, 180));
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        p.setBrush(Qt::white);
        // A white band runs along the top of the rounded blue body and a grey one along its
        // bottom, both drawn with the body's dark pen.
        p.drawRect(QRectF(6.5, 3.5, 11, 7));
        p.setBrush(QColor(200, 200, 210));
        p.drawRect(QRectF(7, 14, 10, 7));
        break;
    case ToolIcon::Delete:
        drawSheet(p, QRectF(4, 2.5, 14, 19));
        // The cross is centred at (16, 16), over the lower right of the sheet; round caps soften
        // its thick ends.
        p.setPen(QPen(QColor(200, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11, 11), QPointF(21, 21));
        p.drawLine(QPointF(21, 11), QPointF(11, 21));
        break;
    case ToolIcon::List:
        drawSheet(p, QRectF(2.5, 4.5, 19, 15));
        p.setPen(QPen(QColor(90, 90, 90), 1));
        // The lines at y = 9, 13, 17 and x = 8, 12, 16 divide the sheet into a four-by-four grid
        // of cells.
        for (int y = 9; y <= 17; y += 4)
            p.drawLine(QPointF(3, y), QPointF(21, y));
        for (int x = 8; x <= 16; x += 4)
            p.drawLine(QPointF(x, 5), QPointF(x, 19));
        break;
    case ToolIcon::Items:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 30, 40));
        p.drawEllipse(QRectF(2, 3, 9, 9));
        p.setBrush(QColor(230, 230, 240));
        p.setPen(QPen(QColor(120, 120, 160), 1));
        p.drawEllipse(QRectF(12, 5, 8, 8));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(150, 60, 160));
        p.drawEllipse(QRectF(6, 13, 8, 8));
        break;
    case ToolIcon::Colour:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 0, 0));
        // Qt measures pie angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The three 120-degree slices start at 90, 210 and 330 degrees, so together they fill the
        // whole circle.
        p.drawPie(QRectF(3, 3, 18, 18), 90 * 16, 120 * 16);
        p.setBrush(QColor(0, 0, 250));
        p.drawPie(QRectF(3, 3, 18, 18), 210 * 16, 120 * 16);
        p.setBrush(QColor(0, 0, 0));
        p.drawPie(QRectF(3, 3, 18, 18), 330 * 16, 120 * 16);
        break;
    case ToolIcon::Black:
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.setBrush(Qt::white);
        // The white hole, 8 x 8 at (8, 8), shares the centre (12, 12) of the black disc.
        p.drawEllipse(QRectF(8, 8, 8, 8));
        break;
    case ToolIcon::Preview:
        drawSheet(p, QRectF(3, 2.5, 13, 17));
        p.setPen(QPen(QColor(40, 40, 40), 2));
        // The lens is filled with a translucent blue, so the sheet shows through it. The handle
        // runs from the lens's lower right edge out to (22, 22).
        p.setBrush(QColor(200, 230, 255, 200));
        p.drawEllipse(QRectF(10, 10, 9, 9));
        p.drawLine(QPointF(18, 18), QPointF(22, 22));
        break;
    }
    return pixmap;
}

} // namespace

QIcon toolIcon(ToolIcon kind)
{
    return {paint(kind)};
}

QPixmap backgroundPicture(Background kind)
{
    // The pixmap is not filled before painting; the gradient fill that follows covers every pixel,
    // diagonally from the top left to the bottom right.
    QPixmap pixmap(300, 190);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 300, 190);
    if (kind == Background::Legend) {
        sky.setColorAt(0, QColor(200, 255, 255));
        sky.setColorAt(1, QColor(150, 235, 245));
    } else {
        sky.setColorAt(0, QColor(255, 246, 236));
        sky.setColorAt(1, QColor(250, 226, 226));
    }
    p.fillRect(pixmap.rect(), sky);
    // A scatter of pale blood cells.
    const QColor cell =
        kind == Background::Legend ? QColor(255, 255, 255, 110) : QColor(230, 90, 90, 45);
    p.setPen(Qt::NoPen);
    p.setBrush(cell);
    struct Spot {
        int x;
        int y;
        int radius;
    };
    const std::array<Spot, 8> spots{{{30, 30, 26},
                                     {250, 40, 34},
                                     {140, 150, 22},
                                     {60, 160, 30},
                                     {270, 160, 20},
                                     {190, 20, 16},
                                     {110, 70, 12},
                                     {220, 110, 18}}};
    for (const Spot& s : spots)
        p.drawEllipse(QPointF(s.x, s.y), s.radius, s.radius * 0.8);
    return pixmap;
}

QImage programIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // For size 64 the factor is 2, so the drop's rectangle becomes (12, 3, 40, 58) in pixels.
    p.scale(size / 32.0, size / 32.0); // drawn on a 32 x 32 grid (as the SVG icon is)
    p.setPen(QPen(QColor(120, 0, 0), 1.5));
    p.setBrush(QColor(210, 20, 30));
    p.drawPath(dropPath(QRectF(6, 1.5, 20, 29)));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QRectF(11, 16, 5, 8));
    return image;
}

QIcon programIcon()
{
    // Only a 32-pixel image is supplied; other sizes are scaled from it.
    return {QPixmap::fromImage(programIconImage(32))};
}

} // namespace talvane
