#include "fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace talvane {

QString uiFontFamily()
{
    static const QString family = [] {
        const QStringList candidates{QStringLiteral("ＭＳ Ｐゴシック"),
                                     QStringLiteral("Noto Sans CJK JP"),
                                     QStringLiteral("Noto Sans JP"), QStringLiteral("IPAPGothic"),
                                     QStringLiteral("VL PGothic")};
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
