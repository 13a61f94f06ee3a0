// SPDX-License-Identifier: GPL-3.0-or-later
// The program binary holds main() and what the login window needs to paint; the rest of the
// program (password hashing, the main window, printing, charts and the libraries behind them)
// lives in a module of its own, loaded on a worker thread once the login has painted, while the
// user reads it and types. The module finds what it shares with the binary (the form registry,
// the database layer) in the binary, which exports its symbols for it.
#include "access/login_services.h"
#include "app/message_box.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <future>
#include <mutex>

namespace talvane {

namespace {

constexpr QLatin1String kModuleName("talvane-program.so");
constexpr const char* kEntryName = "talvane_login_services";

struct LoadedModule {
    LoginServices* services = nullptr;
    QString problem; // why the module cannot be used
};

// Beside the binary in the build tree; in the package's own library folder when installed.
QString modulePath()
{
    const QDir programFolder =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).dir();
    QString besideProgram = programFolder.filePath(kModuleName);
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    return QDir::cleanPath(
        programFolder.filePath(QStringLiteral(TALVANE_MODULE_DIR "/") + kModuleName));
}

LoadedModule loadModule()
{
    LoadedModule loaded;
    const QString path = modulePath();
    // Everything is bound now, on the worker thread, so that no later call waits for it.
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the only dlopen/dlerror of the program
    void* module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        loaded.problem = QString::fromLocal8Bit(::dlerror()); // NOLINT(concurrency-mt-unsafe)
        return loaded;
    }
    using Entry = LoginServices* (*)();
    // NOLINTNEXTLINE(*-reinterpret-cast): dlsym gives the entry function as a data pointer
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, kEntryName));
    if (!entry) {
        loaded.problem = QString::fromLocal8Bit(::dlerror()); // NOLINT(concurrency-mt-unsafe)
        return loaded;
    }
    loaded.services = entry();
    return loaded;
}

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): the one load of the module
std::once_flag g_started;
std::shared_future<LoadedModule> g_loading;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

} // namespace

void prepareLoginServices()
{
    std::call_once(g_started,
                   [] { g_loading = std::async(std::launch::async, loadModule).share(); });
}

LoginServices& loginServices()
{
    prepareLoginServices();
    const LoadedModule& loaded = g_loading.get();
    if (!loaded.services) {
        // A broken installation: the program cannot go on past its login.
        const QString message =
            QStringLiteral("プログラムの一部を読み込めません。\n%1").arg(loaded.problem);
        static_cast<void>(std::fputs((message + u'\n').toLocal8Bit().constData(), stderr));
        showMessage(nullptr, message, QStringLiteral("Talvane"));
        std::_Exit(EXIT_FAILURE);
    }
    return *loaded.services;
}

} // namespace talvane
