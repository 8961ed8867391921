#pragma once

#include <QString>

class QWidget;

// With NORVANE_SHOT_FOLDER set, each window of the application saves what it shows at its first
// showing as "<folder>/<name>.png", so that a test of the whole program can look at its windows.
class WindowShots {
public:
    static void saveAtFirstShow(QWidget* window, const QString& name);
};
