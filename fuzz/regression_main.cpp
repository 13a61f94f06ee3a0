// Runs a fuzz target once on each file given (the kept regression inputs), without libFuzzer.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char* argv[])
{
    int runs = 0;
    for (int i = 1; i < argc; ++i) {
        const QFileInfo path(QString::fromLocal8Bit(argv[i]));
        const QFileInfoList files =
            path.isDir() ? QDir(path.filePath()).entryInfoList(QDir::Files) : QFileInfoList{path};
        for (const QFileInfo& file : files) {
            QFile input(file.filePath());
            if (!input.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = input.readAll();
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                   static_cast<size_t>(bytes.size()));
            ++runs;
        }
    }
    std::printf("%d inputs run\n", runs);
    return 0;
}
