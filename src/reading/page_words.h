// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

namespace talvane::reading {

// One word of a page, where it stands, and how sure the reader is of it (0..100; 100 for the
// words of a text PDF).
struct Word {
    QString text;
    QRectF box; // in the pixels of PageWords::image
    float confidence = 100.0F;
};

// A page as shown to the user, and its words in the same coordinates.
struct PageWords {
    QImage image;
    QList<Word> words;
    bool recognised = false; // the words come from character recognition
};

} // namespace talvane::reading
