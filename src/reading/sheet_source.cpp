// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheet_source.h"

#include "store/text_file.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>

namespace talvane::reading {

namespace {

// The file kinds are told apart by their first bytes, never by the path's extension. Unknown makes
// open() refuse the file with its own message.
enum class Kind { Unknown, Pdf, Png, Jpeg, Tiff };

// The picture signatures are tested before the PDF search. A PNG, JPEG or TIFF whose first
// kilobyte happens to hold the PDF marker is still read as a picture.
Kind kindOf(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return Kind::Png;
    if (bytes.startsWith("\xff\xd8\xff"))
        return Kind::Jpeg;
    if (bytes.startsWith(QByteArrayLiteral("II*\0")) ||
        bytes.startsWith(QByteArrayLiteral("MM\0*")))
        return Kind::Tiff;
    // A PDF may carry a few bytes before its header; readers look within the first kilobyte.
    if (bytes.left(1024).contains("%PDF-"))
        return Kind::Pdf;
    return Kind::Unknown;
}

// Gives QImageReader the format name of the kind the bytes showed, so it decodes that format
// rather than probing. Pdf and Unknown give an empty name, but openPicture and picturePage are
// reached only for the three picture kinds.
QByteArray formatOf(Kind kind)
{
    switch (kind) {
    case Kind::Png:
        return QByteArrayLiteral("png");
    case Kind::Jpeg:
        return QByteArrayLiteral("jpeg");
    case Kind::Tiff:
        return QByteArrayLiteral("tiff");
    default:
        return {};
    }
}

// The resolution at which a page of `points` stays within `maxPixels`, at most `dpi`.
double boundedDpi(const QSizeF& points, double dpi, qint64 maxPixels)
{
    // A point is 1/72 inch, so this is the page's area in square inches. At d dpi a page holds
    // area × d² pixels, so sqrt(maxPixels / area) is the resolution that meets the limit exactly.
    // For an A4 page (595 × 842 points, about 96.6 square inches) and 16,000,000 pixels, the bound
    // is about 407 dpi, so a request for 300 stands.
    const double area = points.width() * points.height() / (72.0 * 72.0); // square inches
    // A page of zero or negative size would divide by zero, so the requested resolution is kept.
    if (area <= 0.0)
        return dpi;
    return std::min(dpi, std::sqrt(static_cast<double>(maxPixels) / area));
}

QString pagesText(int pages)
{
    return QStringLiteral("%1ページ").arg(pages);
}

} // namespace

SheetSource::SheetSource() = default;
SheetSource::~SheetSource() = default;

// m_name is set before any check so that every later message can name the file. The bytes are read
// with kMaxFileBytes as the bound, and the checks below run in order.
bool SheetSource::open(const QString& path, QString* error)
{
    m_name = QFileInfo(path).fileName();
    const FileBytes file = readRegularFile(path, kMaxFileBytes);
    if (file.status == FileBytes::Status::Missing) {
        *error = QStringLiteral("ファイル \"%1\" が見つかりません。").arg(path);
        return false;
    }
    if (file.status == FileBytes::Status::Refused) {
        *error = file.error;
        return false;
    }
    // A truncated read is refused as too large; a file is never decoded in part.
    if (file.truncated) {
        *error = QStringLiteral("ファイル \"%1\" は大きすぎるため読み込めません（%2 MBまで）。")
                     .arg(m_name)
                     .arg(kMaxFileBytes >> 20);
        return false;
    }
    // An empty file is caught here, before kindOf would call it Unknown, so the user gets the
    // plainer message.
    if (file.data.isEmpty()) {
        *error = QStringLiteral("ファイル \"%1\" は空です。").arg(m_name);
        return false;
    }
    // The bytes are kept in m_bytes. picturePage opens a new reader over them for each page.
    m_bytes = file.data;
    if (kindOf(m_bytes) == Kind::Pdf)
        return openPdf(error);
    if (kindOf(m_bytes) == Kind::Unknown) {
        *error = QStringLiteral("ファイル \"%1\" はPDF、PNG、JPEG、TIFFのどれでもないため"
                                "読み込めません。")
                     .arg(m_name);
        return false;
    }
    return openPicture(error);
}

bool SheetSource::openPdf(QString* error)
{
    m_pdf = Poppler::Document::loadFromData(m_bytes);
    if (!m_pdf) {
        *error = QStringLiteral("PDF \"%1\" を開けません。ファイルが壊れている可能性があります。")
                     .arg(m_name);
        return false;
    }
    // A PDF with a password is refused; no password is asked for.
    if (m_pdf->isLocked()) {
        *error = QStringLiteral("PDF \"%1\" はパスワードで保護されているため読み込めません。"
                                "保護のないPDFか、印刷した結果票の画像を選んでください。")
                     .arg(m_name);
        return false;
    }
    // The page count is checked before anything is rendered. A PDF of 21 pages is refused at once,
    // and one of 0 pages is refused as having none.
    m_pageCount = m_pdf->numPages();
    if (m_pageCount <= 0) {
        *error = QStringLiteral("PDF \"%1\" にはページがありません。").arg(m_name);
        return false;
    }
    if (m_pageCount > kMaxPages) {
        *error = QStringLiteral("PDF \"%1\" は%2あります。結果票として読み込めるのは%3までです。")
                     .arg(m_name, pagesText(m_pageCount), pagesText(kMaxPages));
        return false;
    }
    // These hints hold for every later renderToImage in pdfPage.
    m_pdf->setRenderHint(Poppler::Document::Antialiasing);
    m_pdf->setRenderHint(Poppler::Document::TextAntialiasing);
    return true;
}

bool SheetSource::openPicture(QString* error)
{
    // Only the header is consulted here: reader.size() gives the stored size without decoding
    // pixels, so the kMaxPixels check costs no decode.
    QBuffer buffer(&m_bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, formatOf(kindOf(m_bytes)));
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        *error = QStringLiteral("画像 \"%1\" を読めません。ファイルが壊れている可能性があります。")
                     .arg(m_name);
        return false;
    }
    // The sides are multiplied in 64 bits because two int sides can overflow int. For example,
    // 10,000 × 7,000 = 70,000,000 pixels is more than 60,000,000 and is refused.
    if (qint64{size.width()} * size.height() > kMaxPixels) {
        *error = QStringLiteral("画像 \"%1\" は大きすぎるため読み込めません（%2 × %3 画素。"
                                "%4万画素まで）。")
                     .arg(m_name)
                     .arg(size.width())
                     .arg(size.height())
                     .arg(kMaxPixels / 10'000);
        return false;
    }
    // A count below 1 is taken as one image. A TIFF of more images than kMaxPages offers only its
    // first kMaxPages.
    m_pageCount = std::clamp(reader.imageCount(), 1, kMaxPages);
    return true;
}

// The choice depends on whether openPdf kept a document. Pages of a picture file never fill
// `words`.
bool SheetSource::page(int index, PageWords* words, QImage* picture, QString* error)
{
    if (m_pdf)
        return pdfPage(index, words, picture, error);
    return picturePage(index, picture, error);
}

bool SheetSource::pdfPage(int index, PageWords* words, QImage* picture, QString* error)
{
    const std::unique_ptr<Poppler::Page> page = m_pdf->page(index);
    if (!page) {
        *error = QStringLiteral("PDF \"%1\" の%2ページ目を読めません。").arg(m_name).arg(index + 1);
        return false;
    }
    const QSizeF points = page->pageSizeF();
    const std::vector<std::unique_ptr<Poppler::TextBox>> boxes = page->textList();
    // The text is counted before rendering because the count picks the resolution. With fewer than
    // 20 non-space characters the page counts as a scan: it is rendered at kRecogniseDpi and
    // returned as `picture`. Otherwise it is rendered at kShowDpi, only for showing.
    int letters = 0;
    for (const auto& box : boxes)
        letters += static_cast<int>(box->text().trimmed().size());
    // A page with (almost) no text of its own is a picture: a scan put into a PDF.
    const bool hasText = letters >= 20;
    const double dpi = boundedDpi(points, hasText ? kShowDpi : kRecogniseDpi, kMaxDecodedPixels);
    QImage image = page->renderToImage(dpi, dpi);
    if (image.isNull()) {
        *error = QStringLiteral("PDF \"%1\" の%2ページ目を描けません。").arg(m_name).arg(index + 1);
        return false;
    }
    // Both paths hand on an 8-bit grey image.
    image = image.convertToFormat(QImage::Format_Grayscale8);
    if (!hasText) {
        *picture = image;
        return true;
    }
    // Poppler's boxes are in points. Multiplying by dpi / 72 puts them in the rendered image's
    // pixels. At 150 dpi the scale is about 2.083, so a box at x = 72 points lands at x = 150.
    const double scale = dpi / 72.0;
    words->image = image;
    words->recognised = false;
    for (const auto& box : boxes) {
        const QRectF rect = box->boundingBox();
        words->words.append(Word{
            box->text(),
            QRectF(rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale),
            100.0F});
    }
    return true;
}

// A new reader is made for each page and set to the requested image with jumpToImage. Image 0
// needs no jump.
bool SheetSource::picturePage(int index, QImage* picture, QString* error)
{
    QBuffer buffer(&m_bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, formatOf(kindOf(m_bytes)));
    reader.setAutoTransform(true); // a phone's photo stands as the phone was held
    if (index > 0 && !reader.jumpToImage(index)) {
        *error = QStringLiteral("画像 \"%1\" の%2枚目を読めません。").arg(m_name).arg(index + 1);
        return false;
    }
    const QSize size = reader.size();
    // The size is checked again for the chosen image, because each image of a TIFF may have its
    // own size.
    if (!size.isValid() || qint64{size.width()} * size.height() > kMaxPixels) {
        *error = QStringLiteral("画像 \"%1\" の%2枚目を読めません。").arg(m_name).arg(index + 1);
        return false;
    }
    const qint64 pixels = qint64{size.width()} * size.height();
    // The same factor is applied to both sides, which keeps the shape and brings the product down
    // to about the limit. A photo of 8000 × 6000 (48,000,000 pixels) gives a factor of sqrt(16/48)
    // ≈ 0.577, and is decoded at 4618 × 3464, about 16,000,000 pixels.
    if (pixels > kMaxDecodedPixels) {
        const double factor = std::sqrt(static_cast<double>(kMaxDecodedPixels) / pixels);
        reader.setScaledSize(QSize(static_cast<int>(size.width() * factor),
                                   static_cast<int>(size.height() * factor)));
    }
    // Qt refuses a decode of more than 256 MB by default; the pixel limits above bound it here.
    QImageReader::setAllocationLimit(kDecodeMegabytes);
    QImage image = reader.read();
    if (image.isNull()) {
        *error = QStringLiteral("画像 \"%1\" を読めません。ファイルが壊れている可能性があります。"
                                "\n詳細: %2")
                     .arg(m_name, reader.errorString());
        return false;
    }
    *picture = image.convertToFormat(QImage::Format_Grayscale8);
    return true;
}

} // namespace talvane::reading
