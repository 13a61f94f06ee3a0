// SPDX-License-Identifier: GPL-3.0-or-later
#include "character_reader.h"

#include "logging.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>

namespace talvane::reading {

namespace {

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPointer = std::unique_ptr<PIX, PixDeleter>;

// The long side, in pixels, below which a picture is enlarged (a photo taken from afar), and
// above which it is reduced: the models read text some 20 to 40 pixels high best.
constexpr int kSmallPage = 2200;
constexpr int kTargetSmall = 2600;
constexpr double kMaxEnlarge = 2.0;
constexpr int kLargePage = 4600;
// Half the side of the window around each point, and how far below its mean a point is dark.
constexpr int kSauvolaWindow = 25;
constexpr float kSauvolaFactor = 0.34F;

PixPointer pixOf(const QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    PixPointer pix(pixCreate(width, height, 8));
    if (!pix)
        return pix;
    l_uint32* data = pixGetData(pix.get());
    const int wordsPerLine = pixGetWpl(pix.get());
    for (int y = 0; y < height; ++y) {
        const uchar* source = image.constScanLine(y);
        l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wordsPerLine;
        for (int x = 0; x < width; ++x)
            SET_DATA_BYTE(line, x, source[x]);
    }
    pixSetResolution(pix.get(), 300, 300);
    return pix;
}

QImage imageOf(PIX* pix)
{
    const int width = static_cast<int>(pixGetWidth(pix));
    const int height = static_cast<int>(pixGetHeight(pix));
    QImage image(width, height, QImage::Format_Grayscale8);
    const l_uint32* data = pixGetData(pix);
    const int wordsPerLine = pixGetWpl(pix);
    for (int y = 0; y < height; ++y) {
        uchar* target = image.scanLine(y);
        const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wordsPerLine;
        for (int x = 0; x < width; ++x)
            target[x] = static_cast<uchar>(GET_DATA_BYTE(line, x));
    }
    return image;
}

double scaleFor(const QImage& picture)
{
    const int longSide = std::max(picture.width(), picture.height());
    if (longSide < kSmallPage)
        return std::min(kMaxEnlarge, static_cast<double>(kTargetSmall) / longSide);
    if (longSide > kLargePage)
        return static_cast<double>(kLargePage) / longSide;
    return 1.0;
}

// Enlarged or reduced, light evened out, turned straight.
PixPointer prepared(const QImage& picture)
{
    PixPointer pix = pixOf(picture);
    if (!pix)
        return pix;
    const double scale = scaleFor(picture);
    if (std::abs(scale - 1.0) > 0.01) {
        const auto factor = static_cast<l_float32>(scale);
        PixPointer scaled(scale > 1.0 ? pixScaleGrayLI(pix.get(), factor, factor)
                                      : pixScaleAreaMap(pix.get(), factor, factor));
        if (scaled)
            pix = std::move(scaled);
    }
    if (PixPointer even{pixBackgroundNormSimple(pix.get(), nullptr, nullptr)})
        pix = std::move(even);
    if (PixPointer straight{pixDeskew(pix.get(), 0)})
        pix = std::move(straight);
    pixSetResolution(pix.get(), 300, 300);
    return pix;
}

struct StopAsker {
    const std::function<bool()>* stop = nullptr;
};

bool askStop(void* asker, int /*words*/)
{
    const auto* stopAsker = static_cast<StopAsker*>(asker);
    return stopAsker->stop && *stopAsker->stop && (*stopAsker->stop)();
}

// Tesseract's texts are arrays the caller deletes.
struct TextDeleter {
    void operator()(const char* text) const { delete[] text; }
};

// The text Tesseract hands over, which the caller owns.
QString textOf(char* text)
{
    const std::unique_ptr<char, TextDeleter> owned(text);
    return QString::fromUtf8(owned.get()).trimmed();
}

// The words the engine recognised, in the page's coordinates.
QList<Word> wordsOf(tesseract::TessBaseAPI& api)
{
    QList<Word> words;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return words;
    do {
        char* text = it->GetUTF8Text(tesseract::RIL_WORD);
        if (!text)
            continue;
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
        words.append(Word{textOf(text), QRectF(left, top, right - left, bottom - top),
                          it->Confidence(tesseract::RIL_WORD)});
    } while (it->Next(tesseract::RIL_WORD));
    return words;
}

} // namespace

struct CharacterReader::Engines {
    tesseract::TessBaseAPI page;
    tesseract::TessBaseAPI digits;
    PixPointer last;
    bool digitsReady = false;
};

const char* CharacterReader::languages()
{
    return "jpn+eng";
}

CharacterReader::CharacterReader() : m_engines(std::make_unique<Engines>()) {}

CharacterReader::~CharacterReader()
{
    m_engines->page.End();
    m_engines->digits.End();
}

bool CharacterReader::start(QString* error)
{
    if (m_engines->page.Init(nullptr, languages(), tesseract::OEM_LSTM_ONLY) != 0) {
        *error = QStringLiteral("文字を読み取るためのデータ（tesseract-ocr-jpn、tesseract-ocr-eng）"
                                "が見つかりません。インストールしてから、もう一度試してください。");
        qCInfo(lcReading) << "tesseract models not found for" << languages();
        return false;
    }
    m_engines->page.SetPageSegMode(tesseract::PSM_AUTO);
    m_engines->page.SetVariable("user_defined_dpi", "300");
    if (m_engines->digits.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) == 0) {
        m_engines->digits.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
        m_engines->digits.SetVariable("tessedit_char_whitelist", "0123456789.,<>()+-");
        m_engines->digits.SetVariable("user_defined_dpi", "300");
        m_engines->digitsReady = true;
    }
    return true;
}

bool CharacterReader::read(const QImage& picture, const std::function<bool()>& stop,
                           PageWords* words, QString* error)
{
    PixPointer pix = prepared(picture);
    if (!pix) {
        *error = QStringLiteral("画像を読み取れません（メモリが足りません）。");
        return false;
    }
    tesseract::TessBaseAPI& api = m_engines->page;
    // The page is read in black and white by a threshold that follows the light around each
    // point (Sauvola): on a photographed page one threshold for all loses the lighter parts.
    PixPointer binary;
    PIX* made = nullptr;
    if (pixSauvolaBinarizeTiled(pix.get(), kSauvolaWindow, kSauvolaFactor, 1, 1, nullptr, &made) ==
        0)
        binary.reset(made);
    api.SetImage(binary ? binary.get() : pix.get());
    StopAsker asker{&stop};
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &askStop;
    monitor.cancel_this = &asker;
    if (api.Recognize(&monitor) != 0) {
        api.Clear();
        if (stop && stop())
            return false;
        *error = QStringLiteral("画像の文字を読み取れませんでした。");
        return false;
    }
    words->image = imageOf(pix.get());
    words->recognised = true;
    words->words = wordsOf(api);
    api.Clear();
    m_engines->last = std::move(pix);
    return true;
}

QList<Word> CharacterReader::readLine(const QRectF& box)
{
    QList<Word> words;
    if (!m_engines->last)
        return words;
    const int width = static_cast<int>(pixGetWidth(m_engines->last.get()));
    const int height = static_cast<int>(pixGetHeight(m_engines->last.get()));
    const QRect strip = QRectF(0.0, box.top() - 0.3 * box.height(), width, 1.6 * box.height())
                            .toAlignedRect()
                            .intersected(QRect(0, 0, width, height));
    if (strip.isEmpty())
        return words;
    BOX* area = boxCreate(strip.x(), strip.y(), strip.width(), strip.height());
    const PixPointer piece(pixClipRectangle(m_engines->last.get(), area, nullptr));
    boxDestroy(&area);
    if (!piece)
        return words;
    pixSetResolution(piece.get(), 300, 300);
    tesseract::TessBaseAPI& api = m_engines->page;
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    api.SetImage(piece.get());
    if (api.Recognize(nullptr) == 0)
        words = wordsOf(api);
    api.Clear();
    api.SetPageSegMode(tesseract::PSM_AUTO);
    for (Word& word : words)
        word.box.translate(strip.topLeft());
    return words;
}

QString CharacterReader::readAgain(const QRectF& box)
{
    if (!m_engines->digitsReady || !m_engines->last)
        return {};
    const int width = static_cast<int>(pixGetWidth(m_engines->last.get()));
    const int height = static_cast<int>(pixGetHeight(m_engines->last.get()));
    const QRect padded = box.adjusted(-0.3 * box.height(), -0.25 * box.height(), 0.3 * box.height(),
                                      0.25 * box.height())
                             .toAlignedRect()
                             .intersected(QRect(0, 0, width, height));
    if (padded.isEmpty())
        return {};
    BOX* area = boxCreate(padded.x(), padded.y(), padded.width(), padded.height());
    const PixPointer piece(pixClipRectangle(m_engines->last.get(), area, nullptr));
    boxDestroy(&area);
    if (!piece)
        return {};
    pixSetResolution(piece.get(), 300, 300);
    tesseract::TessBaseAPI& digits = m_engines->digits;
    digits.SetImage(piece.get());
    QString text = textOf(digits.GetUTF8Text());
    digits.Clear();
    return text;
}

} // namespace talvane::reading
