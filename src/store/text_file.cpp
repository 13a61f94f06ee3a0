// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_file.h"

#include "durable_files.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvane {

namespace {

QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("名前付きパイプ");
    if (S_ISSOCK(mode))
        return QStringLiteral("ソケット");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("デバイス");
    if (S_ISDIR(mode))
        return QStringLiteral("フォルダ");
    return QStringLiteral("特殊なファイル");
}

QString refusal(mode_t mode)
{
    return QStringLiteral("通常のファイルではないため開きません（%1）").arg(kindOf(mode));
}

std::optional<QString> decodeWith(QStringDecoder::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QByteArray> cp932ToUtf8(const QByteArray& bytes, qsizetype* failedAt)
{
    iconv_t cd = ::iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) { // NOLINT(*-reinterpret-cast): iconv's failure value
        if (failedAt)
            *failedAt = 0;
        return std::nullopt;
    }
    // A character of code page 932 is one or two bytes and becomes at most three bytes of UTF-8
    // (a half-width kana: one byte becomes three).
    QByteArray out(bytes.size() * 3 + 4, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData()); // NOLINT(*-const-cast): iconv takes char**
    auto inLeft = static_cast<size_t>(bytes.size());
    char* to = out.data();
    auto outLeft = static_cast<size_t>(out.size());
    const size_t rc = ::iconv(cd, &in, &inLeft, &to, &outLeft);
    ::iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || inLeft != 0) {
        if (failedAt)
            *failedAt = in - bytes.constData();
        return std::nullopt;
    }
    out.truncate(to - out.constData());
    return out;
}

std::optional<QString> decodeText(const QByteArray& bytes, TextEncoding* encoding)
{
    auto set = [encoding](TextEncoding e) {
        if (encoding)
            *encoding = e;
    };
    const QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) {
        set(TextEncoding::Utf8);
        return decodeWith(QStringDecoder::Utf8, view.sliced(3));
    }
    if (view.startsWith("\xFF\xFE")) {
        set(TextEncoding::Utf16LE);
        return decodeWith(QStringDecoder::Utf16LE, view.sliced(2));
    }
    if (view.startsWith("\xFE\xFF")) {
        set(TextEncoding::Utf16BE);
        return decodeWith(QStringDecoder::Utf16BE, view.sliced(2));
    }
    if (auto text = decodeWith(QStringDecoder::Utf8, view)) {
        set(TextEncoding::Utf8);
        return text;
    }
    set(TextEncoding::Cp932);
    const std::optional<QByteArray> utf8 = cp932ToUtf8(bytes);
    if (!utf8)
        return std::nullopt;
    return QString::fromUtf8(*utf8);
}

QString notRegularFileReason(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return S_ISREG(info.st_mode) ? QString() : refusal(info.st_mode);
}

int openRegularFile(const QString& path, FileBytes::Status* status, QString* error)
{
    if (const QString reason = notRegularFileReason(path); !reason.isEmpty()) {
        *status = FileBytes::Status::Refused;
        *error = reason;
        return -1;
    }
    // O_NONBLOCK: should the name have been swapped for a pipe since the check, the open
    // returns at once and fstat below refuses it.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            *status = FileBytes::Status::Missing;
        } else {
            *status = FileBytes::Status::Refused;
            *error = QStringLiteral("ファイルを読み取れません（%1）").arg(systemError(errno));
        }
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *status = FileBytes::Status::Refused;
        *error = refusal(info.st_mode);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *status = FileBytes::Status::Ok;
    return fd;
}

FileBytes readRegularFile(const QString& path, qint64 maxBytes)
{
    FileBytes result;
    const int fd = openRegularFile(path, &result.status, &result.error);
    if (fd < 0)
        return result;
    QByteArray& data = result.data;
    data.resize(maxBytes + 1);
    qint64 got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, static_cast<size_t>(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            result.status = FileBytes::Status::Refused;
            result.error = QStringLiteral("ファイルを読み取れません（%1）").arg(systemError(errno));
            result.data.clear();
            return result;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    result.truncated = got > maxBytes;
    data.truncate(std::min(got, maxBytes));
    result.status = FileBytes::Status::Ok;
    return result;
}

TextFile readTextFile(const QString& path, qint64 maxBytes)
{
    TextFile result;
    FileBytes file = readRegularFile(path, maxBytes);
    result.error = file.error;
    if (file.status != FileBytes::Status::Ok) {
        result.status = file.status == FileBytes::Status::Missing ? TextFile::Status::Missing
                                                                  : TextFile::Status::Refused;
        return result;
    }
    QByteArray& data = file.data;
    if (file.truncated) {
        result.truncated = true;
        // End at the last whole line, so that no item and no character is cut in two. In UTF-16
        // a line end is LF followed (LE) or preceded (BE) by a zero byte.
        const bool le = data.startsWith("\xFF\xFE");
        const bool be = data.startsWith("\xFE\xFF");
        qsizetype cut = -1;
        for (qsizetype i = data.size() - 1; i >= 0 && cut < 0; --i) {
            if (data[i] != '\n')
                continue;
            const bool lineEnd = le   ? i % 2 == 0 && i + 1 < data.size() && data[i + 1] == '\0'
                                 : be ? i % 2 == 1 && data[i - 1] == '\0'
                                      : true;
            if (lineEnd)
                cut = le ? i + 2 : i + 1;
        }
        if (cut > 0)
            data.truncate(cut);
        else if (le || be)
            data.truncate(data.size() & ~qsizetype{1});
    }
    auto text = decodeText(data, &result.encoding);
    // A cut file without any line end may end inside a character: drop its last bytes.
    for (int drop = 1; !text && result.truncated && drop <= 3 && drop < data.size(); ++drop)
        text = decodeText(data.chopped(drop), &result.encoding);
    if (!text) {
        result.status = TextFile::Status::Refused;
        result.error = QStringLiteral("文字コードを判別できないため読み取れません");
        return result;
    }
    result.status = TextFile::Status::Ok;
    result.text = *text;
    return result;
}

} // namespace talvane
