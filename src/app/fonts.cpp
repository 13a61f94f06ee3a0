// SPDX-License-Identifier: GPL-3.0-or-later
#include "fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace talvane {

QString uiFontFamily()
{
    static const QString family = [] {
        // IPAPGothic has the metrics of the design's font, so texts fill their boxes as
        // designed; Noto Sans CJK JP is wider and taller but always installed with the program.
        const QStringList candidates{QStringLiteral("ＭＳ Ｐゴシック"),
                                     QStringLiteral("IPAPGothic"),
                                     QStringLiteral("Noto Sans CJK JP"),
                                     QStringLiteral("Noto Sans JP"), QStringLiteral("VL PGothic")};
        const QStringList installed = QFontDatabase::families();
        for (const QString& name : candidates) {
            if (installed.contains(name))
                return name;
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QFont uiFont(double pointSize, bool bold)
{
    QFont font(uiFontFamily());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace talvane
