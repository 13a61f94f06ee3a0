// SPDX-License-Identifier: GPL-3.0-or-later
#include "csv_file_text.h"

#include "store/durable_files.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <unistd.h>

namespace talvane::transfer {

namespace {

// Appends UTF-8 text that ends on a whole character, leaving out every U+FEFF.
void appendWithoutMarks(std::string& out, std::string_view text)
{
    static constexpr std::string_view kMark = "\xEF\xBB\xBF";
    for (;;) {
        const size_t at = text.find(kMark);
        if (at == std::string_view::npos) {
            out.append(text);
            return;
        }
        out.append(text.substr(0, at));
        text.remove_prefix(at + kMark.size());
    }
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Whether `tail` is the start of a UTF-8 character whose other bytes have not been read yet.
bool startsCutCharacter(std::string_view tail)
{
    if (tail.empty())
        return false;
    const auto lead = static_cast<unsigned char>(tail[0]);
    const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (tail.size() >= length)
        return false;
    return std::all_of(tail.begin() + 1, tail.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; });
}

iconv_t noConverter()
{
    return reinterpret_cast<iconv_t>(-1); // NOLINT(*-reinterpret-cast): iconv's failure value
}

} // namespace

CsvFileText::CsvFileText(int fd) : m_fd(fd)
{
    m_raw.reserve(kChunkBytes + kDecideBytes);
}

CsvFileText::~CsvFileText()
{
    if (m_iconv)
        ::iconv_close(static_cast<iconv_t>(m_iconv));
}

QString CsvFileText::encoding() const
{
    switch (m_mode) {
    case Mode::Utf16LE:
    case Mode::Utf16BE:
        return QStringLiteral("UTF-16");
    case Mode::Cp932:
        return QStringLiteral("Shift_JIS (CP932)");
    default:
        return QStringLiteral("UTF-8");
    }
}

CsvTextSource::Result CsvFileText::read(std::string& out)
{
    const size_t before = out.size();
    for (;;) {
        if (!m_failed && m_rawPos < m_raw.size())
            decode(out);
        if (out.size() > before)
            return Result::More;
        if (m_failed)
            return Result::Failed;
        if (m_end) {
            // Every way of decoding takes the last bytes or fails on them; this is a safeguard.
            if (m_rawPos < m_raw.size()) {
                failUndecodable();
                return Result::Failed;
            }
            return Result::End;
        }
        fill();
    }
}

bool CsvFileText::fill()
{
    m_raw.erase(0, m_rawPos);
    m_rawPos = 0;
    const size_t kept = m_raw.size();
    m_raw.resize(kept + kChunkBytes);
    for (;;) {
        const ssize_t n = ::pread(m_fd, m_raw.data() + kept, kChunkBytes, m_offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            m_raw.resize(kept);
            m_failed = true;
            m_error = QStringLiteral("ファイルを読み取れません（%1）。").arg(systemError(err));
            return false;
        }
        m_raw.resize(kept + static_cast<size_t>(n));
        m_offset += n;
        m_end = n == 0;
        return n > 0;
    }
}

void CsvFileText::decode(std::string& out)
{
    if (m_mode == Mode::Start) {
        const std::string_view data = std::string_view{m_raw}.substr(m_rawPos);
        if (data.size() < 3 && !m_end)
            return; // a byte-order mark may still be coming
        if (data.starts_with("\xEF\xBB\xBF")) {
            m_mode = Mode::Utf8;
            m_rawPos += 3;
        } else if (data.starts_with("\xFF\xFE")) {
            m_mode = Mode::Utf16LE;
            m_rawPos += 2;
        } else if (data.starts_with("\xFE\xFF")) {
            m_mode = Mode::Utf16BE;
            m_rawPos += 2;
        } else {
            m_mode = Mode::Undecided;
        }
    }
    if (m_mode == Mode::Undecided)
        decodeUndecided(out);
    switch (m_mode) {
    case Mode::Utf8:
        decodeUtf8(out);
        break;
    case Mode::Utf16LE:
    case Mode::Utf16BE:
        decodeUtf16(out);
        break;
    case Mode::Cp932:
        decodeCp932(out);
        break;
    default:
        break;
    }
}

void CsvFileText::decodeUndecided(std::string& out)
{
    const std::string_view data = std::string_view{m_raw}.substr(m_rawPos);
    size_t ascii = 0;
    while (ascii < data.size() && data[ascii] != '\0' &&
           static_cast<unsigned char>(data[ascii]) < 0x80)
        ++ascii;
    out.append(data.substr(0, ascii));
    m_rawPos += ascii;
    if (ascii == data.size())
        return;
    if (data[ascii] == '\0') {
        failNul();
        return;
    }
    // The first byte that is not ASCII: it and the bytes after it decide.
    const std::string_view rest = data.substr(ascii);
    if (rest.size() < kDecideBytes && !m_end)
        return;
    std::string_view window = rest.substr(0, kDecideBytes);
    bool cut = rest.size() > window.size();
    if (const size_t nul = window.find('\0'); nul != std::string_view::npos) {
        window = window.substr(0, nul);
        cut = true;
    }
    const qsizetype bad = firstInvalidUtf8(window.data(), static_cast<qsizetype>(window.size()));
    const bool utf8 =
        bad < 0 || (cut && startsCutCharacter(window.substr(static_cast<size_t>(bad))));
    if (utf8) {
        m_mode = Mode::Utf8;
        return;
    }
    m_mode = Mode::Cp932;
    iconv_t converter = ::iconv_open("UTF-8", "CP932");
    if (converter == noConverter()) {
        m_failed = true;
        m_error = QStringLiteral("Shift_JIS (CP932) の文字を変換する用意ができません（%1）。")
                      .arg(systemError(errno));
        return;
    }
    m_iconv = converter;
}

void CsvFileText::decodeUtf8(std::string& out)
{
    const std::string_view data = std::string_view{m_raw}.substr(m_rawPos);
    const qsizetype bad = firstInvalidUtf8(data.data(), static_cast<qsizetype>(data.size()));
    const size_t good = bad < 0 ? data.size() : static_cast<size_t>(bad);
    appendWithoutMarks(out, data.substr(0, good));
    m_rawPos += good;
    if (bad < 0)
        return;
    if (data[good] == '\0')
        failNul();
    else if (m_end || !startsCutCharacter(data.substr(good)))
        failUndecodable();
}

void CsvFileText::decodeUtf16(std::string& out)
{
    const std::string_view data = std::string_view{m_raw}.substr(m_rawPos);
    const bool bigEndian = m_mode == Mode::Utf16BE;
    const auto unitAt = [&data, bigEndian](size_t i) {
        const auto a = static_cast<unsigned char>(data[i]);
        const auto b = static_cast<unsigned char>(data[i + 1]);
        return static_cast<char32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    const size_t units = data.size() & ~size_t{1};
    size_t i = 0;
    while (i < units) {
        char32_t c = unitAt(i);
        size_t used = 2;
        if (c == 0) {
            m_rawPos += i;
            failNul();
            return;
        }
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 4 > units) {
                if (!m_end)
                    break; // the other half comes with the next piece
                m_rawPos += i;
                failUndecodable();
                return;
            }
            const char32_t low = unitAt(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) {
                m_rawPos += i;
                failUndecodable();
                return;
            }
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            used = 4;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            m_rawPos += i;
            failUndecodable();
            return;
        }
        if (c != 0xFEFF)
            appendUtf8(out, c);
        i += used;
    }
    m_rawPos += i;
    if (m_end && m_rawPos < m_raw.size()) // half a character at the end
        failUndecodable();
}

void CsvFileText::decodeCp932(std::string& out)
{
    const std::string_view data = std::string_view{m_raw}.substr(m_rawPos);
    const size_t nul = data.find('\0');
    char* in = m_raw.data() + m_rawPos;
    size_t inLeft = nul == std::string_view::npos ? data.size() : nul;
    // A character of code page 932 is one or two bytes and becomes at most three bytes of UTF-8
    // (a half-width kana: one byte becomes three).
    const size_t start = out.size();
    out.resize(start + inLeft * 3 + 4);
    char* to = out.data() + start;
    size_t outLeft = out.size() - start;
    const size_t rc = ::iconv(static_cast<iconv_t>(m_iconv), &in, &inLeft, &to, &outLeft);
    const int err = errno;
    out.resize(static_cast<size_t>(to - out.data()));
    m_rawPos = static_cast<size_t>(in - m_raw.data());
    if (rc == static_cast<size_t>(-1)) {
        // EINVAL: the bytes end inside a character, whose other byte comes with the next piece.
        if (err != EINVAL || m_end || nul != std::string_view::npos)
            failUndecodable();
        return;
    }
    if (nul != std::string_view::npos)
        failNul();
}

void CsvFileText::failUndecodable()
{
    m_failed = true;
    m_error = QStringLiteral("%1 として読めない文字があります。").arg(encoding());
}

void CsvFileText::failNul()
{
    m_failed = true;
    m_error = QStringLiteral(
        "NUL 文字（値が 0 のバイト）があります。テキストではないデータ（バイナリデータ）が"
        "混じっているため、CSV として読めません。表計算ソフトなどで CSV 形式（UTF-8 または "
        "Shift_JIS）で保存し直したファイルを選んでください。");
}

} // namespace talvane::transfer
