// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for the program while its end hangs: installs the end signals with the patience given
// in milliseconds and says "ready"; the end handler says "ending <signal>" and never returns to
// the event loop (a write that hangs), answering "alive" to every line on standard input.

#include "app/end_signals.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int patience = argc > 1 ? std::atoi(argv[1]) : 0;
    QString error;
    const bool installed = talvane::EndSignals::install(
        [](int signal) {
            std::printf("ending %d\n", signal);
            std::fflush(stdout);
            char line[64];
            while (std::fgets(line, sizeof line, stdin)) {
                std::puts("alive");
                std::fflush(stdout);
            }
            std::exit(0);
        },
        std::chrono::milliseconds(patience), &error);
    if (!installed) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 2;
    }
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
