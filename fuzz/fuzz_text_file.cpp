// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the decoding of text files from elsewhere ("bl.dat", "talvane.ini"): the decision
// between a byte-order mark, UTF-8 and code page 932, the decoding itself, and the reading of a
// file cut at a limit.

#include "memory_file.h"

#include "store/text_file.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

using talvane::TextEncoding;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The decision and the text decoded, against what each encoding gives on its own.
void checkDecoding(const QByteArray& bytes)
{
    TextEncoding encoding = TextEncoding::Utf8;
    const std::optional<QString> text = talvane::decodeText(bytes, &encoding);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        check(encoding == TextEncoding::Utf8);
    } else if (bytes.startsWith("\xFF\xFE")) {
        check(encoding == TextEncoding::Utf16LE);
    } else if (bytes.startsWith("\xFE\xFF")) {
        check(encoding == TextEncoding::Utf16BE);
    } else if (encoding == TextEncoding::Utf8) {
        // Taken for UTF-8: the text gives back the very bytes.
        check(text.has_value() && text->toUtf8() == bytes);
    } else {
        // Code page 932 only for bytes that are not UTF-8, decoded as the converter does.
        check(encoding == TextEncoding::Cp932);
        check(QString::fromUtf8(bytes).toUtf8() != bytes);
        qsizetype failedAt = -1;
        const std::optional<QByteArray> utf8 = talvane::cp932ToUtf8(bytes, &failedAt);
        check(utf8.has_value() == text.has_value());
        if (utf8)
            check(*text == QString::fromUtf8(*utf8));
        else
            check(failedAt >= 0 && failedAt < bytes.size());
    }
    // ASCII reads the same in every decision but UTF-16.
    bool ascii = !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF");
    for (const char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        check(text == QString::fromLatin1(bytes));
}

// A whole file reads as its bytes decode; a file cut at a limit still gives whole characters.
void checkFile(const QByteArray& bytes, talvane::fuzz::MemoryFile& file)
{
    file.write(reinterpret_cast<const uint8_t*>(bytes.constData()),
               static_cast<size_t>(bytes.size()));
    const talvane::TextFile whole = talvane::readTextFile(file.path(), bytes.size() + 1);
    const std::optional<QString> text = talvane::decodeText(bytes);
    check(!whole.truncated);
    check((whole.status == talvane::TextFile::Status::Ok) == text.has_value());
    if (text)
        check(whole.text == *text);
    if (bytes.size() < 2)
        return;
    const talvane::TextFile cut = talvane::readTextFile(file.path(), bytes.size() / 2);
    check(cut.truncated);
    if (cut.status == talvane::TextFile::Status::Ok)
        check(cut.text.size() <= bytes.size());
    else
        check(!cut.error.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static talvane::fuzz::MemoryFile file;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkDecoding(bytes);
    checkFile(bytes, file);
    return 0;
}
