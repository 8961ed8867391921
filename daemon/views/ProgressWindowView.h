#pragma once

struct ProgressWindowState;

// The progress window of a scheduled run as the controller sees it: it renders the state it is
// given and is shown or closed. The user's answers (Hide, Pause, the throttle controls) reach the
// controller as calls, never as state read back from the window.
class ProgressWindowView {
public:
    virtual ~ProgressWindowView() = default;

    // Shows the state in the window, open or closed as it is.
    virtual void render(const ProgressWindowState& state) = 0;
    // Opens the window and brings it to the front of the user's windows.
    virtual void present() = 0;
    // Closes the window on the controller's behalf: no Hide by the user.
    virtual void dismiss() = 0;
    virtual bool isShown() const = 0;
};
