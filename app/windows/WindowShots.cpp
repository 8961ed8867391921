#include "WindowShots.h"

#include <QDir>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

void WindowShots::saveAtFirstShow(QWidget* window, const QString& name) {
    const QString folder = qEnvironmentVariable("NORVANE_SHOT_FOLDER");
    const char* const savedKey = "norvaneShotSaved";
    if (folder.isEmpty() || window->property(savedKey).toBool())
        return;
    window->setProperty(savedKey, true);
    // After the showing has been laid out and painted.
    QTimer::singleShot(0, window, [window = QPointer<QWidget>(window), folder, name] {
        if (window && QDir().mkpath(folder))
            window->grab().save(QDir(folder).filePath(name + ".png"));
    });
}
