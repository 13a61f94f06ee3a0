// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvane::transfer {

// CSV as RFC 4180 has it: fields separated by commas, records by line ends (CRLF written; CRLF,
// LF or CR read), a field holding a comma, a quote or a line end enclosed in double quotes, with
// quotes inside doubled. A stored empty text is written as "" and a missing value (NULL) as
// nothing, so that both come back as they were.

// Appends one field to `out`; `text` nullptr for a missing value.
void appendCsvField(std::string& out, const char* text, size_t size);

// Appends one value of a record like appendCsvField, with an apostrophe in front of a value that a
// spreadsheet would run as a formula: one that begins with "=", "+", "-", "@", a tab or a carriage
// return, unless it is a number ("-1.5", "+3") or a mark made of signs only ("+", "-", "++").
// A value that begins with an apostrophe itself gets one more, so that removing the first
// apostrophe of every field when reading (csvValue()) gives back every value exactly.
void appendCsvValue(std::string& out, const char* text, size_t size);

// Whether appendCsvValue() puts an apostrophe in front of `text`.
bool needsTextMark(std::string_view text);

// A value read from a record: the field without the apostrophe that appendCsvValue() adds.
inline std::string_view csvValue(std::string_view field)
{
    if (field.starts_with('\''))
        field.remove_prefix(1);
    return field;
}

// Where a CsvReader gets its text from: UTF-8 in pieces of any size.
class CsvTextSource {
public:
    CsvTextSource() = default;
    virtual ~CsvTextSource() = default;
    CsvTextSource(const CsvTextSource&) = delete;
    CsvTextSource& operator=(const CsvTextSource&) = delete;
    CsvTextSource(CsvTextSource&&) = delete;
    CsvTextSource& operator=(CsvTextSource&&) = delete;
    enum class Result { More, End, Failed };
    // Appends at least one byte of the text to `out` (More), or tells that the text has ended or
    // cannot be read any further (error()).
    virtual Result read(std::string& out) = 0;
    virtual QString error() const = 0;
};

struct CsvField {
    std::string_view text; // without the enclosing quotes, doubled quotes made single
    bool quoted = false;
};

// Reads records from a CsvTextSource, holding one record at a time. Lines with nothing on them are
// skipped (a file's last line end, lines left empty by hand). A record keeps at most `maxFields`
// fields (the ones after them are only counted), each of at most `maxFieldBytes` bytes: a longer
// field stops the reading, so that no line of the file, however long, is held whole.
class CsvReader {
public:
    CsvReader(CsvTextSource& source, size_t maxFields, size_t maxFieldBytes);

    enum class Step { Record, End, Failed };
    Step next();

    // The number of fields of the last record, also those not kept.
    size_t fieldCount() const { return m_count; }
    // Field `index` of the last record, index < min(fieldCount(), maxFields). Its text stays until
    // the next call of next().
    const CsvField& field(size_t index) const { return m_slots[index].field; }

    // The line (counted from 1) on which the last record began, or on which the failure stands.
    int line() const { return m_recordLine; }
    // What is wrong, when next() failed.
    QString error() const { return m_error; }
    // When next() failed on a field longer than maxFieldBytes: its index (its first maxFieldBytes
    // bytes are in field()); -1 otherwise.
    int overlongField() const { return m_overlong; }

private:
    // Where the text of a field is kept while the record is read: in the buffer, as long as the
    // field is one piece of it (most are), else copied.
    struct Slot {
        CsvField field;
        size_t start = 0;
        size_t size = 0;
        bool copied = false;
        std::string copy;
    };

    Step fail(const QString& error, int line);
    // The record ends with the text (`atEnd`), or with a field too long to keep.
    Step endOfText(Step atEnd);
    Step tooLong();
    // Reads the field that starts at m_pos, quoted (from its opening quote) or plain, up to the
    // separator or line end after it. A step when the record ends there instead: the text ended
    // or the field is at fault.
    std::optional<Step> readQuoted();
    std::optional<Step> readPlain();
    // Makes sure a byte is there to look at; false at the end of the text or on a failure
    // (m_sourceFailed).
    bool more() { return m_pos < m_buffer.size() || refill(); }
    bool refill();
    void countLineEnd(char c);
    // Appends the buffer's bytes [start, start + size) or a quote to the current field; false
    // when that makes it too long.
    bool append(size_t start, size_t size)
    {
        if (!m_current)
            return true;
        Slot& slot = *m_current;
        // Most fields are one piece of the buffer.
        if (!slot.copied && slot.size + size <= m_maxFieldBytes &&
            (slot.size == 0 || slot.start + slot.size == start)) {
            if (slot.size == 0)
                slot.start = start;
            slot.size += size;
            return true;
        }
        return appendCopied(start, size);
    }
    bool appendCopied(size_t start, size_t size);
    bool appendQuote();
    // Sets the text of the field just read.
    void finishField()
    {
        if (!m_current)
            return;
        Slot& slot = *m_current;
        slot.field.text = slot.copied ? std::string_view{slot.copy}
                                      : std::string_view(m_buffer.data() + slot.start, slot.size);
    }

    CsvTextSource& m_source;
    const size_t m_maxFields;
    const size_t m_maxFieldBytes;
    std::string m_buffer;
    size_t m_pos = 0;
    bool m_sourceEnded = false;
    bool m_sourceFailed = false;
    int m_line = 1;
    bool m_afterCr = false; // the last line end read was a CR: an LF right after it is part of it
    int m_recordLine = 1;
    std::vector<Slot> m_slots;
    size_t m_count = 0;
    Slot* m_current = nullptr; // of the field being read, when it is kept
    int m_overlong = -1;
    QString m_error;
};

// Offset of the first byte that is not part of valid UTF-8 (or is NUL); -1 when all are valid.
qsizetype firstInvalidUtf8(const char* data, qsizetype size);

} // namespace talvane::transfer
