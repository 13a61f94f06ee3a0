// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the program's icon as PNG files for the desktop, one per size:
//   render_icons <folder> <size>...   ->  <folder>/<size>/org.talvane.Talvane.png

#include "app/icons.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        const QString sub = QString::number(size);
        if (size <= 0 || !folder.mkpath(sub) ||
            !talvane::programIconImage(size).save(
                folder.filePath(sub + QStringLiteral("/org.talvane.Talvane.png")))) {
            std::fprintf(stderr, "cannot write the %s px icon\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
