#pragma once

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

// Fades of a window in tenth-of-a-second steps, kept in one table by window: a new fade of a
// window replaces its running one. A fade out ends with the window hidden at full opacity, so
// that it shows opaque when it is shown again; a fade to a level goes out over the first half,
// changes the level (on top or not) and comes back in over the second; a fade in ends at exactly
// full opacity.
class WindowFade {
public:
    static constexpr int kStepMs = 100;

    static void fadeOut(QWidget* window, double seconds);
    static void fadeIn(QWidget* window, double seconds);
    static void fadeToLevel(QWidget* window, bool onTop, double seconds);
    static bool isFading(const QWidget* window);

private:
    struct Entry {
        QPointer<QWidget> window;
        std::unique_ptr<QTimer> timer;
        double stepSize = 0;
        std::optional<bool> newLevel;
    };

    static QHash<const QWidget*, std::shared_ptr<Entry>>& table();
    static void start(QWidget* window, double stepSize, std::optional<bool> newLevel, bool in);
    static void fadeOutOneStep(QWidget* window);
    static void fadeInOneStep(QWidget* window);
    static void finish(const QWidget* window);
};
