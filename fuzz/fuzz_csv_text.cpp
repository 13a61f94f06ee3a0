// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the CSV import's reading of a file: the bytes decoded to UTF-8 (byte-order mark,
// UTF-8, code page 932 or UTF-16) and split into records with the import's limits. The records
// must not depend on how the text arrives: read again from the decoded text handed out in small
// pieces, they are the same.

#include "memory_file.h"

#include "transfer/csv_file_text.h"
#include "transfer/csv_text.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using talvane::transfer::CsvReader;
using talvane::transfer::CsvTextSource;

namespace {

// As the import reads: the date, the 62 analytes and one more to tell a column named twice, each
// field up to three bytes for each of 100 characters, and one byte to tell a longer one.
constexpr size_t kFields = 64;
constexpr size_t kFieldBytes = 301;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Hands out a text `piece` bytes at a time.
class Pieces : public CsvTextSource {
public:
    Pieces(const std::string& text, size_t piece) : m_text(text), m_piece(piece) {}
    Result read(std::string& out) override
    {
        if (m_pos >= m_text.size())
            return Result::End;
        const size_t n = std::min(m_piece, m_text.size() - m_pos);
        out.append(m_text, m_pos, n);
        m_pos += n;
        return Result::More;
    }
    QString error() const override { return {}; }

private:
    const std::string& m_text;
    size_t m_piece;
    size_t m_pos = 0;
};

struct Reading {
    std::vector<std::string> records; // each record's kept fields, quoted or not, joined
    CsvReader::Step last = CsvReader::Step::End;
    int line = 0;
    int overlong = -1;
};

void checkField(const talvane::transfer::CsvField& field)
{
    check(field.text.size() <= kFieldBytes);
    check(talvane::transfer::firstInvalidUtf8(field.text.data(),
                                              static_cast<qsizetype>(field.text.size())) < 0);
    if (!field.quoted)
        check(field.text.find_first_of(",\r\n") == std::string_view::npos);
}

Reading readAll(CsvTextSource& source)
{
    CsvReader reader(source, kFields, kFieldBytes);
    Reading reading;
    int line = 1;
    while ((reading.last = reader.next()) == CsvReader::Step::Record) {
        check(reader.fieldCount() >= 1 && reader.line() >= line);
        line = reader.line();
        std::string record = std::to_string(line) + ':';
        for (size_t i = 0; i < std::min(reader.fieldCount(), kFields); ++i) {
            checkField(reader.field(i));
            record += reader.field(i).quoted ? "q" : "u";
            record += reader.field(i).text;
            record += '\x1f';
        }
        reading.records.push_back(record);
    }
    reading.line = reader.line();
    reading.overlong = reader.overlongField();
    if (reading.last == CsvReader::Step::Failed)
        check(!reader.error().isEmpty() && reader.line() >= line);
    return reading;
}

// The whole text the file gives; `failed` when it stopped on bytes that are no text.
std::string decodedText(int fd, bool* failed)
{
    talvane::transfer::CsvFileText text(fd);
    std::string out;
    CsvTextSource::Result result = CsvTextSource::Result::More;
    while ((result = text.read(out)) == CsvTextSource::Result::More) {
    }
    *failed = result == CsvTextSource::Result::Failed;
    check(!*failed || !text.error().isEmpty());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static talvane::fuzz::MemoryFile file;
    file.write(data, size);
    bool failed = false;
    const std::string text = decodedText(file.fd(), &failed);
    // UTF-8 without NUL, and no byte-order mark left anywhere.
    check(talvane::transfer::firstInvalidUtf8(text.data(), static_cast<qsizetype>(text.size())) <
          0);
    check(text.find("\xEF\xBB\xBF") == std::string::npos);

    talvane::transfer::CsvFileText fileText(file.fd());
    const Reading fromFile = readAll(fileText);
    Pieces pieces(text, size > 0 ? data[0] % 7 + 1 : 1);
    const Reading fromPieces = readAll(pieces);
    if (failed) {
        // The records before the bytes that are no text are read; then the reading fails.
        check(fromFile.last == CsvReader::Step::Failed);
        check(fromFile.records.size() <= fromPieces.records.size());
        for (size_t i = 0; i + 1 < fromFile.records.size(); ++i)
            check(fromFile.records[i] == fromPieces.records[i]);
        return 0;
    }
    check(fromFile.records == fromPieces.records);
    check(fromFile.last == fromPieces.last && fromFile.line == fromPieces.line &&
          fromFile.overlong == fromPieces.overlong);
    return 0;
}
