#include "csv_text.h"

#include "store/text_file.h"

#include <cstring>

namespace talvane::transfer {

void appendCsvField(std::string& out, const char* text, size_t size)
{
    if (!text)
        return;
    if (size == 0) {
        out += "\"\"";
        return;
    }
    bool needsQuotes = false;
    for (size_t i = 0; i < size && !needsQuotes; ++i) {
        const char c = text[i];
        needsQuotes = c == ',' || c == '"' || c == '\r' || c == '\n';
    }
    if (!needsQuotes) {
        out.append(text, size);
        return;
    }
    out += '"';
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == '"')
            out += '"';
        out += text[i];
    }
    out += '"';
}

CsvReader::CsvReader(const char* begin, const char* end) : m_begin(begin), m_p(begin), m_end(end) {}

CsvReader::Step CsvReader::fail(const QString& error, int line)
{
    m_error = error;
    m_recordLine = line;
    return Step::Failed;
}

CsvReader::Step CsvReader::next(std::vector<CsvField>* fields)
{
    fields->clear();
    // Lines with nothing on them.
    while (m_p < m_end && (*m_p == '\r' || *m_p == '\n')) {
        if (*m_p == '\r' && m_p + 1 < m_end && m_p[1] == '\n')
            ++m_p;
        ++m_p;
        ++m_line;
    }
    if (m_p == m_end)
        return Step::End;
    m_recordLine = m_line;
    for (;;) {
        CsvField field;
        if (m_p < m_end && *m_p == '"') {
            const int openedOn = m_line;
            field.quoted = true;
            field.data = ++m_p;
            for (;;) {
                if (m_p == m_end)
                    return fail(QStringLiteral("引用符 \" が閉じられていません"), openedOn);
                const char c = *m_p;
                if (c == '"') {
                    if (m_p + 1 < m_end && m_p[1] == '"') {
                        field.doubledQuotes = true;
                        m_p += 2;
                        continue;
                    }
                    break;
                }
                if (c == '\n' || (c == '\r' && !(m_p + 1 < m_end && m_p[1] == '\n')))
                    ++m_line;
                ++m_p;
            }
            field.size = static_cast<size_t>(m_p - field.data);
            ++m_p; // the closing quote
            if (m_p < m_end && *m_p != ',' && *m_p != '\r' && *m_p != '\n')
                return fail(QStringLiteral("閉じた引用符 \" の後に文字があります"), m_line);
        } else {
            field.data = m_p;
            while (m_p < m_end) {
                const char c = *m_p;
                if (c == ',' || c == '\r' || c == '\n')
                    break;
                ++m_p;
            }
            field.size = static_cast<size_t>(m_p - field.data);
        }
        fields->push_back(field);
        if (m_p == m_end)
            return Step::Record;
        if (*m_p == ',') {
            ++m_p;
            continue;
        }
        if (*m_p == '\r' && m_p + 1 < m_end && m_p[1] == '\n')
            ++m_p;
        ++m_p;
        ++m_line;
        return Step::Record;
    }
}

std::string_view fieldText(const CsvField& field, std::string& scratch)
{
    if (!field.doubledQuotes)
        return {field.data, field.size};
    scratch.clear();
    scratch.reserve(field.size);
    for (size_t i = 0; i < field.size; ++i) {
        scratch += field.data[i];
        if (field.data[i] == '"')
            ++i; // the second quote of a pair
    }
    return scratch;
}

qsizetype firstInvalidUtf8(const char* data, qsizetype size)
{
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    qsizetype i = 0;
    while (i < size) {
        // Eight ASCII bytes without a NUL at a time.
        if (i + 8 <= size) {
            quint64 word;
            std::memcpy(&word, s + i, 8);
            constexpr quint64 kHigh = 0x8080808080808080ULL;
            constexpr quint64 kOnes = 0x0101010101010101ULL;
            if ((word & kHigh) == 0 && ((word - kOnes) & ~word & kHigh) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = s[i];
        if (c == 0)
            return i;
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned int lowest = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            lowest = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            lowest = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            lowest = 0x10000;
        } else {
            return i;
        }
        if (i + length > size)
            return i;
        unsigned int code = c & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return i;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return i;
        i += length;
    }
    return -1;
}

namespace {

int lineOf(const char* data, qsizetype offset)
{
    int line = 1;
    for (qsizetype i = 0; i < offset; ++i) {
        if (data[i] == '\n')
            ++line;
    }
    return line;
}

DecodedCsv undecodable(const QString& encoding, int line)
{
    DecodedCsv result;
    result.encoding = encoding;
    result.errorLine = line;
    result.error = QStringLiteral("%1 として読めない文字があります").arg(encoding);
    return result;
}

DecodedCsv fromUtf16(const QByteArray& bytes, bool bigEndian)
{
    const QString encoding = QStringLiteral("UTF-16");
    const qsizetype units = (bytes.size() - 2) / 2;
    QString text(units, Qt::Uninitialized);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData()) + 2;
    for (qsizetype i = 0; i < units; ++i)
        text[i] = QChar(bigEndian ? char16_t((s[2 * i] << 8) | s[2 * i + 1])
                                  : char16_t((s[2 * i + 1] << 8) | s[2 * i]));
    if (bytes.size() % 2 != 0) // half a character at the end, on the last line
        return undecodable(encoding, static_cast<int>(text.count(u'\n')) + 1);
    int line = 1;
    for (qsizetype i = 0; i < units; ++i) {
        const QChar c = text.at(i);
        const bool pairedHigh =
            c.isHighSurrogate() && i + 1 < units && text.at(i + 1).isLowSurrogate();
        if (c.isNull() || (c.isSurrogate() && !pairedHigh))
            return undecodable(encoding, line);
        if (pairedHigh)
            ++i;
        else if (c == u'\n')
            ++line;
    }
    DecodedCsv result;
    result.encoding = encoding;
    result.utf8 = text.toUtf8();
    return result;
}

DecodedCsv fromCp932(const QByteArray& bytes)
{
    const QString encoding = QStringLiteral("Shift_JIS (CP932)");
    qsizetype failedAt = 0;
    std::optional<QByteArray> out = cp932ToUtf8(bytes, &failedAt);
    if (!out)
        return undecodable(encoding, lineOf(bytes.constData(), failedAt));
    if (const qsizetype nul = out->indexOf('\0'); nul >= 0)
        return undecodable(encoding, lineOf(out->constData(), nul));
    DecodedCsv result;
    result.encoding = encoding;
    result.utf8 = std::move(*out);
    return result;
}

} // namespace

DecodedCsv decodeCsv(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
        const QString encoding = QStringLiteral("UTF-8");
        if (const qsizetype bad = firstInvalidUtf8(bytes.constData(), bytes.size()); bad >= 0)
            return undecodable(encoding, lineOf(bytes.constData(), bad));
        DecodedCsv result;
        result.encoding = encoding;
        result.utf8 = std::move(bytes);
        return result;
    }
    if (bytes.startsWith("\xFF\xFE"))
        return fromUtf16(bytes, false);
    if (bytes.startsWith("\xFE\xFF"))
        return fromUtf16(bytes, true);
    if (firstInvalidUtf8(bytes.constData(), bytes.size()) < 0) {
        DecodedCsv result;
        result.encoding = QStringLiteral("UTF-8");
        result.utf8 = std::move(bytes);
        return result;
    }
    return fromCp932(bytes);
}

} // namespace talvane::transfer
