// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_pixels.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace talvane::test {

// Reads the page count from pdfinfo's "Pages:" line, then has pdftoppm render only page 1 at 100
// dpi as PNG into a temporary folder and loads it. If either tool fails or prints nothing usable,
// pages stays 0 and first stays a null image.
PdfPages rasterise(const QString& pdf)
{
    PdfPages result;
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split(u'\n')) {
        // "Pages:" is six characters, so mid(6) keeps the rest; "Pages:        2" gives 2, and
        // text that is not a number gives 0.
        if (line.startsWith(QStringLiteral("Pages:")))
            result.pages = line.mid(6).trimmed().toInt();
    }
    QTemporaryDir dir;
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                  QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                  QStringLiteral("1"), pdf, dir.filePath(QStringLiteral("page"))});
    render.waitForFinished(60000);
    // pdftoppm adds a page number to the "page" prefix, so the PNG is found by listing the folder,
    // not by name.
    const QStringList pngs = QDir(dir.path()).entryList({QStringLiteral("*.png")});
    if (!pngs.isEmpty())
        result.first = QImage(dir.filePath(pngs.first()));
    return result;
}

int countPixels(const QImage& image, QColor colour, int tolerance)
{
    int count = 0;
    // After conversion every scanline holds 32-bit QRgb words, which is what the cast below needs.
    // Alpha is ignored.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            // Each of the three channels must be within tolerance, bounds included. With red
            // (255,0,0) and 60, (200,50,40) counts but (190,0,0) does not, since 255 − 190 = 65.
            if (std::abs(qRed(line[x]) - colour.red()) <= tolerance &&
                std::abs(qGreen(line[x]) - colour.green()) <= tolerance &&
                std::abs(qBlue(line[x]) - colour.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

} // namespace talvane::test
