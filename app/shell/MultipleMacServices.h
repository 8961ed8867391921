#pragma once

#include <QString>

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
};
