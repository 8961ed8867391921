#pragma once

class QWidget;

// A window that belongs to another one without being its child widget (the main window's progress
// and preferences windows): the window manager is told it is a dialog transient for its owner, so
// that it stays above the owner, is never lost behind it, and goes with it. Called before the
// window shows.
class OwnedWindow {
public:
    static void keepAbove(QWidget* window, QWidget* owner);
};
