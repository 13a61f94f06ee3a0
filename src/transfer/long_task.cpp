// SPDX-License-Identifier: GPL-3.0-or-later
#include "long_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>

#include <chrono>
#include <future>

namespace talvane::transfer {

namespace {

constexpr int kQuietMs = 400; // a short piece of work shows no dialog
constexpr int kRange = 1000;

int scaled(const TaskControl& control)
{
    const qint64 total = control.total.load();
    if (total <= 0)
        return 0;
    return static_cast<int>(std::min<qint64>(kRange, control.done.load() * kRange / total));
}

} // namespace

Outcome runWithProgress(QWidget* parent, const QString& title, const QString& label,
                        const std::function<Outcome(TaskControl&)>& work)
{
    TaskControl control;
    std::future<Outcome> result =
        std::async(std::launch::async, [&control, &work] { return work(control); });
    const auto ready = [&result] {
        return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    };

    // A moment without a dialog: the windows repaint but take no input (it is delivered later).
    QElapsedTimer quiet;
    quiet.start();
    while (!ready() && quiet.elapsed() < kQuietMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        result.wait_for(std::chrono::milliseconds(10));
    }
    if (!ready()) {
        QProgressDialog dialog(label, QStringLiteral("キャンセル"), 0, kRange, parent);
        dialog.setObjectName(QStringLiteral("transferProgress"));
        auto* bar = new QProgressBar(&dialog);
        bar->setAccessibleName(label); // the bar is read out with what it measures
        dialog.setBar(bar);
        // The dialog keeps its range in its bar: a new bar starts at 0..100, and every value
        // above 100 would be dropped.
        dialog.setRange(0, kRange);
        dialog.setWindowTitle(title);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setMinimumDuration(0);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        dialog.setValue(scaled(control));
        QEventLoop loop;
        QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&control, &dialog] {
            control.cancel = true;
            dialog.setLabelText(QStringLiteral("取り消しています..."));
            dialog.show(); // canceled() hides it; it stays until the work has stopped
        });
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            if (ready())
                loop.quit();
            else if (!control.cancelled())
                dialog.setValue(scaled(control));
        });
        timer.start(50);
        if (!ready())
            loop.exec();
    }
    return result.get();
}

} // namespace talvane::transfer
