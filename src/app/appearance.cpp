// SPDX-License-Identifier: GPL-3.0-or-later
#include "appearance.h"

#include "fonts.h"

#include <QApplication>
#include <QLocale>
#include <QProxyStyle>

namespace talvane {

namespace {

// Password boxes show "*" for each typed character, as the program always has.
class ProgramStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void installAppearance()
{
    // The application owns its style; as its child from the start, it is seen to be owned.
    auto* style = new ProgramStyle;
    style->setParent(qApp);
    QApplication::setStyle(style);
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QApplication::setFont(uiFont());
    qApp->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid #a0a0a0; border-radius: 0px; margin-top: 7px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 6px; padding: 0px 2px; }"));
}

} // namespace talvane
