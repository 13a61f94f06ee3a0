// SPDX-License-Identifier: GPL-3.0-or-later
#include "csv_text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace talvane::transfer {

// Writes one CSV field: a null text writes nothing and an empty one writes two quotes. A text
// holding a comma, quote, CR or LF is put in quotes with each inner quote doubled, so a"b becomes
// "a""b"; any other text is appended as it is.
void appendCsvField(std::string& out, const char* text, size_t size)
{
    if (!text)
        return;
    if (size == 0) {
        out += "\"\"";
        return;
    }
    bool needsQuotes = false;
    // The scan stops at the first byte that forces quotes.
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

// Whether a value would be read by a spreadsheet as a formula and so needs a leading apostrophe. A
// value that already starts with an apostrophe is marked as well, so removing one mark on import
// leaves the value's own apostrophe.
bool needsTextMark(std::string_view text)
{
    if (text.empty())
        return false;
    switch (text.front()) {
    case '\'':
    case '=':
    case '@':
    case '\t':
    case '\r':
        return true;
    case '+':
    case '-':
        break;
    default:
        return false;
    }
    // Numbers ("-1.5", "+3", "-1,200") and marks of signs only ("+", "-", "++") are no formulas:
    // spreadsheets show them as they are, and an apostrophe would only be in the way.
    const std::string_view rest = text.substr(1);
    // Only signs, or nothing after the first sign: "+" leaves an empty rest, which this test also
    // takes as signs only.
    if (rest.find_first_not_of("+-") == std::string_view::npos)
        return false;
    // Traced: "-1,200" has rest "1,200", which holds only digits, dots and commas and at least one
    // digit, so no mark. "-." has no digit, and "+-1" holds a '-', so both are marked.
    const bool number = rest.find_first_not_of("0123456789.,") == std::string_view::npos &&
                        rest.find_first_of("0123456789") != std::string_view::npos;
    return !number;
}

// Puts an apostrophe before a value that needsTextMark() picks, then quotes it as appendCsvField()
// would. For example, =a,b is written as "'=a,b".
void appendCsvValue(std::string& out, const char* text, size_t size)
{
    if (!text || !needsTextMark(std::string_view(text, size))) {
        appendCsvField(out, text, size);
        return;
    }
    std::string marked;
    marked.reserve(size + 1);
    marked += '\'';
    marked.append(text, size);
    appendCsvField(out, marked.data(), marked.size());
}

namespace {

// The bytes that end a field that is not in quotes.
constexpr std::array<bool, 256> kEndsField = [] {
    // The table is indexed by the byte as unsigned char. A quote is not in it, so a quote inside
    // an unquoted field stays part of the text.
    std::array<bool, 256> ends{};
    ends[','] = ends['\r'] = ends['\n'] = true;
    return ends;
}();

} // namespace

// One slot per allowed field is made up front. Fields past maxFields are counted but not kept.
CsvReader::CsvReader(CsvTextSource& source, size_t maxFields, size_t maxFieldBytes)
    : m_source(source), m_maxFields(maxFields), m_maxFieldBytes(maxFieldBytes), m_slots(maxFields)
{
}

CsvReader::Step CsvReader::fail(const QString& error, int line)
{
    m_error = error;
    m_recordLine = line;
    return Step::Failed;
}

// Before the buffer is cleared, each kept field of the current record that still points into it is
// copied into its own string, so its text stays valid. A read that brings no bytes also gives
// false.
bool CsvReader::refill()
{
    if (m_sourceEnded || m_sourceFailed)
        return false;
    // The fields of the record being read that are still in the buffer are copied out of it.
    for (size_t i = 0; i < std::min(m_count, m_maxFields); ++i) {
        Slot& slot = m_slots[i];
        if (!slot.copied) {
            slot.copy.assign(m_buffer, slot.start, slot.size);
            slot.copied = true;
            slot.field.text = slot.copy;
        }
    }
    m_buffer.clear();
    m_pos = 0;
    switch (m_source.read(m_buffer)) {
    case CsvTextSource::Result::More:
        return m_pos < m_buffer.size();
    case CsvTextSource::Result::End:
        m_sourceEnded = true;
        return false;
    case CsvTextSource::Result::Failed:
        m_sourceFailed = true;
        return false;
    }
    return false;
}

// CR, LF and CRLF each count as one line: an LF right after a CR is not counted again, even across
// a refill.
void CsvReader::countLineEnd(char c)
{
    if (c == '\r') {
        ++m_line;
        m_afterCr = true;
    } else if (c == '\n') {
        if (!m_afterCr)
            ++m_line;
        m_afterCr = false;
    } else {
        m_afterCr = false;
    }
}

// While the field is uncopied and the new run directly follows it, only its size grows and nothing
// is copied. The field is capped at m_maxFieldBytes: with a cap of 10, 8 bytes held and a run of
// 5, two bytes are kept and false is returned.
bool CsvReader::appendCopied(size_t start, size_t size)
{
    Slot& slot = *m_current;
    const size_t had = slot.copied ? slot.copy.size() : slot.size;
    const bool fits = had + size <= m_maxFieldBytes;
    if (!fits)
        size = m_maxFieldBytes - had;
    // In a quoted field the slot started at the opening quote, so its first run moves the start
    // past that quote.
    if (!slot.copied && slot.size == 0)
        slot.start = start;
    if (!slot.copied && slot.start + slot.size == start) {
        slot.size += size;
    } else {
        if (!slot.copied) {
            slot.copy.assign(m_buffer, slot.start, slot.size);
            slot.copied = true;
        }
        slot.copy.append(m_buffer, start, size);
    }
    return fits;
}

// Adds the single quote that a doubled quote stands for. The two source bytes do not follow the
// text, so the field must be copied first; a field without a slot keeps nothing.
bool CsvReader::appendQuote()
{
    if (!m_current)
        return true;
    Slot& slot = *m_current;
    if (!slot.copied) {
        slot.copy.assign(m_buffer, slot.start, slot.size);
        slot.copied = true;
    }
    if (slot.copy.size() + 1 > m_maxFieldBytes)
        return false;
    slot.copy += '"';
    return true;
}

// A source failure is reported at the current line. Otherwise the open field is closed and `atEnd`
// is returned: End after blank lines, Record for a last line without a line end.
CsvReader::Step CsvReader::endOfText(Step atEnd)
{
    if (m_sourceFailed)
        return fail(m_source.error(), m_line);
    finishField();
    return atEnd;
}

CsvReader::Step CsvReader::tooLong()
{
    // m_count already includes the field being read, so the index of the overlong field is one
    // less. The error names the record's first line.
    m_overlong = static_cast<int>(m_count) - 1;
    finishField();
    return fail(QStringLiteral("項目が長すぎます。"), m_recordLine);
}

std::optional<CsvReader::Step> CsvReader::readQuoted()
{
    // An unclosed quote is reported at the line where it opened. Line ends inside quotes still
    // count lines while the record goes on.
    const int openedOn = m_line;
    if (m_current)
        m_current->field.quoted = true;
    ++m_pos;
    m_afterCr = false;
    for (;;) {
        if (!more()) {
            return m_sourceFailed
                       ? fail(m_source.error(), m_line)
                       : fail(QStringLiteral("引用符 \" が閉じられていません。"), openedOn);
        }
        // With no quote left in the buffer, the whole rest is taken and reading continues after
        // more text arrives.
        const std::string_view rest = std::string_view{m_buffer}.substr(m_pos);
        const size_t quote = rest.find('"');
        const std::string_view run = rest.substr(0, quote);
        for (const char c : run)
            countLineEnd(c);
        if (!append(m_pos, run.size()))
            return tooLong();
        m_pos += run.size();
        if (quote == std::string_view::npos)
            continue;
        ++m_pos; // the quote: a closing one, or the first of a doubled one
        m_afterCr = false;
        if (!more())
            return endOfText(Step::Record);
        // A quote not followed by another one was the closing quote.
        if (m_buffer[m_pos] != '"')
            break;
        if (!appendQuote())
            return tooLong();
        ++m_pos;
    }
    // Only a comma or line end may follow the closing quote: "ab"c fails here. A nullopt leaves
    // m_pos on that byte for next() to consume.
    const char c = m_buffer[m_pos];
    if (c != ',' && c != '\r' && c != '\n')
        return fail(QStringLiteral("閉じた引用符 \" の後に文字があります。"), m_line);
    return std::nullopt;
}

std::optional<CsvReader::Step> CsvReader::readPlain()
{
    for (;;) {
        const size_t end = m_buffer.size();
        const char* const data = m_buffer.data();
        size_t stop = m_pos;
        while (stop < end && !kEndsField[static_cast<unsigned char>(data[stop])])
            ++stop;
        // m_afterCr is reset only when a byte other than a line end was read.
        if (stop > m_pos)
            m_afterCr = false;
        if (!append(m_pos, stop - m_pos))
            return tooLong();
        m_pos = stop;
        if (stop < end)
            return std::nullopt;
        if (!more())
            return endOfText(Step::Record);
    }
}

// Blank lines give no record. With maxFields 3, the line a,b,c,d gives m_count 4 with slots for a,
// b and c only.
CsvReader::Step CsvReader::next()
{
    if (!m_error.isEmpty())
        return Step::Failed;
    m_count = 0;
    m_current = nullptr;
    m_overlong = -1;
    // Lines with nothing on them.
    for (;;) {
        if (!more())
            return endOfText(Step::End);
        const char c = m_buffer[m_pos];
        if (c != '\r' && c != '\n')
            break;
        countLineEnd(c);
        ++m_pos;
    }
    m_recordLine = m_line;
    for (;;) {
        m_current = m_count < m_maxFields ? &m_slots[m_count] : nullptr;
        if (m_current) {
            m_current->start = m_pos;
            m_current->size = 0;
            m_current->copied = false;
            m_current->field.quoted = false;
        }
        ++m_count;
        // A comma at the very end of the text gives a last, empty field: "a," is a record of two
        // fields.
        if (!more())
            return endOfText(Step::Record);
        const std::optional<Step> ended = m_buffer[m_pos] == '"' ? readQuoted() : readPlain();
        if (ended)
            return *ended;
        finishField();
        // After a CR, an LF that follows is left in the buffer. The next call skips it as a blank
        // line, and m_afterCr keeps it from being counted again.
        const char c = m_buffer[m_pos++];
        if (c == ',') {
            m_afterCr = false;
            continue;
        }
        countLineEnd(c);
        return Step::Record;
    }
}

// Gives the index of the first NUL or of the first byte that does not start a valid UTF-8
// sequence, or -1. Lead bytes C0, C1 and above F4, truncated sequences, overlong forms, surrogates
// and values above 10FFFF are refused. E0 80 80 decodes to 0, which is below 0x800, so it fails at
// the lead byte.
qsizetype firstInvalidUtf8(const char* data, qsizetype size)
{
    const auto s = [data](qsizetype at) { return static_cast<unsigned char>(data[at]); };
    qsizetype i = 0;
    while (i < size) {
        // Eight ASCII bytes without a NUL at a time.
        if (i + 8 <= size) {
            quint64 word = 0;
            std::memcpy(&word, data + i, 8);
            constexpr quint64 kHigh = 0x8080808080808080ULL;
            constexpr quint64 kOnes = 0x0101010101010101ULL;
            // The first test finds no byte with its high bit set. With all bytes below 0x80,
            // subtracting one from each byte sets a high bit only where a byte was zero.
            if ((word & kHigh) == 0 && ((word - kOnes) & ~word & kHigh) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = s(i);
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
        // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three and 0x07 for
        // four.
        unsigned int code = c & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k) {
            if ((s(i + k) & 0xC0) != 0x80)
                return i;
            code = (code << 6) | (s(i + k) & 0x3F);
        }
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return i;
        i += length;
    }
    return -1;
}

} // namespace talvane::transfer
