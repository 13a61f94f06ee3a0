// SPDX-License-Identifier: GPL-3.0-or-later
#include "end_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace talvane {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};

// Shared with the signal handler: plain file descriptors and lock-free atomics only.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): a signal handler's state
std::array<int, 2> g_pipe{-1, -1};
std::atomic<int> g_firstSignal{0};
std::atomic<qint64> g_firstAt{0}; // CLOCK_MONOTONIC nanoseconds of the first signal, + 1
std::atomic<qint64> g_patience{0};
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<qint64>::is_always_lock_free,
              "the signal handler may only use lock-free atomics");

qint64 monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now); // async-signal-safe
    return static_cast<qint64>(now.tv_sec) * 1000000000LL + now.tv_nsec + 1;
}

void onSignal(int signal)
{
    const int savedErrno = errno;
    const qint64 now = monotonicNanoseconds();
    qint64 first = 0;
    if (g_firstAt.compare_exchange_strong(first, now)) {
        int none = 0;
        g_firstSignal.compare_exchange_strong(none, signal);
    } else if (now - first >= g_patience.load()) {
        // The end has been under way for too long: the default action ends the process as soon
        // as this handler returns (the signal is blocked until then).
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
        static_cast<void>(raise(signal)); // nothing is left to do when it fails
        errno = savedErrno;
        return;
    }
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a wake-up for the window thread: nothing is lost.
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

bool EndSignals::install(std::function<void(int signal)> onEnd, std::chrono::milliseconds patience,
                         QString* error)
{
    if (g_pipe[0] >= 0)
        return true;
    if (pipe2(g_pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error)
            *error = QStringLiteral("終了の合図を受け取る準備ができません。\n詳細: %1")
                         .arg(qt_error_string(errno));
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    g_patience = std::chrono::duration_cast<std::chrono::nanoseconds>(patience).count();

    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler = std::move(onEnd)] {
        std::array<unsigned char, 64> bytes{};
        while (read(g_pipe[0], bytes.data(), bytes.size()) > 0) {
        }
        static bool told = false;
        if (told)
            return;
        told = true;
        handler(g_firstSignal.load());
    });

    for (int signal : kSignals) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        for (int other : kSignals)
            sigaddset(&action.sa_mask, other); // one handler at a time decides
        action.sa_flags = SA_RESTART;          // reads and writes go on after the handler
        if (sigaction(signal, &action, nullptr) != 0) {
            if (error)
                *error = QStringLiteral("終了の合図を受け取る準備ができません。\n詳細: %1")
                             .arg(qt_error_string(errno));
            return false;
        }
    }
    return true;
}

int EndSignals::received()
{
    return g_firstSignal.load();
}

void EndSignals::endAsSignalled()
{
    const int signal = received();
    if (signal == 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    static_cast<void>(raise(signal)); // when it fails, the program returns its status
}

} // namespace talvane
