#pragma once

#include "RunTimer.h"

class QObject;

// The run's waits on the owner's event loop: a step is dropped with the object it belongs to.
class QtRunTimer : public RunTimer {
public:
    // scale multiplies every wait; the owner may change it while the run goes on.
    QtRunTimer(QObject& context, const double& scale) : mContext(context), mScale(scale) {}

    void after(double seconds, std::function<void()> step) override;

private:
    QObject& mContext;
    const double& mScale;
};
