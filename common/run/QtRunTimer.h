#pragma once

#include "RunTimer.h"

class QObject;

// The run's waits on the owner's event loop: a step is dropped with the object it belongs to.
class QtRunTimer : public RunTimer {
public:
    // scale multiplies every wait; the owner may change it while the run goes on.
    QtRunTimer(QObject& context, const double& scale) : mContext(context), mScale(scale) {}

    // A test that takes a program's runs through their waits (the retries of a connection that
    // never comes back) names a shorter scale here; the program's runs wait no longer than meant.
    static constexpr const char* kScaleVariable = "NORVANE_RUN_WAIT_SCALE";
    // The scale the environment names, when it is above 0 and at most 1; else 1.
    static double scaleFromEnvironment();

    void after(double seconds, std::function<void()> step) override;

private:
    QObject& mContext;
    const double& mScale;
};
