// SPDX-License-Identifier: GPL-3.0-or-later
// The floor for start-up: the least a Qt program does to put one window on screen. It prints
// "painted" once its window has been painted and ends. With the argument "text" the window
// shows one line of Japanese text, which makes Qt start its font system as any real window must;
// with "stay" it does not end, so that its pixels can be seen arriving on the X server.

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            std::printf("painted\n");
            std::fflush(stdout);
            ::_exit(0);
        }
        return false;
    }
};
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel window(app.arguments().contains(QStringLiteral("text"))
                      ? QStringLiteral("ﾊﾟｽﾜｰﾄﾞ入力して下さい")
                      : QString());
    window.setWindowTitle(QStringLiteral("Talvane"));
    window.setFont(QFont(QStringLiteral("IPAPGothic"), 9)); // the program's window font
    window.resize(446, 235);
    FirstPaint filter;
    if (!app.arguments().contains(QStringLiteral("stay")))
        window.installEventFilter(&filter);
    window.show();
    return QApplication::exec();
}
