#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace talvane::transfer {

// CSV as RFC 4180 has it: fields separated by commas, records by line ends (CRLF written; CRLF,
// LF or CR read), a field holding a comma, a quote or a line end enclosed in double quotes, with
// quotes inside doubled. A stored empty text is written as "" and a missing value (NULL) as
// nothing, so that both come back as they were.

// Appends one field to `out`; `text` nullptr for a missing value.
void appendCsvField(std::string& out, const char* text, size_t size);

struct CsvField {
    const char* data = nullptr; // inside the buffer; for a quoted field, between the quotes
    size_t size = 0;
    bool quoted = false;
    bool doubledQuotes = false; // holds "" that stands for one quote
};

// Reads records from UTF-8 text. Lines with nothing on them are skipped (a file's last line end,
// lines left empty by hand).
class CsvReader {
public:
    CsvReader(const char* begin, const char* end);

    enum class Step { Record, End, Failed };
    Step next(std::vector<CsvField>* fields);

    // The line (counted from 1) on which the last record, or the failure, began.
    int line() const { return m_recordLine; }
    // What is wrong, when next() failed.
    QString error() const { return m_error; }
    // Bytes read so far.
    qsizetype offset() const { return m_p - m_begin; }

private:
    Step fail(const QString& error, int line);

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    int m_line = 1;
    int m_recordLine = 1;
    QString m_error;
};

// The text of a field: the bytes themselves, or with doubled quotes made single in `scratch`.
// The result stays valid until `scratch` changes.
std::string_view fieldText(const CsvField& field, std::string& scratch);

// The bytes of a CSV file as UTF-8, decided like every text file from elsewhere: a byte-order
// mark (UTF-8, UTF-16 LE or BE), else valid UTF-8, else code page 932. Bytes that are not text
// in the decided encoding (or a NUL) fail, with the line on which they stand.
struct DecodedCsv {
    QByteArray utf8;  // without a byte-order mark
    QString encoding; // for messages: "UTF-8", "UTF-16", "Shift_JIS (CP932)"
    QString error;    // empty on success
    int errorLine = 0;
};
DecodedCsv decodeCsv(QByteArray bytes);

// Offset of the first byte that is not part of valid UTF-8 (or is NUL); -1 when all are valid.
qsizetype firstInvalidUtf8(const char* data, qsizetype size);

} // namespace talvane::transfer
