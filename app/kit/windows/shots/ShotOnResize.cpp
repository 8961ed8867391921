/*
 * Queues a new shot of a window whenever it is resized while visible. One filter object, a child
 * of the window, is found again by its object name, so a later call to follow() renames the shot
 * instead of adding a second filter.
 */
#include "ShotOnResize.h"

#include "ShotQueue.h"

#include <QEvent>
#include <QWidget>

namespace {

// Found by its name: the class has no meta-object of its own to be found by.
const QLatin1StringView kName{"norvaneShotOnResize"};

} // namespace

ShotOnResize::ShotOnResize(QWidget* window, const QString& folder, const QString& name)
    : QObject(window), mWindow(window), mFolder(folder), mName(name) {
    setObjectName(kName);
    window->installEventFilter(this);
}

void ShotOnResize::follow(QWidget* window, const QString& folder, const QString& name) {
    // The cast is unchecked, so no other direct child may bear this name. Only the shot's name is
    // updated; the folder stays the first one given.
    if (auto* existing = window->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly))
        static_cast<ShotOnResize*>(existing)->mName = name;
    else
        new ShotOnResize(window, folder, name);
}

bool ShotOnResize::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mWindow && event->type() == QEvent::Resize && mWindow->isVisible())
        ShotQueue::instance().add(mWindow, mFolder, mName, ShotQueue::When::WhileVisible);
    // The event is only observed; returning true would keep the resize from the window.
    return false;
}
