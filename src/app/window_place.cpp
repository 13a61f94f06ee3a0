// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_place.h"

#include <QEvent>
#include <QSettings>
#include <QWidget>

namespace talvane {

namespace {

const char* const kRestoredProperty = "talvaneRestoredPlace";

QString geometryKey(const QString& key)
{
    return key + QStringLiteral("/geometry");
}

class PlaceKeeper : public QObject {
public:
    PlaceKeeper(QWidget* window, QString key) : QObject(window), m_key(std::move(key))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
            auto* window = qobject_cast<QWidget*>(watched);
            // Only a window that was on screen has a place worth keeping.
            if (window && window->testAttribute(Qt::WA_WState_Created))
                windowSettings()->setValue(geometryKey(m_key), window->saveGeometry());
        }
        return false;
    }

private:
    QString m_key;
};

} // namespace

std::unique_ptr<QSettings> windowSettings()
{
    return std::make_unique<QSettings>(QStringLiteral("talvane"), QStringLiteral("windows"));
}

void keepWindowPlace(QWidget* window, const QString& key)
{
    const QByteArray saved = windowSettings()->value(geometryKey(key)).toByteArray();
    // restoreGeometry() moves a window that would lie outside every screen back onto one.
    if (!saved.isEmpty() && window->restoreGeometry(saved))
        window->setProperty(kRestoredProperty, true);
    new PlaceKeeper(window, key);
}

bool hasRestoredPlace(const QWidget* window)
{
    return window->property(kRestoredProperty).toBool();
}

} // namespace talvane
