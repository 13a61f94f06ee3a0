// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_loss.h"

#include <QGuiApplication>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace talvane {

namespace {

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): Qt's message handler is a
// plain function, and what it needs can only be global.
std::function<void()> g_onLoss;
QtMessageHandler g_previous = nullptr;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

bool displayBroken()
{
    const auto* app = qGuiApp;
    if (!app)
        return false;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && x11->connection() && xcb_connection_has_error(x11->connection()) != 0;
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_previous)
        g_previous(type, context, message);
    if (type == QtDebugMsg || type == QtInfoMsg || !g_onLoss || !qGuiApp ||
        QThread::currentThread() != qGuiApp->thread() || !displayBroken())
        return;
    // Once: what runs now may warn as well.
    const std::function<void()> onLoss = std::move(g_onLoss);
    g_onLoss = nullptr;
    onLoss();
}

} // namespace

void whenDisplayLost(std::function<void()> onLoss)
{
    g_onLoss = std::move(onLoss);
    if (!g_previous)
        g_previous = qInstallMessageHandler(onMessage);
}

} // namespace talvane
