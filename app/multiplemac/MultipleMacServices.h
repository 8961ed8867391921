#pragma once

#include "SharedFileChange.h"

#include <QString>

#include <functional>

// What the multiple-computer backup's choice (MultipleMacController) asks of the rest of the
// application: the brand, the main window's toolbar and message area, and the trace.
class MultipleMacServices {
public:
    virtual ~MultipleMacServices() = default;

    virtual bool isNorvaneApplication() const = 0;
    virtual QString applicationName() const = 0;
    // The toolbar and the message area follow the choice as the state file holds it.
    virtual void setupToolbar() = 0;
    virtual void renderMainWindow() = 0;
    virtual void trace(const QString& line) = 0;
    // A change of the state file, made in its turn once the file's lock is had, without the
    // window's thread waiting for it; then runs with whether it was made. A lock that stays taken
    // is told to the user as what was not done, naming the file.
    virtual void changeMultipleMacState(const QString& notDone, SharedFileChange::Try attempt,
                                        std::function<void(bool stored)> then) = 0;
};
