// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one piece of the "データ" menu's work on "blood.mdb" of the working directory, for the fault
// tests: "export <csv>", "import <csv>", "backup <folder>", "restore <backup>" or "automatic" (the
// automatic backup at the end of a session that changed the records). Prints "started"
// and stops itself (SIGSTOP) once the work has made progress and is not finished, so that the
// test can kill it in the middle; prints "done" or "failed: <message>" at the end.

#include "transfer/backups.h"
#include "transfer/csv_export.h"
#include "transfer/csv_import.h"
#include "transfer/session_backups.h"

#include "store/database_file.h"

#include <QCoreApplication>
#include <QDir>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

using namespace talvane::transfer;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::signal(SIGXFSZ, SIG_IGN); // a full disk (file size limit) must show as a failure
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const QString target = QDir::current().absoluteFilePath(args.value(2));
    const QString database = QDir::current().absoluteFilePath(QStringLiteral("blood.mdb"));
    const bool pause = args.value(3) == QLatin1String("pause");

    TaskControl control;
    std::atomic<bool> finished{false};
    QString error;
    Outcome outcome = Outcome::Failed;
    std::thread work([&] {
        if (mode == QLatin1String("export")) {
            outcome = exportCsv(database, target, &control, &error);
        } else if (mode == QLatin1String("import")) {
            CsvImport import;
            qint64 added = 0;
            if (import.load(target, &error))
                outcome = import.examine(database, nullptr, &error);
            if (outcome == Outcome::Done)
                outcome = import.import(database, false, &control, &error, &added);
        } else if (mode == QLatin1String("backup")) {
            QString file;
            outcome =
                Backups::make(database, target, Backups::Kind::Manual, &control, &file, &error);
        } else if (mode == QLatin1String("automatic")) {
            talvane::DatabaseFile::noteChanged();
            backUpAtEnd();
            outcome = talvane::DatabaseFile::changedThisSession() ? Outcome::Failed : Outcome::Done;
            error = QStringLiteral("no automatic backup");
        } else if (mode == QLatin1String("restore")) {
            outcome = Backups::restore(target, database, &control, &error);
        } else {
            error = QStringLiteral("unknown mode");
        }
        finished = true;
    });
    while (pause && !finished) {
        if (control.done.load() > 0 && !finished) {
            std::puts("started");
            std::fflush(stdout);
            std::raise(SIGSTOP); // every thread stops here, the work in the middle
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    work.join();
    if (outcome == Outcome::Done) {
        std::puts("done");
        return 0;
    }
    std::printf("failed: %s\n", qPrintable(QString(error).replace(u'\n', u' ')));
    return 1;
}
