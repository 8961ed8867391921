#include "ShotQueue.h"

#include "WindowShots.h"

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>

ShotQueue::ShotQueue(QObject* parent) : QObject(parent) {
    // A timer of no delay still waits for the turns of the posted work and of the window system's
    // events that are due, where a posted call would run among them.
    mTurn.setSingleShot(true);
    mTurn.setInterval(0);
    connect(&mTurn, &QTimer::timeout, this, &ShotQueue::takeNext);
}

ShotQueue& ShotQueue::instance() {
    static QPointer<ShotQueue> queue;
    if (!queue)
        queue = new ShotQueue(QCoreApplication::instance());
    return *queue;
}

void ShotQueue::add(QWidget* window, const QString& folder, const QString& name, When when) {
    const auto same = [&](const Pending& pending) {
        return pending.window == window && pending.name == name && pending.folder == folder;
    };
    if (auto pending = std::find_if(mPending.begin(), mPending.end(), same); pending != mPending.end()) {
        if (when == When::Always)
            pending->when = When::Always;
    } else
        mPending.append({window, folder, name, when});
    // Started again when already running: a shot asked for in the midst of other work waits
    // until the window thread has answered what else is due.
    mTurn.start();
}

// A window whose drawing waits for a turn to come is taken once it has been drawn: it asks again.
void ShotQueue::takeNext() {
    const auto ready = [](const Pending& pending) {
        return !pending.window || pending.window->updatesEnabled();
    };
    const auto next = std::find_if(mPending.begin(), mPending.end(), ready);
    if (next == mPending.end())
        return;
    const Pending taken = *next;
    mPending.erase(next);
    if (std::any_of(mPending.cbegin(), mPending.cend(), ready))
        mTurn.start();
    if (taken.window && (taken.when == When::Always || taken.window->isVisible()))
        WindowShots::saveNow(taken.window, taken.folder, taken.name);
}
