// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "page_words.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

namespace talvane::reading {

// Character recognition of a pictured page with Tesseract and its Japanese and English models,
// after Leptonica's picture work: the page brought to a size the models read best at, uneven
// light evened out, and the page turned straight. One reader serves one thread at a time; its
// models load once.
class CharacterReader {
public:
    // The models used, as Tesseract names them.
    static const char* languages();

    CharacterReader();
    ~CharacterReader();
    CharacterReader(const CharacterReader&) = delete;
    CharacterReader& operator=(const CharacterReader&) = delete;
    CharacterReader(CharacterReader&&) = delete;
    CharacterReader& operator=(CharacterReader&&) = delete;

    // Loads the models; false with a message when they are not installed.
    bool start(QString* error);

    // Recognises `picture` (greyscale). `words` gets the page as straightened and its words in
    // its coordinates. `stop` is asked now and then; when it says true the recognition stops
    // and false is returned with `error` empty.
    bool read(const QImage& picture, const std::function<bool()>& stop, PageWords* words,
              QString* error);

    // Reads the strip of the page last read that holds `box`, across the page's width, again as
    // one line of text; its words in the page's coordinates.
    QList<Word> readLine(const QRectF& box);

    // Reads `box` of the page last read again as one line of digits and signs only: a second,
    // independent look at a value.
    QString readAgain(const QRectF& box);

private:
    struct Engines;
    std::unique_ptr<Engines> m_engines;
};

} // namespace talvane::reading
