// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/login_window.h"
#include "app/appearance.h"
#include "app/display_loss.h"
#include "app/end_signals.h"
#include "app/form_registry.h"
#include "app/message_box.h"
#include "app/screen_fit.h"
#include "store/durable_files.h"
#include "transfer/backups.h"
#include "transfer/data_actions.h"
#include "transfer/session_backups.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSessionManager>
#include <QTranslator>

#include <cstdio>

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Fontconfig reads the whole system configuration and every font folder before the first window
// can paint; the program's own configuration lists only the fonts its windows use. It lies beside
// the program (build tree) or in its share folder (installed). A configuration chosen by the
// user (FONTCONFIG_FILE) is kept, and so is the system's when the fonts are not where expected.
void usePrivateFontConfiguration()
{
    if (qEnvironmentVariableIsSet("FONTCONFIG_FILE"))
        return;
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (program.isEmpty())
        return;
    const QDir folder = QFileInfo(program).dir();
    const QStringList candidates{folder.filePath(QStringLiteral("talvane-fonts.conf")),
                                 folder.filePath(QStringLiteral("../share/talvane/fonts.conf"))};
    const bool fontsThere =
        QFileInfo::exists(QStringLiteral("/usr/share/fonts/opentype/ipafont-gothic")) ||
        QFileInfo::exists(QStringLiteral("/usr/share/fonts/opentype/noto"));
    for (const QString& candidate : candidates) {
        if (fontsThere && QFileInfo::exists(candidate)) {
            qputenv("FONTCONFIG_FILE", QFile::encodeName(QDir::cleanPath(candidate)));
            return;
        }
    }
}

// Character recognition (Tesseract) runs its work on OpenMP threads that wait for one another
// by spinning: on a machine busy with anything else a page then takes many times as long as on
// one thread (18 s against 2 s measured on two shared cores). OpenMP reads its limit once, when
// its library loads, and Qt Core loads it before main() (through libb2): so the program starts
// itself once more with the limit set, unless one is set already (a limit the user set is kept).
// Costs one more load of the program's libraries, some 20 ms, before the login window.
void limitRecognitionThreads(char** argv)
{
    if (qEnvironmentVariableIsSet("OMP_THREAD_LIMIT"))
        return;
    qputenv("OMP_THREAD_LIMIT", QByteArrayLiteral("1"));
    // Returns only when the program cannot be started again: it then goes on as it is.
    ::execv("/proc/self/exe", argv);
}

// Started from the desktop's launcher ("--user-data"): the records live in the user's data
// folder, $XDG_DATA_HOME/talvane (~/.local/share/talvane), kept readable by its owner only (and
// refused when it is someone else's), with the sample item file copied there once. Started any
// other way, the program keeps its files in the working directory. Returns why the folder cannot be
// used, or nothing.
QString enterUserDataFolder()
{
    const QDir programFolder =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).dir();
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::home().filePath(QStringLiteral(".local/share"));
    const QString folder = QDir(base).filePath(QStringLiteral("talvane"));
    if (!QDir().mkpath(base))
        return QStringLiteral("フォルダ \"%1\" を作成できません").arg(base);
    if (QString problem; !talvane::makePrivateFolder(folder, &problem))
        return problem;
    if (!QDir::setCurrent(folder))
        return QStringLiteral("フォルダ \"%1\" を開けません").arg(folder);
    const QString sample = programFolder.filePath(QStringLiteral("../share/talvane/bl.dat"));
    if (!QFileInfo::exists(QStringLiteral("bl.dat")) && QFileInfo::exists(sample))
        QFile::copy(sample, QStringLiteral("bl.dat"));
    return {};
}

void say(FILE* stream, const QString& text)
{
    // Nothing is left to tell when standard output or error cannot be written.
    static_cast<void>(std::fputs(text.toLocal8Bit().constData(), stream));
    static_cast<void>(std::fputc('\n', stream));
}

const char* const kUsage =
    "使い方: talvane [--user-data] [--backup フォルダ]\n"
    "\n"
    "血液検査の記録を、作業フォルダのデータベースファイル \"blood.mdb\" に保管します。\n"
    "引数なしで起動すると、ログイン画面を表示します。\n"
    "\n"
    "  --user-data        記録を $XDG_DATA_HOME/talvane（~/.local/share/talvane）に置きます\n"
    "  --backup フォルダ  画面を出さずに、検査済みのバックアップを一つフォルダに作成して\n"
    "                     終了します（成功すると終了コード 0、失敗するとメッセージを\n"
    "                     標準エラーに書いて 0 以外）\n"
    "  --help             この説明を表示します\n"
    "  --version          バージョンを表示します\n";

struct Options {
    bool userData = false;
    bool help = false;
    bool version = false;
    bool backup = false;
    QString backupFolder;
    QString problem;
};

// The program's own options; anything else is left to Qt (-platform, -style, ...).
Options readOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--user-data") {
            options.userData = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--backup" || argument.startsWith("--backup=")) {
            options.backup = true;
            if (argument.startsWith("--backup="))
                options.backupFolder = QFile::decodeName(argument.mid(9));
            else if (i + 1 < argc)
                options.backupFolder = QFile::decodeName(argv[++i]);
            if (options.backupFolder.isEmpty())
                options.problem =
                    QStringLiteral("--backup にはバックアップを置くフォルダを指定してください");
        }
    }
    return options;
}

// "talvane --backup DIR": one checked backup of the database, without any window.
int backupWithoutWindows(const Options& options, int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = QFileInfo(options.backupFolder).absoluteFilePath();
    if (options.userData) {
        if (const QString problem = enterUserDataFolder(); !problem.isEmpty()) {
            say(stderr, QStringLiteral("talvane: ") + problem);
            return 1;
        }
    }
    QString file;
    QString error;
    if (talvane::transfer::Backups::make(talvane::transfer::databasePath(), folder,
                                         talvane::transfer::Backups::Kind::Manual, nullptr, &file,
                                         &error) != talvane::transfer::Outcome::Done) {
        say(stderr, QStringLiteral("talvane: ") + error);
        return 1;
    }
    say(stdout, file);
    return 0;
}

// The end of the session, whichever way it comes, done once: the windows still loaded write
// their pending edits (after a normal end none is left), then one automatic backup is made when
// the records changed and the oldest automatic ones are removed. The windows are destroyed too,
// unless the process is ending without returning to its event loop.
enum class Windows { Unload, Stay };
void finishSession(Windows windows)
{
    static bool finished = false;
    if (finished)
        return;
    finished = true;
    if (windows == Windows::Unload)
        talvane::forms().unloadAll();
    else
        talvane::forms().closeAllCursors();
    talvane::transfer::backUpAtEnd();
}

int runWindows(const Options& options, int argc, char** argv)
{
    usePrivateFontConfiguration();
    QString dataFolderProblem;
    if (options.userData)
        dataFolderProblem = enterUserDataFolder();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvane"));
    // Qt's own dialogs (choosing a file, progress) speak Japanese like the rest of the program.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    // The program ends when its last window goes away, however that window is closed.
    QApplication::setQuitOnLastWindowClosed(false);
    talvane::forms().setEndWhenNoWindowVisible(true);

    // The session may end under the program: a logout or a closed terminal sends a signal, the
    // X server goes away, the session manager asks to save first. None of these may cost what
    // was typed.
    QString signalProblem;
    if (!talvane::EndSignals::install([](int) { talvane::forms().endUnattended(); },
                                      talvane::EndSignals::kPatience, &signalProblem))
        say(stderr, QStringLiteral("talvane: ") + signalProblem);
    talvane::whenDisplayLost([] { finishSession(Windows::Stay); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [](QSessionManager&) { talvane::forms().writePendingEdits(); });

    talvane::installAppearance();
    talvane::fitWindowsToScreens();
    if (!dataFolderProblem.isEmpty())
        talvane::showMessage(
            nullptr,
            QStringLiteral("記録を置くフォルダを使えません。\n%1\n作業フォルダを使います。")
                .arg(dataFolderProblem),
            QStringLiteral("Talvane"));
    talvane::transfer::showBackupNotices(nullptr);
    talvane::forms().setStartHook([] { talvane::forms().show<talvane::LoginWindow>(); });
    talvane::forms().show<talvane::LoginWindow>();
    const int status = QApplication::exec();
    finishSession(Windows::Unload);
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
#ifdef __GLIBC__
    // Blocks of 1 MiB and more (the trend chart's points: 24 MB at 10^6 records) come straight
    // from the system and go back to it when freed. Left to itself, glibc raises this threshold
    // each time such a block is freed, after which the next ones are carved from the heap and
    // stay with the process: 13 MB more after the chart's second opening.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20); // NOLINT(concurrency-mt-unsafe): no thread runs yet
#endif
    limitRecognitionThreads(argv);
    const Options options = readOptions(argc, argv);
    if (options.help) {
        static_cast<void>(std::fputs(kUsage, stdout));
        return 0;
    }
    if (options.version) {
        std::puts("talvane " TALVANE_VERSION);
        return 0;
    }
    if (!options.problem.isEmpty()) {
        say(stderr, QStringLiteral("talvane: ") + options.problem);
        return 2;
    }
    if (options.backup)
        return backupWithoutWindows(options, argc, argv);

    const int status = runWindows(options, argc, argv);
    // Ended by a signal: the parent learns so, as if the signal had ended the program.
    talvane::EndSignals::endAsSignalled();
    return status;
}
