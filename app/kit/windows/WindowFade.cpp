/*
 * Runs timed opacity changes on windows, with one table entry and one timer per fading window.
 * Each tick reads the opacity back from the window and moves it by the entry's step, so the window
 * itself holds the progress. Dropping the entry destroys its timer and so ends the fade. A fade
 * with a new level starts a second, inward fade when the outward one is done.
 */
#include "WindowFade.h"

QHash<const QWidget*, std::shared_ptr<WindowFade::Entry>>& WindowFade::table() {
    static QHash<const QWidget*, std::shared_ptr<Entry>> entries;
    return entries;
}

void WindowFade::start(QWidget* window, double stepSize, std::optional<bool> newLevel, bool in) {
    finish(window);
    auto entry = std::make_shared<Entry>();
    entry->window = window;
    entry->stepSize = stepSize;
    entry->newLevel = newLevel;
    entry->timer = std::make_unique<QTimer>();
    entry->timer->setInterval(kStepMs);
    QObject::connect(entry->timer.get(), &QTimer::timeout, window,
                     [window, in] { in ? fadeInOneStep(window) : fadeOutOneStep(window); });
    // Without this the entry would outlive its window, and a new window at the same address would
    // count as fading.
    QObject::connect(window, &QObject::destroyed, [window] { table().remove(window); });
    entry->timer->start();
    table().insert(window, entry);
}

void WindowFade::fadeOut(QWidget* window, double seconds) {
    window->setWindowOpacity(1.0);
    // Half a second gives 1 / (0.5 / 0.1) = 0.2 a step, so about five ticks.
    start(window, 1.0 / (seconds / 0.1), std::nullopt, false);
}

void WindowFade::fadeIn(QWidget* window, double seconds) {
    window->setWindowOpacity(0.0);
    window->show();
    window->raise();
    start(window, 1.0 / (seconds / 0.1), std::nullopt, true);
}

void WindowFade::fadeToLevel(QWidget* window, bool onTop, double seconds) {
    window->setWindowOpacity(1.0);
    start(window, 1.0 / (seconds * 0.5 / 0.1), onTop, false);
}

bool WindowFade::isFading(const QWidget* window) {
    return table().contains(window);
}

void WindowFade::finish(const QWidget* window) {
    table().remove(window);
}

void WindowFade::fadeOutOneStep(QWidget* window) {
    // This copy of the shared pointer keeps the step and level readable after finish() has dropped
    // the table's own.
    const auto entry = table().value(window);
    if (!entry)
        return;
    const double alpha = window->windowOpacity() - entry->stepSize;
    if (alpha > 0.0) {
        window->setWindowOpacity(alpha);
        return;
    }
    finish(window);
    if (entry->newLevel) {
        // Read before the flag changes, because changing a window flag hides a widget that is
        // showing.
        const bool wasVisible = window->isVisible();
        window->setWindowFlag(Qt::WindowStaysOnTopHint, *entry->newLevel);
        window->setWindowOpacity(0.0);
        if (wasVisible)
            window->show();
        start(window, entry->stepSize, std::nullopt, true);
        return;
    }
    // Hidden before the opacity is restored, or the window would flash up opaque.
    window->hide();
    window->setWindowOpacity(1.0);
}

void WindowFade::fadeInOneStep(QWidget* window) {
    const auto entry = table().value(window);
    if (!entry)
        return;
    const double alpha = window->windowOpacity() + entry->stepSize;
    if (alpha >= 1.0) {
        finish(window);
        window->setWindowOpacity(1.0);
        return;
    }
    window->setWindowOpacity(alpha);
}
