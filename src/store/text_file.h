// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace talvane {

// Text files that come from elsewhere ("bl.dat", "talvane.ini"): only regular files are opened,
// and the encoding is decided per file.

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Cp932 };

// Converts bytes of code page 932 to UTF-8; nothing when they are not code page 932, and then
// `failedAt` (when given) gets the offset of the first byte that is not.
std::optional<QByteArray> cp932ToUtf8(const QByteArray& bytes, qsizetype* failedAt = nullptr);

// Decodes a whole file's bytes: a byte-order mark decides (UTF-8, UTF-16 LE or BE); otherwise
// bytes that are valid UTF-8 are UTF-8; otherwise they are code page 932, the encoding of
// Japanese Windows desktops, decoded by iconv. Empty when the bytes are none of these.
std::optional<QString> decodeText(const QByteArray& bytes, TextEncoding* encoding = nullptr);

// Why `path` may not be opened for reading: a named pipe, socket, device or folder (also through
// a link) would block or make no sense as a text file. Empty when it is a regular file or does not
// exist (opening then reports the missing file). Never opens anything.
QString notRegularFileReason(const QString& path);

struct FileBytes {
    enum class Status { Ok, Missing, Refused };
    Status status = Status::Missing;
    QByteArray data;
    bool truncated = false; // the file holds more than was read
    QString error;          // for the user, when status is Refused
};

// Reads at most `maxBytes` of a regular file. Pipes, sockets, devices and folders (also behind a
// link) are refused before any blocking open.
FileBytes readRegularFile(const QString& path, qint64 maxBytes);

// Opens a regular file for reading, refusing pipes, sockets, devices and folders (also behind a
// link) before any blocking open. Returns the descriptor, which the caller closes, or -1 with
// `status` Missing, or Refused and `error` for the user.
int openRegularFile(const QString& path, FileBytes::Status* status, QString* error);

struct TextFile {
    enum class Status { Ok, Missing, Refused };
    Status status = Status::Missing;
    QString text;
    QString error;          // for the user, when status is Refused
    bool truncated = false; // the file was longer than the limit: text ends at the last whole line
    TextEncoding encoding = TextEncoding::Utf8;
};

// Reads at most `maxBytes` of a regular file and decodes it. Pipes, sockets and devices are
// refused before any blocking open.
TextFile readTextFile(const QString& path, qint64 maxBytes);

} // namespace talvane
