#pragma once

#include "ProgressWindowState.h"
#include "SheetRequest.h"

#include <QRect>
#include <QString>

#include <optional>

// The one way the controller's runs and their checks reach the main window and the windows over
// it: sheets, each with the context its end comes back under, the application-modal question
// whose default is "No", the restore's folder chooser and the progress window's state. The main
// window implements it; the core's tests implement it with a recording port whose answers they
// script.
class MainWindowPort {
public:
    virtual ~MainWindowPort() = default;

    // A sheet over the main window; its end comes back to the controller's SheetEndDispatcher
    // under the request's context.
    virtual void beginSheet(const SheetRequest& request) = 0;
    // Closes the open sheets of that context without an answer: their end does not come back.
    virtual void endSheets(const QString& context) = 0;
    // An application-modal alert with "No" (the default) and "Yes"; true for "Yes". Asked only
    // from a user's command, never from a timer.
    virtual bool askNoOrYes(const QString& title, const QString& text) = 0;
    // At the stored frame's place, else centred over the main window.
    virtual void showProgressWindow(const QString& title, const std::optional<QRect>& storedFrame) = 0;
    // The progress window shows the run's state, under the process-wide title of the boxes.
    virtual void renderProgressWindow(const ProgressWindowState& state) = 0;
    virtual void setGlobalTitle(const QString& title) = 0;
    // Closes the progress window; the frame it had, none when it was not shown.
    virtual std::optional<QRect> dismissProgressWindow() = 0;
    // The folder a restore goes into, asked without waiting; the answer comes back to the
    // controller's openPanelForRestoreDidEnd, empty for Cancel.
    virtual void chooseRestoreFolder() = 0;
};
