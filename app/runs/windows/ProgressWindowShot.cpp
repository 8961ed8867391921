#include "ProgressWindowShot.h"

#include "AtomicFile.h"
#include "RoundedBox.h"
#include "WindowShots.h"

#include <QDir>
#include <QLabel>
#include <QWidget>

namespace {

// Long enough for the window to have laid out and painted the state.
constexpr int kSettleMs = 300;

} // namespace

ProgressWindowShot::ProgressWindowShot(QWidget* window)
    : QObject(window), mWindow(window), mFolder(qEnvironmentVariable("NORVANE_SHOT_FOLDER")) {
    mDelay.setSingleShot(true);
    mDelay.setInterval(kSettleMs);
    connect(&mDelay, &QTimer::timeout, this, &ProgressWindowShot::save);
}

void ProgressWindowShot::stateChanged() {
    if (!mFolder.isEmpty() && !mDelay.isActive())
        mDelay.start();
}

// The picture first: a test that reads a text finds it drawn already.
void ProgressWindowShot::save() {
    if (!mWindow->isVisible() || !QDir().mkpath(mFolder))
        return;
    if (!WindowShots::savePicture(mWindow,
                                  QDir(mFolder).filePath(QStringLiteral("progress-window-latest.png"))))
        return;
    QStringList texts = {RoundedBox::globalTitle().value_or(QString())};
    for (const QLabel* label : mWindow->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().trimmed().isEmpty())
            texts << label->text();
    AtomicFile::write(QDir(mFolder).filePath(QStringLiteral("progress-window-latest.txt")),
                      texts.join('\n').toUtf8() + '\n', nullptr, AtomicFile::Sync::Not);
}
