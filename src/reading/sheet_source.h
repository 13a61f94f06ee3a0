// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "page_words.h"
#include "sheet_reader.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

namespace Poppler {
class Document;
} // namespace Poppler

namespace talvane::reading {

// The pages of a sheet file: a PDF (Poppler) or a PNG, JPEG or TIFF picture (Qt's readers).
// Every limit is checked before anything is decoded, so that a file claiming a huge page or
// thousands of pages costs nothing; messages are for the user.
class SheetSource {
public:
    static constexpr qint64 kMaxFileBytes = SheetReader::kMaxFileBytes;
    // Pixels of a picture as stored; larger ones are refused before decoding.
    static constexpr qint64 kMaxPixels = SheetReader::kMaxPixels;
    // Pixels a picture is decoded to: larger ones are decoded smaller (JPEG scales while
    // decoding), which bounds the memory of a photo from a camera of many megapixels.
    static constexpr qint64 kMaxDecodedPixels = 16'000'000;
    static constexpr int kMaxPages = SheetReader::kMaxPages;
    // What decoding the largest picture may take (four bytes a pixel, and a scaled copy).
    static constexpr int kDecodeMegabytes = static_cast<int>(kMaxPixels * 4 / (1 << 20)) + 128;
    // Resolution at which image-only PDF pages are rendered for recognition, and text PDF
    // pages for showing.
    static constexpr double kRecogniseDpi = 300.0;
    static constexpr double kShowDpi = 150.0;

    SheetSource();
    ~SheetSource();
    SheetSource(const SheetSource&) = delete;
    SheetSource& operator=(const SheetSource&) = delete;
    SheetSource(SheetSource&&) = delete;
    SheetSource& operator=(SheetSource&&) = delete;

    bool open(const QString& path, QString* error);
    int pageCount() const { return m_pageCount; }

    // Page `index`: the words of a text PDF page with the page rendered for showing (`words`
    // filled), or a picture to recognise (`picture` set, `words` left empty). False with a
    // message when the page cannot be read.
    bool page(int index, PageWords* words, QImage* picture, QString* error);

private:
    bool openPdf(QString* error);
    bool openPicture(QString* error);
    bool pdfPage(int index, PageWords* words, QImage* picture, QString* error);
    bool picturePage(int index, QImage* picture, QString* error);

    QString m_name; // the file's name, for messages
    QByteArray m_bytes;
    std::unique_ptr<Poppler::Document> m_pdf;
    int m_pageCount = 0;
};

} // namespace talvane::reading
