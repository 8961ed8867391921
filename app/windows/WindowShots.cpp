#include "WindowShots.h"

#include <QDir>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

void WindowShots::saveAtFirstShow(QWidget* window, const QString& name) {
    const QString folder = qEnvironmentVariable("NORVANE_SHOT_FOLDER");
    const char* const savedKey = "norvaneShotSaved";
    if (folder.isEmpty() || window->property(savedKey).toBool())
        return;
    window->setProperty(savedKey, true);
    // After the showing has been laid out and painted. Written whole or not at all, since a
    // test may read it the moment it appears.
    QTimer::singleShot(0, window, [window = QPointer<QWidget>(window), folder, name] {
        if (!window || !QDir().mkpath(folder))
            return;
        QSaveFile file(QDir(folder).filePath(name + ".png"));
        if (file.open(QIODevice::WriteOnly) && window->grab().save(&file, "PNG"))
            file.commit();
    });
}
