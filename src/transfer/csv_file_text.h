// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "csv_text.h"

#include <QString>

#include <string>

namespace talvane::transfer {

// The text of a CSV file, read from an open descriptor in pieces and handed out as UTF-8, so that
// a file of any size is read with a small buffer. The encoding is decided like that of every text
// file from elsewhere: a byte-order mark (UTF-8, UTF-16 LE or BE); else, at the first byte that is
// not ASCII (ASCII reads the same in both), UTF-8 when the next 64 KiB from there are valid UTF-8,
// and code page 932 otherwise. Bytes that turn out not to be text in the decided encoding, and NUL
// characters, end the text with an error; everything before them is handed out first, so that the
// reader names the line they stand on. U+FEFF is dropped wherever it stands: a byte-order mark in
// the middle (files joined together) is no part of any value.
class CsvFileText : public CsvTextSource {
public:
    // Reads `fd` from its first byte on (with pread: the descriptor's offset is left alone, and
    // the caller keeps owning it).
    explicit CsvFileText(int fd);
    ~CsvFileText() override;
    CsvFileText(const CsvFileText&) = delete;
    CsvFileText& operator=(const CsvFileText&) = delete;
    CsvFileText(CsvFileText&&) = delete;
    CsvFileText& operator=(CsvFileText&&) = delete;

    Result read(std::string& out) override;
    QString error() const override { return m_error; }

    // For messages: "UTF-8", "UTF-16" or "Shift_JIS (CP932)"; "UTF-8" while only ASCII was read.
    QString encoding() const;
    // Bytes of the file read so far.
    qint64 offset() const { return m_offset; }

    // How much of the file is read at a time.
    static constexpr size_t kChunkBytes = size_t{1} << 20;
    // How far ahead of the first byte that is not ASCII the encoding is decided.
    static constexpr size_t kDecideBytes = 64 * 1024;

private:
    enum class Mode { Start, Undecided, Utf8, Utf16LE, Utf16BE, Cp932 };

    bool fill();
    void decode(std::string& out);
    void decodeUndecided(std::string& out);
    void decodeUtf8(std::string& out);
    void decodeUtf16(std::string& out);
    void decodeCp932(std::string& out);
    void failUndecodable();
    void failNul();

    int m_fd;
    qint64 m_offset = 0;
    std::string m_raw; // bytes read and not decoded yet, from m_rawPos on
    size_t m_rawPos = 0;
    bool m_end = false; // the file has no more bytes
    Mode m_mode = Mode::Start;
    void* m_iconv = nullptr;
    bool m_failed = false; // m_error is set; reported once what came before it is handed out
    QString m_error;
};

} // namespace talvane::transfer
