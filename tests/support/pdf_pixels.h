// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>

namespace talvane::test {

struct PdfPages {
    int pages = 0;
    QImage first; // the first page as an image
};

// Rasterises a PDF with pdftoppm (poppler-utils) and reports its page count.
PdfPages rasterise(const QString& pdf);

// Pixels of an image close to a colour (each channel within `tolerance`).
int countPixels(const QImage& image, QColor colour, int tolerance = 60);

} // namespace talvane::test
